// The emulated EGA adapter: the write-mode-0 data path, read mode 0, the
// index/data port pairs and the trace (scan-out: scan_out_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "pc/ega_adapter.h"
#include "pc/host.h"
#include "support/ega_trace.h"
#include "support/pc_calls.h"

namespace {

// planes() under a short name, for the tables below.
constexpr uint32_t P(uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) { return planes(p0, p1, p2, p3); }

// The tests share one global adapter, pc_ega, so each starts from pc_power_on and no register,
// latch or plane byte set by one test reaches the next.
class EgaAdapterTest : public ::testing::Test {
protected:
    void SetUp() override { pc_power_on(); }
};

// One write in mode 0: the registers it runs under, the processor's byte, and the planes before
// and after. The latch and the cell are separate fields because a write merges with the latch, not
// with what memory holds at that moment.
struct DataPathRow {
    const char* name;
    uint8_t set_reset, enable_set_reset, data_rotate, bit_mask, map_mask;
    uint8_t cpu;        // the byte the processor writes
    uint32_t latch;     // loaded by a read before the write
    uint32_t cell;      // what the planes hold at the moment of the write
    uint32_t expected;  // the planes after the write
};

// Where a row gives the latch and the cell different bytes, the result shows which of them was
// used. In bit_mask_keeps_latch_not_cell, set/reset supplies 0xFF and the mask is 0x81, so plane 1
// becomes 0x81 | (0x11 & 0x7E) = 0x91, with nothing of the cell's 0x99. In data_rotate the low
// three bits are the rotate count and the next two the function: 0x13 rotates 0x81 right by three
// to 0x30, then ORs it with the latch, giving 0x31 in plane 0.
const DataPathRow DATA_PATH[] = {
    {"replace_cpu_byte", 0x00, 0x00, 0x00, 0xFF, 0x0F, 0xA5, P(1, 2, 3, 4), P(9, 9, 9, 9), P(0xA5, 0xA5, 0xA5, 0xA5)},
    {"set_reset_all_planes", 0x05, 0x0F, 0x00, 0xFF, 0x0F, 0x3C, P(1, 2, 3, 4), P(9, 9, 9, 9), P(0xFF, 0x00, 0xFF, 0x00)},
    {"set_reset_partial", 0x01, 0x03, 0x00, 0xFF, 0x0F, 0x3C, P(1, 2, 3, 4), P(9, 9, 9, 9), P(0xFF, 0x00, 0x3C, 0x3C)},
    {"bit_mask_keeps_latch_not_cell", 0x0F, 0x0F, 0x00, 0x81, 0x0F, 0x00, P(0x00, 0x11, 0x22, 0x33),
     P(0x99, 0x99, 0x99, 0x99), P(0x81, 0x91, 0xA3, 0xB3)},
    {"pixel_write_convention", 0x09, 0x0F, 0x00, 0x10, 0x0F, 0x00, P(0xFF, 0x00, 0xFF, 0x00),
     P(0xFF, 0x00, 0xFF, 0x00), P(0xFF, 0x00, 0xEF, 0x10)},
    {"clear_convention", 0x0F, 0x00, 0x00, 0xFF, 0x0F, 0x00, P(0x12, 0x34, 0x56, 0x78),
     P(0x12, 0x34, 0x56, 0x78), P(0, 0, 0, 0)},
    {"function_replace_ignores_latch", 0x00, 0x00, 0x00, 0xFF, 0x0F, 0x12, P(0xFF, 0xFF, 0xFF, 0xFF),
     P(0, 0, 0, 0), P(0x12, 0x12, 0x12, 0x12)},
    {"function_and", 0x00, 0x00, 0x08, 0xFF, 0x0F, 0xF0, P(0xFF, 0x0F, 0x3C, 0x00), P(0, 0, 0, 0), P(0xF0, 0x00, 0x30, 0x00)},
    {"function_or", 0x00, 0x00, 0x10, 0xFF, 0x0F, 0xF0, P(0x0F, 0x00, 0x3C, 0xFF), P(0, 0, 0, 0), P(0xFF, 0xF0, 0xFC, 0xFF)},
    {"function_xor", 0x00, 0x00, 0x18, 0xFF, 0x0F, 0xFF, P(0x0F, 0x00, 0x3C, 0xFF), P(0, 0, 0, 0), P(0xF0, 0xFF, 0xC3, 0x00)},
    {"function_after_set_reset", 0x03, 0x0F, 0x08, 0xFF, 0x0F, 0x00, P(0xF0, 0xF0, 0xF0, 0xF0), P(0, 0, 0, 0),
     P(0xF0, 0xF0, 0x00, 0x00)},
    {"rotate_right_three", 0x00, 0x00, 0x03, 0xFF, 0x0F, 0x01, P(0, 0, 0, 0), P(0, 0, 0, 0), P(0x20, 0x20, 0x20, 0x20)},
    {"rotate_three_then_or", 0x00, 0x00, 0x13, 0xFF, 0x0F, 0x81, P(0x01, 0x02, 0x04, 0x08), P(0, 0, 0, 0),
     P(0x31, 0x32, 0x34, 0x38)},
    {"rotate_not_applied_to_set_reset", 0x0F, 0x0F, 0x03, 0x0F, 0x0F, 0x00, P(0, 0, 0, 0), P(0, 0, 0, 0),
     P(0x0F, 0x0F, 0x0F, 0x0F)},
    {"map_mask_two_planes", 0x00, 0x00, 0x00, 0xFF, 0x05, 0xAA, P(0, 0, 0, 0), P(0x11, 0x22, 0x33, 0x44),
     P(0xAA, 0x22, 0xAA, 0x44)},
    {"map_mask_none", 0x0F, 0x0F, 0x00, 0xFF, 0x00, 0x00, P(0, 0, 0, 0), P(0x11, 0x22, 0x33, 0x44),
     P(0x11, 0x22, 0x33, 0x44)},
};

class DataPathTest : public ::testing::TestWithParam<DataPathRow> {
protected:
    void SetUp() override { pc_power_on(); }
};

// The order of steps matters: the latch can only be filled by a read, so the row's latch value is
// first planted in memory, read, and then replaced by the cell value before the write under test.
TEST_P(DataPathTest, WriteModeZero) {
    const DataPathRow& row = GetParam();
    const uint16_t offset = 0x1234;
    gc_write(GC_SET_RESET, row.set_reset);
    gc_write(GC_ENABLE_SET_RESET, row.enable_set_reset);
    gc_write(GC_DATA_ROTATE, row.data_rotate);
    gc_write(GC_BIT_MASK, row.bit_mask);
    seq_write(SEQ_MAP_MASK, row.map_mask);
    pc_ega.planes[offset] = row.latch;
    // The returned byte is of no interest; the read is made for its side effect of loading all
    // four latches.
    pc_mem_read8(VIDEO_SEGMENT, offset);
    // Stored directly into the array, past the adapter, so the latches keep the value just read.
    // Using pc_mem_write8 here would run the data path under the row's registers.
    pc_ega.planes[offset] = row.cell;
    pc_mem_write8(VIDEO_SEGMENT, offset, row.cpu);
    EXPECT_EQ(pc_ega.planes[offset], row.expected) << std::hex << "got " << pc_ega.planes[offset];
    EXPECT_EQ(pc_ega.planes[offset - 1], 0u);  // neighbours untouched
    EXPECT_EQ(pc_ega.planes[offset + 1], 0u);
}

// GoogleTest builds test names from this, so each row's name must be unique and hold only letters,
// digits and underscores.
std::string row_name(const ::testing::TestParamInfo<DataPathRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Rows, DataPathTest, ::testing::ValuesIn(DATA_PATH), row_name);

TEST_F(EgaAdapterTest, ModeSetStateIsWriteModeZeroAllPlanesNoRotate) {
    EXPECT_EQ(pc_ega.map_mask, 0x0F);
    EXPECT_EQ(pc_ega.gc[GC_DATA_ROTATE], 0x00);
    EXPECT_EQ(pc_ega.gc[GC_BIT_MASK], 0xFF);
    EXPECT_EQ(pc_ega.gc[GC_MODE], 0x00);
    EXPECT_EQ(pc_ega.gc[GC_READ_MAP_SELECT], 0x00);
    // With the whole bit mask set and set/reset disabled, the byte reaches the four planes
    // unchanged, whatever the latches hold.
    pc_mem_write8(VIDEO_SEGMENT, 7, 0x5A);
    EXPECT_EQ(pc_ega.planes[7], P(0x5A, 0x5A, 0x5A, 0x5A));
}

TEST_F(EgaAdapterTest, ReadLoadsAllLatchesAndReturnsSelectedPlane) {
    pc_ega.planes[0x8001] = P(0x11, 0x22, 0x33, 0x44);
    const uint8_t expected[4] = {0x11, 0x22, 0x33, 0x44};
    for (uint8_t k = 0; k < 4; ++k) {
        // Cleared on each pass, so that the latch check below cannot succeed on what the previous
        // read left behind.
        pc_ega.latch = 0;
        gc_write(GC_READ_MAP_SELECT, k);
        // Segment 0xA800 lies 0x800 paragraphs, or 0x8000 bytes, above 0xA000, so offset 1 reaches
        // the cell set at 0x8001.
        EXPECT_EQ(pc_mem_read8(0xA800, 0x0001), expected[k]) << "plane " << int(k);
        EXPECT_EQ(pc_ega.latch, P(0x11, 0x22, 0x33, 0x44));
    }
}

TEST_F(EgaAdapterTest, SegmentAndOffsetAddressPlaneOffsetModulo64K) {
    EXPECT_EQ(pc_plane_offset(0xA000, 0x0000), 0x0000);
    EXPECT_EQ(pc_plane_offset(0xA800, 0x0010), 0x8010);
    // 0x8000 + 0x8000 is 0x10000, which wraps to 0.
    EXPECT_EQ(pc_plane_offset(0xA800, 0x8000), 0x0000);
    pc_mem_write16(0xA800, 0x7FFF, 0xBBAA);  // the high byte wraps to plane offset 0
    EXPECT_EQ(pc_ega.planes[0xFFFF], P(0xAA, 0xAA, 0xAA, 0xAA));
    EXPECT_EQ(pc_ega.planes[0x0000], P(0xBB, 0xBB, 0xBB, 0xBB));
}

TEST_F(EgaAdapterTest, MultiByteStoresPutTheLowByteAtTheLowAddress) {
    pc_mem_write32(VIDEO_SEGMENT, 0x100, 0x44332211);
    pc_mem_write16(VIDEO_SEGMENT, 0x104, 0x6655);
    const uint8_t bytes[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // Multiplying by 0x01010101 repeats the byte in all four planes: 0x11 becomes 0x11111111.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pc_ega.planes[0x100 + i], bytes[i] * 0x01010101u) << i;
}

TEST_F(EgaAdapterTest, WordOutWritesIndexAndDataLoneDataOutUsesLastIndex) {
    ega_test_trace_start();
    // The low byte of the word goes to the index port and the high byte to the data port above it.
    // The shift binds tighter than the OR, so the word is 0x0F08.
    pc_out16(PORT_GC_INDEX, uint16_t(GC_BIT_MASK | 0x0F << 8));
    ega_test_trace_stop();
    EXPECT_EQ(pc_ega.gc_index, GC_BIT_MASK);
    EXPECT_EQ(pc_ega.gc[GC_BIT_MASK], 0x0F);
    ASSERT_EQ(ega_test_trace.size(), 1u);  // one 16-bit OUT, not two byte OUTs
    EXPECT_EQ(ega_test_trace[0].kind, PcTraceEvent::PORT_OUT16);
    EXPECT_EQ(ega_test_trace[0].where, PORT_GC_INDEX);
    EXPECT_EQ(ega_test_trace[0].value, 0x0F08u);

    // Selecting registers of the other controllers leaves the Graphics
    // Controller's index alone: the lone data write still reaches Bit Mask.
    pc_out16(PORT_SEQ_INDEX, uint16_t(SEQ_MAP_MASK | 0x0F << 8));
    pc_out16(PORT_CRTC_INDEX, uint16_t(CRTC_START_ADDRESS_LOW | 0x00 << 8));
    pc_out8(PORT_GC_DATA, 0xF0);
    EXPECT_EQ(pc_ega.gc[GC_BIT_MASK], 0xF0);
    // Set/Reset still being zero shows that the lone data write did not land in another register.
    EXPECT_EQ(pc_ega.gc[GC_SET_RESET], 0x00);
    pc_ega.planes[3] = P(0x0F, 0x0F, 0x0F, 0x0F);
    pc_mem_read8(VIDEO_SEGMENT, 3);
    pc_mem_write8(VIDEO_SEGMENT, 3, 0xFF);
    EXPECT_EQ(pc_ega.planes[3], P(0xFF, 0xFF, 0xFF, 0xFF));  // the high nibble from the CPU, low from the latch

    // Byte OUTs to index and data port do what one word OUT does.
    pc_out8(PORT_GC_INDEX, GC_SET_RESET);
    pc_out8(PORT_GC_DATA, 0x07);
    EXPECT_EQ(pc_ega.gc[GC_SET_RESET], 0x07);
    // Selecting a different index leaves the value written earlier to Bit Mask in place.
    EXPECT_EQ(pc_ega.gc[GC_BIT_MASK], 0xF0);
    pc_out8(PORT_SEQ_INDEX, SEQ_MAP_MASK);
    pc_out8(PORT_SEQ_DATA, 0x03);
    EXPECT_EQ(pc_ega.map_mask, 0x03);
}

TEST_F(EgaAdapterTest, CrtcStartAddressFromHighAndLow) {
    // Each half of the address has its own register: 0x80 as the high byte and 0x12 as the low one
    // give 0x8012.
    pc_out16(PORT_CRTC_INDEX, uint16_t(CRTC_START_ADDRESS_HIGH | 0x80 << 8));
    pc_out16(PORT_CRTC_INDEX, uint16_t(CRTC_START_ADDRESS_LOW | 0x12 << 8));
    EXPECT_EQ(pc_ega_start_address(), 0x8012);
    pc_out8(PORT_CRTC_DATA, 0x34);  // the index still selects Start Address Low
    EXPECT_EQ(pc_ega_start_address(), 0x8034);
}

TEST_F(EgaAdapterTest, TraceRecordsMemoryWritesWithWidthAndBitMask) {
    pc_mem_write8(VIDEO_SEGMENT, 1, 0);  // not recorded: the trace is off
    ega_test_trace_start();
    pc_out16(PORT_GC_INDEX, uint16_t(GC_BIT_MASK | 0x3C << 8));
    pc_mem_write8(0xA800, 2, 0x01);
    pc_mem_write16(VIDEO_SEGMENT, 4, 0x0203);
    pc_mem_write32(VIDEO_SEGMENT, 8, 0x04050607);
    ega_test_trace_stop();
    pc_mem_write8(VIDEO_SEGMENT, 1, 0);
    // The port write and three memory writes; the stores before the start and after the stop are
    // absent. A word or doubleword store counts as one event with its width, not as one event per
    // byte.
    ASSERT_EQ(ega_test_trace.size(), 4u);
    const PcTraceEvent* e = ega_test_trace.data();
    EXPECT_EQ(e[1].kind, PcTraceEvent::MEM_WRITE);
    // The trace holds the plane offset rather than the offset within the segment: 0xA800:0002 is
    // recorded as 0x8002.
    EXPECT_EQ(e[1].where, 0x8002);
    EXPECT_EQ(e[1].width, 1);
    // The mask set by the traced port write is recorded with the store made under it.
    EXPECT_EQ(e[1].bit_mask, 0x3C);
    EXPECT_EQ(e[2].width, 2);
    EXPECT_EQ(e[2].value, 0x0203u);
    EXPECT_EQ(e[3].width, 4);
    EXPECT_EQ(e[3].where, 8);
}

}  // namespace
