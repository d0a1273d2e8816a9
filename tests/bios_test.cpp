// The emulated BIOS: INT 10h mode set, mode read and EGA information, the
// data area, and INT 16h over the 15-key buffer.
#include <gtest/gtest.h>

#include <string>

#include "host/headless_host.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"
#include "support/headless_pc.h"
#include "support/pc_calls.h"

namespace {

using BiosTest = HeadlessPcTest;

// Display memory and registers in a state no mode set leaves.
void dirty_adapter() {
    // Filled straight through the array, so no register affects it. Each cell ends up nonzero,
    // which lets nonzero_cells() tell a full clear (0) from memory kept (PLANE_BYTES).
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) pc_ega.planes[o] = 0xA5A5A5A5;
    gc_write(GC_SET_RESET, 0x0C);
    gc_write(GC_ENABLE_SET_RESET, 0x0F);
    // Rotate count 3 in bits 0-2 and function 3 (XOR) in bits 3-4, so both fields of the register
    // have something to reset.
    gc_write(GC_DATA_ROTATE, 0x1B);
    gc_write(GC_READ_MAP_SELECT, 0x02);
    gc_write(GC_BIT_MASK, 0x18);
    seq_write(SEQ_MAP_MASK, 0x03);
    // High byte 80h makes the start address 8000h, in step with the page 1 and page start 8000h
    // put in the data area below.
    crtc_write(CRTC_START_ADDRESS_HIGH, 0x80);
    pc_bda_write8(BDA_ACTIVE_PAGE, 1);
    pc_bda_write16(BDA_PAGE_START, 0x8000);
}

// The state a mode set must leave whether or not it clears memory: all four planes and all eight
// bits writable, no set/reset or rotation, and page 0 on display both in the CRTC and in the data
// area.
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

// A cell holds one byte for each of the four planes, so it counts once if a bit is set in any
// plane.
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
    // The mode read above is itself the one logged call, so power-on must leave the log at zero.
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

// 90h is mode 10h with bit 7 set. The bit spares only the memory: the registers are reset all the
// same. The data area holds the mode without the bit (10h), while function 0Fh gives it back with
// the bit (90h).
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
    // A mode set without bit 7 must also drop the bit kept from 83h, so the mode reads 03h again.
    call10(0x00, 0x03);
    EXPECT_EQ(current_mode(), 0x03);
    // The last call logged is the 0Fh that current_mode() makes, not the mode set before it.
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
    // Both rounds share the fixture's host, so its open count is zeroed each time. The marker in
    // cell 5 goes in after power-on and shows that a refused mode set clears nothing.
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
    // No host at all must count as no colour EGA.
    pc_power_on();
    pc_attach_host(nullptr);
    call10(0x00, 0x10);
    EXPECT_EQ(current_mode(), 0x03);
}

struct EgaInfoRow {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    AdapterKind kind;
    // BL carries sub-function 10h in and the memory size out, from 0 for 64K to 3 for 256K; 10h
    // coming back means it was left alone. BH is 0 for colour and 1 for mono.
    uint8_t bh, bl;  // BH is 55h, its value on entry, when no EGA answers
};

class EgaInformationTest : public ::testing::TestWithParam<EgaInfoRow> {};

TEST_P(EgaInformationTest, AnswersFromHostAdapter) {
    HeadlessHost host;
    host.adapter_kind = GetParam().kind;
    pc_power_on();
    pc_attach_host(&host);
    BiosRegs r = call10(0x12, 0, 0x55, 0x10);
    // The host is local to this test, so it is detached before it goes out of scope; otherwise the
    // adapter would keep a dangling pointer.
    pc_attach_host(nullptr);
    EXPECT_EQ(r.bh, GetParam().bh);
    EXPECT_EQ(r.bl, GetParam().bl);
    EXPECT_EQ(r.ah, 0x12);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EgaInformationTest,
                         ::testing::Values(EgaInfoRow{"no_ega", AdapterKind::NONE, 0x55, 0x10},
                                           EgaInfoRow{"mono", AdapterKind::MONO, 1, 3},
                                           EgaInfoRow{"colour_64k", AdapterKind::COLOUR_64K, 0, 0},
                                           EgaInfoRow{"colour_128k", AdapterKind::COLOUR_128K, 0, 1},
                                           EgaInfoRow{"colour_192k", AdapterKind::COLOUR_192K, 0, 2},
                                           EgaInfoRow{"colour_256k", AdapterKind::COLOUR_256K, 0, 3}),
                         [](const ::testing::TestParamInfo<EgaInfoRow>& row) { return std::string(row.param.name); });

// 55h in BH is a marker: finding it unchanged shows that nothing answered.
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
        // Rounds of 3, 7 and 11 keys, 21 in all, pass more keys than the buffer holds at once, so
        // order must survive the ring's wrap.
        int pushed = round * 4 + 3;
        for (int i = 0; i < pushed; ++i) ASSERT_TRUE(pc_key_push(uint8_t('a' + i)));
        for (int i = 0; i < pushed; ++i) EXPECT_EQ(call16(0x00).al, 'a' + i);
    }
    // Codes 'A' to 'O' fill the buffer exactly, so the next push has to report false and leave
    // these untouched.
    for (int i = 0; i < KEY_BUFFER_SIZE; ++i) ASSERT_TRUE(pc_key_push(uint8_t('A' + i))) << i;
    EXPECT_FALSE(pc_key_push('!'));
    BiosRegs peek = call16(0x01);
    EXPECT_FALSE(peek.zero_flag);
    EXPECT_EQ(peek.al, 'A');
    EXPECT_EQ(call16(0x01).al, 'A');  // function 01h removes nothing
    for (int i = 0; i < KEY_BUFFER_SIZE; ++i) {
        BiosRegs r = call16(0x00);
        EXPECT_EQ(r.al, 'A' + i);
        // Only a character code was pushed, so no scan code comes back in AH.
        EXPECT_EQ(r.ah, 0);
    }
    EXPECT_TRUE(call16(0x01).zero_flag);  // the dropped '!' never arrives
}

// The quit request comes ahead of the 15 waiting keys, and unlike a key it is not used up by
// function 00h.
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
    // The zero flag is clear though no key was pushed, so a program that polls before reading
    // still sees the Escape.
    EXPECT_FALSE(call16(0x01).zero_flag);
    EXPECT_EQ(call16(0x00).al, 0x1B);
}

}  // namespace
