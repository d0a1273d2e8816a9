// The emulated EGA adapter: display memory, register reset of the mode
// set, scan-out through the default palette and the test trace. The data
// path itself is inline in ega_adapter.h.
#include "pc/ega_adapter.h"

#include <cstring>

EgaAdapter pc_ega;

const uint32_t EGA_DEFAULT_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void pc_ega_update_derived() {
    EgaAdapter& a = pc_ega;
    a.map_mask_word = pc_expand_planes(a.map_mask);
    a.set_reset_word = pc_expand_planes(a.gc[GC_SET_RESET]);
    a.enable_word = pc_expand_planes(a.gc[GC_ENABLE_SET_RESET]);
    a.rotate_count = a.gc[GC_DATA_ROTATE] & DATA_ROTATE_COUNT_MASK;
    a.rotate_function = (a.gc[GC_DATA_ROTATE] >> DATA_ROTATE_FUNCTION_SHIFT) & 3;
    a.read_shift = uint8_t(8 * (a.gc[GC_READ_MAP_SELECT] & 3));
    a.bit_mask_word = a.gc[GC_BIT_MASK] * 0x01010101u;
}

void pc_ega_reset() {
    EgaAdapter& a = pc_ega;
    std::memset(a.planes, 0, sizeof a.planes);
    a.latch = 0;
    a.seq_index = 0;
    a.map_mask = 0x0F;
    a.gc_index = 0;
    std::memset(a.gc, 0, sizeof a.gc);
    a.gc[GC_MISC] = 0x05;           // graphics mode, memory at A000h, 64 KB window
    a.gc[GC_COLOR_DONT_CARE] = 0x0F;
    a.gc[GC_BIT_MASK] = 0xFF;
    a.crtc_index = 0;
    std::memset(a.crtc, 0, sizeof a.crtc);
    pc_ega_update_derived();
}

// Each plane byte expanded to eight bytes, one per pixel, holding 0 or 1
// with the leftmost pixel (bit 7) in the lowest byte.
static uint64_t expand_table[256];

static void build_expand_table() {
    if (expand_table[1]) return;
    for (int v = 0; v < 256; ++v) {
        uint64_t w = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (0x80 >> b)) w |= uint64_t(1) << (8 * b);
        expand_table[v] = w;
    }
}

void pc_ega_scan_out_indices(uint8_t* out) {
    build_expand_table();
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y) {
        for (int col = 0; col < SCAN_ROW_BYTES; ++col) {
            uint32_t cell = pc_ega.planes[uint16_t(row_start + col)];
            uint64_t px = expand_table[cell & 0xFF] | expand_table[(cell >> 8) & 0xFF] << 1 |
                          expand_table[(cell >> 16) & 0xFF] << 2 | expand_table[cell >> 24] << 3;
            std::memcpy(out, &px, 8);
            out += 8;
        }
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}

void pc_ega_scan_out_rgb(uint32_t* out) {
    static uint8_t indices[SCAN_WIDTH * SCAN_HEIGHT];
    pc_ega_scan_out_indices(indices);
    for (int i = 0; i < SCAN_WIDTH * SCAN_HEIGHT; ++i) out[i] = EGA_DEFAULT_PALETTE[indices[i]];
}

void pc_trace_start() {
    pc_ega.trace.clear();
    pc_ega.tracing = true;
}

void pc_trace_stop() { pc_ega.tracing = false; }
