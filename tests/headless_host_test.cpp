// The headless host (tests, kvirl-record): its key script, the Escape at
// the frame limit, and the frames it hands to its caller, seen through the
// BIOS as the program sees them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/headless_host.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"
#include "support/headless_pc.h"
#include "support/pc_calls.h"

namespace {

class HeadlessHostTest : public HeadlessPcTest {
protected:
    // One pass's keyboard check as the loop makes it: the key read, or -1.
    static int pass_key() {
        BiosRegs r = call16(0x01);
        return r.zero_flag ? -1 : call16(0x00).al;
    }
};

TEST_F(HeadlessHostTest, ScriptGivesTheKthKeyAtPassKAndEscapeAtTheFrameLimit) {
    host.script = {key_runs_of({'a', KEY_SCRIPT_NO_KEY, 0, 'b', 'c'}), 4};
    std::vector<int> seen;
    for (int pass = 1; pass <= 4; ++pass) seen.push_back(pass_key());
    EXPECT_EQ(seen, (std::vector<int>{'a', -1, 0, 0x1B}));  // 'b' is due at pass 4: Escape instead
    EXPECT_EQ(host.passes, 4);
}

// Without a frame limit the script runs out and no Escape ever comes; a key
// not read in its pass waits in the buffer like a typed one.
TEST_F(HeadlessHostTest, NoFrameLimitNoEscapeAndUnreadKeysWait) {
    host.script.runs = key_runs_of({'x', 'y'});
    BiosRegs r = call16(0x01);  // pass 1: 'x' waits, is not taken
    EXPECT_FALSE(r.zero_flag);
    EXPECT_EQ(r.al, 'x');
    std::vector<int> seen;
    for (int pass = 2; pass <= 5; ++pass) seen.push_back(pass_key());
    EXPECT_EQ(seen, (std::vector<int>{'x', 'y', -1, -1}));
    EXPECT_EQ(host.passes, 5);
}

TEST_F(HeadlessHostTest, HandsOverShownFramesOnly) {
    std::vector<std::pair<int, uint8_t>> frames;  // pass and the colour of pixel (9, 0)
    host.on_frame = [&](int pass, const uint8_t* indices) { frames.push_back({pass, indices[9]}); };
    call16(0x01);  // text mode: no frame
    call10(0x00, 0x10);
    pc_mem_write8(VIDEO_SEGMENT, 1, 0x40);  // pixel 9 of row 0, colour 15
    call16(0x01);
    call10(0x00, 0x03);
    call16(0x01);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, 2);
    EXPECT_EQ(frames[0].second, 15);
    EXPECT_EQ(host.screen_opens, 1);
    EXPECT_EQ(host.screen_closes, 1);
}

// The frame handed over is the page at the CRTC start address.
TEST_F(HeadlessHostTest, FrameIsThePageOnDisplay) {
    std::vector<uint8_t> first_pixels;
    host.on_frame = [&](int, const uint8_t* indices) { first_pixels.push_back(indices[0]); };
    call10(0x00, 0x10);
    pc_ega.planes[0x0000] = planes(0x80, 0x00, 0x00, 0x00);  // page 0: pixel 0 blue
    pc_ega.planes[0x8000] = planes(0x80, 0x80, 0x80, 0x80);  // page 1: pixel 0 white
    call16(0x01);
    set_start_address(0x8000);
    call16(0x01);
    EXPECT_EQ(first_pixels, (std::vector<uint8_t>{1, 15}));
}

}  // namespace
