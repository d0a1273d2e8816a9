// Display pages, register setters and page clear of the kernel, seen
// through the emulated adapter's registers, memory and trace.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ega/ega.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"
#include "pc/host.h"
#include "support/ega_trace.h"
#include "support/pc_calls.h"

namespace {

class EgaPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc_power_on();  // the registers as the mode set of mode 10h leaves them
        ega_reset_state();
    }
    void TearDown() override { ega_test_trace_stop(); }
};

std::vector<PcTraceEvent> port_events() {
    std::vector<PcTraceEvent> ports;
    for (const PcTraceEvent& e : ega_test_trace)
        if (e.kind == PcTraceEvent::PORT_OUT8 || e.kind == PcTraceEvent::PORT_OUT16) ports.push_back(e);
    return ports;
}

struct ShowRow {
    uint8_t page;
    uint8_t high, low;     // CRTC Start Address High and Low
    uint8_t bda_page;      // 40:62h
    uint16_t bda_offset;   // 40:4Eh
};

class ShowPageTest : public EgaPageTest, public ::testing::WithParamInterface<ShowRow> {};

TEST_P(ShowPageTest, StartAddressHighThenLowAndDataArea) {
    const ShowRow& row = GetParam();
    ega_show_page(uint8_t(1 - row.page));  // start from the other page
    ega_test_trace_start();
    ega_show_page(row.page);
    ega_test_trace_stop();
    EXPECT_EQ(pc_ega.crtc[CRTC_START_ADDRESS_HIGH], row.high);
    EXPECT_EQ(pc_ega.crtc[CRTC_START_ADDRESS_LOW], row.low);
    EXPECT_EQ(pc_bda_read8(BDA_ACTIVE_PAGE), row.bda_page);
    EXPECT_EQ(pc_bda_read16(BDA_PAGE_START), row.bda_offset);
    ASSERT_EQ(ega_test_trace.size(), 2u);  // two register writes, nothing else
    EXPECT_EQ(ega_test_trace[0].kind, PcTraceEvent::PORT_OUT16);
    EXPECT_EQ(ega_test_trace[0].where, PORT_CRTC_INDEX);
    EXPECT_EQ(ega_test_trace[0].value, uint32_t(0x0C | row.high << 8));
    EXPECT_EQ(ega_test_trace[1].kind, PcTraceEvent::PORT_OUT16);
    EXPECT_EQ(ega_test_trace[1].where, PORT_CRTC_INDEX);
    EXPECT_EQ(ega_test_trace[1].value, uint32_t(0x0D | row.low << 8));
}

INSTANTIATE_TEST_SUITE_P(Pages, ShowPageTest,
                         ::testing::Values(ShowRow{0, 0x00, 0x00, 0, 0x0000}, ShowRow{1, 0x80, 0x00, 1, 0x8000}),
                         [](const ::testing::TestParamInfo<ShowRow>& row) {
                             return "page_" + std::to_string(row.param.page);
                         });

TEST_F(EgaPageTest, SelectDrawPageWritesNoRegister) {
    ega_test_trace_start();
    ega_select_draw_page(1);
    EXPECT_EQ(ega_state.draw_segment, 0xA800);
    ega_select_draw_page(0);
    EXPECT_EQ(ega_state.draw_segment, 0xA000);
    ega_test_trace_stop();
    EXPECT_TRUE(ega_test_trace.empty());
}

// Page numbers beyond the two tables are ignored instead of reading past them.
TEST_F(EgaPageTest, PageOutsideTablesIsIgnored) {
    ega_select_draw_page(1);
    ega_show_page(1);
    ega_test_trace_start();
    ega_select_draw_page(2);
    ega_show_page(2);
    ega_show_page(255);
    ega_test_trace_stop();
    EXPECT_TRUE(ega_test_trace.empty());
    EXPECT_EQ(ega_state.draw_segment, 0xA800);
    EXPECT_EQ(pc_bda_read8(BDA_ACTIVE_PAGE), 1);
    EXPECT_EQ(pc_bda_read16(BDA_PAGE_START), 0x8000);
    EXPECT_EQ(pc_ega_start_address(), 0x8000);
}

// --- Page clear -------------------------------------------------------

uint32_t fill_value(uint32_t o) { return (o * 2654435761u) | 0x01010101u; }  // never 0 in any plane

struct ClearRow {
    uint8_t page;
    uint8_t fast_clear;
};

class ClearPageTest : public EgaPageTest, public ::testing::WithParamInterface<ClearRow> {};

