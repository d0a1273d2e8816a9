// The emulated BIOS: INT 10h mode set, mode read and EGA information, the
// data area, INT 16h over the 15-key buffer, and the headless host's key
// script and frames.
#include <gtest/gtest.h>

#include <vector>

#include "host/headless_host.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"

namespace {

class BiosTest : public ::testing::Test {
protected:
    HeadlessHost host;
    void SetUp() override {
        pc_power_on();
        pc_attach_host(&host);
    }
    void TearDown() override { pc_attach_host(nullptr); }
};

BiosRegs call10(uint8_t ah, uint8_t al = 0, uint8_t bh = 0, uint8_t bl = 0) {
    BiosRegs r{};
    r.ah = ah;
    r.al = al;
    r.bh = bh;
    r.bl = bl;
    pc_int10(r);
    return r;
}

uint8_t current_mode() { return call10(0x0F).al; }

BiosRegs call16(uint8_t ah) {
    BiosRegs r{};
    r.ah = ah;
    pc_int16(r);
    return r;
}

// Display memory and registers in a state no mode set leaves.
void dirty_adapter() {
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) pc_ega.planes[o] = 0xA5A5A5A5;
    pc_out16(PORT_GC_INDEX, GC_SET_RESET | 0x0C << 8);
    pc_out16(PORT_GC_INDEX, GC_ENABLE_SET_RESET | 0x0F << 8);
    pc_out16(PORT_GC_INDEX, GC_DATA_ROTATE | 0x1B << 8);
    pc_out16(PORT_GC_INDEX, GC_READ_MAP_SELECT | 0x02 << 8);
    pc_out16(PORT_GC_INDEX, GC_BIT_MASK | 0x18 << 8);
    pc_out16(PORT_SEQ_INDEX, SEQ_MAP_MASK | 0x03 << 8);
    pc_out16(PORT_CRTC_INDEX, CRTC_START_ADDRESS_HIGH | 0x80 << 8);
    pc_bda_write8(BDA_ACTIVE_PAGE, 1);
    pc_bda_write16(BDA_PAGE_START, 0x8000);
}

void expect_mode_set_registers() {
    EXPECT_EQ(pc_ega.map_mask, 0x0F);
    EXPECT_EQ(pc_ega.gc[GC_SET_RESET], 0x00);
    EXPECT_EQ(pc_ega.gc[GC_ENABLE_SET_RESET], 0x00);
    EXPECT_EQ(pc_ega.gc[GC_DATA_ROTATE], 0x00);
    EXPECT_EQ(pc_ega.gc[GC_READ_MAP_SELECT], 0x00);
    EXPECT_EQ(pc_ega.gc[GC_MODE], 0x00);
    EXPECT_EQ(pc_ega.gc[GC_BIT_MASK], 0xFF);
    EXPECT_EQ(pc_ega_start_address(), 0x0000);
    EXPECT_EQ(pc_bda_read8(BDA_ACTIVE_PAGE), 0);
    EXPECT_EQ(pc_bda_read16(BDA_PAGE_START), 0x0000);
}

int nonzero_cells() {
    int n = 0;
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) n += pc_ega.planes[o] != 0;
    return n;
}

TEST_F(BiosTest, PowerOnIsColourTextMode) {
    BiosRegs r = call10(0x0F);
    EXPECT_EQ(r.al, 0x03);
    EXPECT_EQ(r.ah, 80);
    EXPECT_EQ(r.bh, 0);
    EXPECT_EQ(pc_bda_read8(BDA_VIDEO_MODE), 0x03);
    EXPECT_EQ(pc_int10_log.calls, 1u);
}

TEST_F(BiosTest, Mode10hResetsAdapterClearsMemoryAndOpensScreen) {
    dirty_adapter();
    call10(0x00, 0x10);
    EXPECT_EQ(current_mode(), 0x10);
    EXPECT_EQ(pc_bda_read8(BDA_VIDEO_MODE), 0x10);
    expect_mode_set_registers();
    EXPECT_EQ(nonzero_cells(), 0);
    EXPECT_EQ(host.screen_opens, 1);
    EXPECT_TRUE(host.screen_shown);
}

TEST_F(BiosTest, ModeByteBit7KeepsMemoryAndReadsBackWhole) {
    dirty_adapter();
    call10(0x00, 0x90);
    expect_mode_set_registers();
    EXPECT_EQ(nonzero_cells(), int(PLANE_BYTES));
    EXPECT_EQ(pc_bda_read8(BDA_VIDEO_MODE), 0x10);
    EXPECT_EQ(current_mode(), 0x90);

    call10(0x00, 0x83);  // text again, memory kept
    EXPECT_EQ(pc_bda_read8(BDA_VIDEO_MODE), 0x03);
    EXPECT_EQ(current_mode(), 0x83);
    EXPECT_FALSE(host.screen_shown);
    call10(0x00, 0x03);
    EXPECT_EQ(current_mode(), 0x03);
    EXPECT_EQ(pc_int10_log.last.ah, 0x0F);
}

TEST_F(BiosTest, TextModeClosesScreen) {
    call10(0x00, 0x10);
    call10(0x00, 0x03);
    EXPECT_EQ(current_mode(), 0x03);
    EXPECT_EQ(host.screen_opens, 1);
    EXPECT_EQ(host.screen_closes, 1);
    EXPECT_FALSE(host.screen_shown);
}

