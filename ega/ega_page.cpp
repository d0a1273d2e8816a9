// Display pages, register setters and page clear.
//
// Two pages of 350 rows of 80 bytes lie in each plane, page 0 from plane
// offset 0000h (paragraph A000h), page 1 from 8000h (paragraph A800h).
// Drawing and clearing write to the page named by draw_segment; the CRT
// Controller's start address names the page on display. Every register is
// written as an index/data pair in one 16-bit OUT to the index port: the
// index in the low byte, the value in the high byte.
//
// ega_set_data_rotate takes the Data Rotate register's own value: bits 0
// to 2 the rotate count, bits 3 and 4 the function (00 replace, 01 AND,
// 10 OR, 11 XOR); bits 5 to 7 are unused by the register. So 00h restores
// what drawing needs, 10h selects OR without rotation and 01h rotates by
// one with the replace function.
#include "ega/ega.h"
#include "pc/bios.h"
#include "pc/draw_capture.h"
#include "pc/ega_adapter.h"

constexpr uint8_t PAGE_COUNT = 2;

// Index/data pair in one word: index in the low byte, value in the high byte.
[[gnu::always_inline]] static inline void write_register(uint16_t index_port, uint8_t index, uint8_t value) {
    pc_out16(index_port, uint16_t(index | value << 8));
}

// Pages other than 0 and 1 lie outside the tables: the call is ignored
// rather than reading past them.
void ega_select_draw_page(uint8_t page) {
    if (page >= PAGE_COUNT) return;
    ega_state.draw_segment = ega_state.page_segment[page];
}

void ega_show_page(uint8_t page) {
    if (page >= PAGE_COUNT) return;
    uint16_t start = ega_state.page_start[page];
    pc_bda_write8(BDA_ACTIVE_PAGE, page);
    write_register(PORT_CRTC_INDEX, CRTC_START_ADDRESS_HIGH, uint8_t(start >> 8));
    write_register(PORT_CRTC_INDEX, CRTC_START_ADDRESS_LOW, uint8_t(start));
    pc_bda_write16(BDA_PAGE_START, start);
}

// With Enable Set/Reset 00h, Bit Mask FFh, Data Rotate 00h and Map Mask
// 0Fh, a zero store makes each byte it covers 00h in all four planes.
// 7000 doublewords or 14000 words cover exactly the page's 28000 bytes;
// bytes 28000..32767 of the page's 32 KB slot are left alone.
void ega_clear_page() {
    write_register(PORT_GC_INDEX, GC_BIT_MASK, 0xFF);
    write_register(PORT_GC_INDEX, GC_ENABLE_SET_RESET, 0x00);
    uint16_t segment = ega_state.draw_segment;
    if (pc_draw_capture) pc_capture_clear(pc_plane_offset(segment, 0));  // the page's lines go with it
    if (ega_state.fast_clear == 1)
        pc_rep_stos32(segment, 0, 0, EGA_PAGE_BYTES / 4);  // REP STOSD
    else
        pc_rep_stos16(segment, 0, 0, EGA_PAGE_BYTES / 2);  // REP STOSW
    write_register(PORT_GC_INDEX, GC_SET_RESET, 0x0F);
}

void ega_set_bit_mask(uint16_t v) { write_register(PORT_GC_INDEX, GC_BIT_MASK, uint8_t(v)); }

void ega_set_map_mask(uint16_t v) { write_register(PORT_SEQ_INDEX, SEQ_MAP_MASK, uint8_t(v)); }

void ega_set_data_rotate(uint8_t v) { write_register(PORT_GC_INDEX, GC_DATA_ROTATE, v); }

void ega_set_colour(uint8_t c) {
    ega_state.colour = c;
    write_register(PORT_GC_INDEX, GC_SET_RESET, c);
    write_register(PORT_GC_INDEX, GC_ENABLE_SET_RESET, 0x0F);
}

// Leaves Set/Reset 0Fh and Enable Set/Reset 0Fh: colour 15 ready to draw.
void ega_clear_and_enable() {
    ega_clear_page();
    write_register(PORT_GC_INDEX, GC_ENABLE_SET_RESET, 0x0F);
}

int16_t ega_max_x() { return EGA_MAX_X; }

int16_t ega_max_y() { return EGA_MAX_Y; }