TEST_P(ClearPageTest, ClearsExactlyTheDrawPage) {
    const ClearRow& row = GetParam();
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) pc_ega.planes[o] = fill_value(o);
    ega_set_colour(0x0C);  // registers in drawing state; the clear must program its own
    ega_set_bit_mask(0x3C);
    ega_state.fast_clear = row.fast_clear;
    ega_select_draw_page(row.page);
    ega_show_page(uint8_t(1 - row.page));

    ega_test_trace_start();
    ega_clear_page();
    ega_test_trace_stop();

    uint16_t start = ega_state.page_start[row.page];
    int wrong_pixels = 0;
    for (int y = 0; y <= EGA_MAX_Y; ++y)
        for (int x = 0; x <= EGA_MAX_X; ++x) wrong_pixels += pc_ega_page_pixel(start, x, y) != 0;
    EXPECT_EQ(wrong_pixels, 0);
    int changed_elsewhere = 0;
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) {
        uint32_t in_slot = uint16_t(o - start);  // 0..65535, the draw page's slot is 0..32767
        if (in_slot < EGA_PAGE_BYTES) continue;
        changed_elsewhere += pc_ega.planes[o] != fill_value(o);  // the other page and bytes 28000..32767
    }
    EXPECT_EQ(changed_elsewhere, 0);

    // The stores: upward from the page's first byte, all of one width,
    // each under Bit Mask FFh, together covering exactly 28000 bytes.
    uint8_t width = row.fast_clear ? 4 : 2;
    size_t count = 0;
    uint32_t next = start;
    for (const PcTraceEvent& e : ega_test_trace) {
        if (e.kind != PcTraceEvent::MEM_WRITE) continue;
        ASSERT_EQ(e.width, width);
        ASSERT_EQ(e.where, next) << "store " << count;
        EXPECT_EQ(e.bit_mask, 0xFF);
        EXPECT_EQ(e.value, 0u);
        next += width;
        ++count;
    }
    EXPECT_EQ(count, row.fast_clear ? 7000u : 14000u);

    std::vector<PcTraceEvent> ports = port_events();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].value, 0xFF08u);  // Bit Mask FFh
    EXPECT_EQ(ports[1].value, 0x0001u);  // Enable Set/Reset 00h
    EXPECT_EQ(ports[2].value, 0x0F00u);  // Set/Reset 0Fh, after the stores
    EXPECT_EQ(ega_test_trace.back().kind, PcTraceEvent::PORT_OUT16);
}

INSTANTIATE_TEST_SUITE_P(PagesAndWidths, ClearPageTest,
                         ::testing::Values(ClearRow{0, 0}, ClearRow{0, 1}, ClearRow{1, 0}, ClearRow{1, 1}),
                         [](const ::testing::TestParamInfo<ClearRow>& row) {
                             return "page_" + std::to_string(row.param.page) +
                                    (row.param.fast_clear ? "_32_bit_stores" : "_16_bit_stores");
                         });

// After the clear Enable Set/Reset is 00h: a pixel write stores the CPU
// byte, not the Set/Reset colour. ega_clear_and_enable leaves colour 15.
TEST_F(EgaPageTest, ColourReadyAfterClearAndAfterClearAndEnable) {
    ega_clear_page();
    gc_write(GC_BIT_MASK, 0x80);
    pc_mem_read8(VIDEO_SEGMENT, 0);
    pc_mem_write8(VIDEO_SEGMENT, 0, 0x00);
    EXPECT_EQ(pc_ega_page_pixel(0, 0, 0), 0);

    ega_clear_and_enable();
    gc_write(GC_BIT_MASK, 0x80);
    pc_mem_read8(VIDEO_SEGMENT, 0);
    pc_mem_write8(VIDEO_SEGMENT, 0, 0x00);
    EXPECT_EQ(pc_ega_page_pixel(0, 0, 0), 15);
    EXPECT_EQ(pc_ega_page_pixel(0, 1, 0), 0);
}

// --- Registers each operation leaves behind ---------------------------

struct Registers {
    uint8_t set_reset, enable_set_reset, data_rotate, bit_mask, map_mask;
    uint16_t start;  // CRTC start address
};

Registers registers_now() {
    return {pc_ega.gc[GC_SET_RESET], pc_ega.gc[GC_ENABLE_SET_RESET], pc_ega.gc[GC_DATA_ROTATE],
            pc_ega.gc[GC_BIT_MASK],  pc_ega.map_mask,                 pc_ega_start_address()};
}

// Distinct values before every operation, so a register written by
// mistake shows. Data Rotate and Map Mask keep what the page clear needs.
constexpr Registers BEFORE = {0x0A, 0x05, 0x00, 0x5A, 0x0F, 0x1234};

struct LeftBehindRow {
    const char* name;
    std::function<void()> operation;
    Registers after;
};