// Without a colour EGA the BIOS has no mode 10h: the mode stays as it was.
TEST_F(BiosTest, Mode10hNotTakenWithoutColourEga) {
    for (AdapterKind kind : {AdapterKind::NONE, AdapterKind::MONO}) {
        pc_power_on();
        host.adapter_kind = kind;
        host.screen_opens = 0;
        pc_ega.planes[5] = 0x01020304;
        call10(0x00, 0x10);
        EXPECT_EQ(current_mode(), 0x03);
        EXPECT_EQ(host.screen_opens, 0);
        EXPECT_EQ(pc_ega.planes[5], 0x01020304u);
    }
    pc_power_on();
    pc_attach_host(nullptr);
    call10(0x00, 0x10);
    EXPECT_EQ(current_mode(), 0x03);
}

struct EgaInfoRow {
    AdapterKind kind;
    uint8_t bh, bl;  // BH is 55h, its value on entry, when no EGA answers
};

class EgaInformationTest : public ::testing::TestWithParam<EgaInfoRow> {};

TEST_P(EgaInformationTest, AnswersFromHostAdapter) {
    HeadlessHost host;
    host.adapter_kind = GetParam().kind;
    pc_power_on();
    pc_attach_host(&host);
    BiosRegs r = call10(0x12, 0, 0x55, 0x10);
    pc_attach_host(nullptr);
    EXPECT_EQ(r.bh, GetParam().bh);
    EXPECT_EQ(r.bl, GetParam().bl);
    EXPECT_EQ(r.ah, 0x12);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EgaInformationTest,
                         ::testing::Values(EgaInfoRow{AdapterKind::NONE, 0x55, 0x10},
                                           EgaInfoRow{AdapterKind::MONO, 1, 3},
                                           EgaInfoRow{AdapterKind::COLOUR_64K, 0, 0},
                                           EgaInfoRow{AdapterKind::COLOUR_128K, 0, 1},
                                           EgaInfoRow{AdapterKind::COLOUR_192K, 0, 2},
                                           EgaInfoRow{AdapterKind::COLOUR_256K, 0, 3}));

TEST_F(BiosTest, EgaInformationWithoutHostOrOtherSubFunction) {
    BiosRegs r = call10(0x12, 0, 0x55, 0x20);  // another sub-function: nothing answers
    EXPECT_EQ(r.bh, 0x55);
    EXPECT_EQ(r.bl, 0x20);
    pc_attach_host(nullptr);
    r = call10(0x12, 0, 0x55, 0x10);
    EXPECT_EQ(r.bl, 0x10);
}

// --- Keyboard ---------------------------------------------------------

TEST_F(BiosTest, BufferHoldsFifteenKeysInOrderAndDropsTheSixteenth) {
    EXPECT_TRUE(call16(0x01).zero_flag);
    for (int round = 0; round < 3; ++round) {  // the ring's head moves on between rounds
        int pushed = round * 4 + 3;
        for (int i = 0; i < pushed; ++i) ASSERT_TRUE(pc_key_push(uint8_t('a' + i)));
        for (int i = 0; i < pushed; ++i) EXPECT_EQ(call16(0x00).al, 'a' + i);
    }
    for (int i = 0; i < KEY_BUFFER_SIZE; ++i) ASSERT_TRUE(pc_key_push(uint8_t('A' + i))) << i;
    EXPECT_FALSE(pc_key_push('!'));
    BiosRegs peek = call16(0x01);
    EXPECT_FALSE(peek.zero_flag);
    EXPECT_EQ(peek.al, 'A');
    EXPECT_EQ(call16(0x01).al, 'A');  // function 01h removes nothing
    for (int i = 0; i < KEY_BUFFER_SIZE; ++i) {
        BiosRegs r = call16(0x00);
        EXPECT_EQ(r.al, 'A' + i);
        EXPECT_EQ(r.ah, 0);
    }
    EXPECT_TRUE(call16(0x01).zero_flag);  // the dropped '!' never arrives
}

TEST_F(BiosTest, QuitReadsEscapeEvenWithFullBuffer) {
    for (int i = 0; i < KEY_BUFFER_SIZE; ++i) pc_key_push('q');
    pc_key_request_quit();
    BiosRegs r = call16(0x01);
    EXPECT_FALSE(r.zero_flag);
    EXPECT_EQ(r.al, 0x1B);
    EXPECT_EQ(call16(0x00).al, 0x1B);
    EXPECT_EQ(call16(0x01).al, 0x1B);  // and it stays so: the user wants out
}

TEST_F(BiosTest, QuitReadsEscapeWithEmptyBuffer) {
    pc_key_request_quit();
    EXPECT_FALSE(call16(0x01).zero_flag);
    EXPECT_EQ(call16(0x00).al, 0x1B);
}

// --- Headless host ----------------------------------------------------

TEST_F(BiosTest, HeadlessScriptGivesKthKeyAtPassKAndEscapeAtFrameLimit) {
    host.keys = {'a', HEADLESS_NO_KEY, 0, 'b', 'c'};
    host.frame_limit = 4;
    std::vector<int> seen;  // per pass: the key read, or -1
    for (int pass = 1; pass <= 4; ++pass) {
        BiosRegs r = call16(0x01);
        seen.push_back(r.zero_flag ? -1 : call16(0x00).al);
    }
    EXPECT_EQ(seen, (std::vector<int>{'a', -1, 0, 0x1B}));  // 'b' is due at pass 4: Escape instead
    EXPECT_EQ(host.passes, 4);
}

TEST_F(BiosTest, HeadlessHandsOverShownFramesOnly) {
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
}

}  // namespace