const LeftBehindRow LEFT_BEHIND[] = {
    {"select_draw_page", [] { ega_select_draw_page(1); }, BEFORE},
    {"show_page_1", [] { ega_show_page(1); }, {0x0A, 0x05, 0x00, 0x5A, 0x0F, 0x8000}},
    {"show_page_0", [] { ega_show_page(0); }, {0x0A, 0x05, 0x00, 0x5A, 0x0F, 0x0000}},
    {"clear_page", [] { ega_clear_page(); }, {0x0F, 0x00, 0x00, 0xFF, 0x0F, 0x1234}},
    {"clear_and_enable", [] { ega_clear_and_enable(); }, {0x0F, 0x0F, 0x00, 0xFF, 0x0F, 0x1234}},
    {"set_colour", [] { ega_set_colour(0x0C); }, {0x0C, 0x0F, 0x00, 0x5A, 0x0F, 0x1234}},
    {"set_set_reset", [] { ega_set_set_reset(0x07); }, {0x07, 0x05, 0x00, 0x5A, 0x0F, 0x1234}},
    {"set_enable_set_reset", [] { ega_set_enable_set_reset(0x0F); }, {0x0A, 0x0F, 0x00, 0x5A, 0x0F, 0x1234}},
    {"set_bit_mask_low_byte", [] { ega_set_bit_mask(0x1281); }, {0x0A, 0x05, 0x00, 0x81, 0x0F, 0x1234}},
    {"set_map_mask_low_byte", [] { ega_set_map_mask(0x0F03); }, {0x0A, 0x05, 0x00, 0x5A, 0x03, 0x1234}},
    {"set_data_rotate", [] { ega_set_data_rotate(0x13); }, {0x0A, 0x05, 0x13, 0x5A, 0x0F, 0x1234}},
};

class LeftBehindTest : public EgaPageTest, public ::testing::WithParamInterface<LeftBehindRow> {};

TEST_P(LeftBehindTest, RegistersAfterOperation) {
    gc_write(GC_SET_RESET, BEFORE.set_reset);
    gc_write(GC_ENABLE_SET_RESET, BEFORE.enable_set_reset);
    gc_write(GC_DATA_ROTATE, BEFORE.data_rotate);
    gc_write(GC_BIT_MASK, BEFORE.bit_mask);
    seq_write(SEQ_MAP_MASK, BEFORE.map_mask);
    set_start_address(BEFORE.start);

    ega_test_trace_start();
    GetParam().operation();
    ega_test_trace_stop();

    Registers now = registers_now();
    const Registers& want = GetParam().after;
    EXPECT_EQ(now.set_reset, want.set_reset);
    EXPECT_EQ(now.enable_set_reset, want.enable_set_reset);
    EXPECT_EQ(now.data_rotate, want.data_rotate);
    EXPECT_EQ(now.bit_mask, want.bit_mask);
    EXPECT_EQ(now.map_mask, want.map_mask);
    EXPECT_EQ(now.start, want.start);
    // Write convention: every register write is one 16-bit OUT to an index port.
    for (const PcTraceEvent& e : port_events()) {
        EXPECT_EQ(e.kind, PcTraceEvent::PORT_OUT16);
        EXPECT_TRUE(e.where == PORT_GC_INDEX || e.where == PORT_SEQ_INDEX || e.where == PORT_CRTC_INDEX)
            << std::hex << e.where;
    }
}

std::string row_name(const ::testing::TestParamInfo<LeftBehindRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Operations, LeftBehindTest, ::testing::ValuesIn(LEFT_BEHIND), row_name);

TEST_F(EgaPageTest, SetColourKeepsTheColourAndLimitsAreTheScreen) {
    ega_set_colour(0x0C);
    EXPECT_EQ(ega_state.colour, 0x0C);
    EXPECT_EQ(ega_max_x(), 639);
    EXPECT_EQ(ega_max_y(), 349);
}

// --- Data Rotate ------------------------------------------------------

// ega_set_data_rotate takes the register's own value: bits 0..2 the
// rotate count, bits 3..4 the function. An argument of 1 rotates by one;
// it does not select OR.
struct RotateRow {
    uint8_t argument;
    uint8_t written;  // the plane byte after writing F0h over a latch of 3Ch
};

class DataRotateTest : public EgaPageTest, public ::testing::WithParamInterface<RotateRow> {};

TEST_P(DataRotateTest, ArgumentIsTheRegisterValue) {
    ega_set_data_rotate(GetParam().argument);
    EXPECT_EQ(pc_ega.gc[GC_DATA_ROTATE], GetParam().argument);
    pc_ega.planes[0x40] = planes(0x3C, 0x3C, 0x3C, 0x3C);
    pc_mem_read8(VIDEO_SEGMENT, 0x40);
    pc_mem_write8(VIDEO_SEGMENT, 0x40, 0xF0);
    EXPECT_EQ(pc_ega.planes[0x40], GetParam().written * 0x01010101u) << std::hex << pc_ega.planes[0x40];
}

INSTANTIATE_TEST_SUITE_P(Values, DataRotateTest,
                         ::testing::Values(RotateRow{0x00, 0xF0},    // replace, no rotation
                                           RotateRow{0x01, 0x78},    // rotate by one, replace
                                           RotateRow{0x04, 0x0F},    // rotate by four
                                           RotateRow{0x08, 0x30},    // AND
                                           RotateRow{0x10, 0xFC},    // OR
                                           RotateRow{0x18, 0xCC},    // XOR
                                           RotateRow{0x11, 0x7C}),   // rotate by one, then OR
                         [](const ::testing::TestParamInfo<RotateRow>& row) {
                             return "argument_" + hex_name(row.param.argument, 2);
                         });

}  // namespace
