// The emulated EGA adapter: display memory, register reset of the mode
// set, and scan-out through the default palette. The data
// path itself is inline in ega_adapter.h.
#include "pc/ega_adapter.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    pc_ega_update_write_path();
}

void pc_ega_reset_registers() {
    EgaAdapter& a = pc_ega;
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

void pc_ega_reset() {
    std::memset(pc_ega.planes, 0, sizeof pc_ega.planes);
    pc_ega_reset_registers();
}

// Scan-out tables, built once on first use.
//
// plane_pairs[k][v]: plane byte v of plane k spread over four bytes, one
// per pair of neighbouring pixels: byte m holds, at bit k, the bit of
// pixel 2m (bit 7 - 2m of v) and, at bit k + 4, the bit of pixel 2m + 1.
// OR-ing the four planes' words gives, in byte m, the colour indices of
// pixels 2m (low nibble) and 2m + 1 (high nibble).
//
// pair_rgb[p]: the two pixels of pair code p through the palette, the left
// pixel in the low 32 bits, so that one 64-bit store writes both in order.
// One lookup per two pixels instead of one per pixel.
//
// plane_bytes[k][v]: plane byte v of plane k as eight pixel bytes, the
// leftmost pixel (bit 7) in the lowest byte, holding bit k of its index.
namespace {

struct ScanTables {
    uint32_t plane_pairs[4][256];
    uint64_t plane_bytes[4][256];
    uint64_t pair_rgb[256];
    ScanTables() {
        for (int k = 0; k < 4; ++k)
            for (int v = 0; v < 256; ++v) {
                uint32_t pairs = 0;
                uint64_t bytes = 0;
                for (int px = 0; px < 8; ++px) {
                    if (!(v & (0x80 >> px))) continue;
                    pairs |= uint32_t(1) << (8 * (px >> 1) + 4 * (px & 1) + k);
                    bytes |= uint64_t(1) << (8 * px + k);
                }
                plane_pairs[k][v] = pairs;
                plane_bytes[k][v] = bytes;
            }
        for (int p = 0; p < 256; ++p)
            pair_rgb[p] = uint64_t(EGA_DEFAULT_PALETTE[p & 15]) | uint64_t(EGA_DEFAULT_PALETTE[p >> 4]) << 32;
    }
};

const ScanTables& scan_tables() {
    static const ScanTables tables;
    return tables;
}

// Eight pixels of one display-memory byte offset through the palette.
inline void cell_rgb(const ScanTables& t, uint32_t cell, uint32_t* out) {
    uint32_t pairs = t.plane_pairs[0][cell & 0xFF] | t.plane_pairs[1][(cell >> 8) & 0xFF] |
                     t.plane_pairs[2][(cell >> 16) & 0xFF] | t.plane_pairs[3][cell >> 24];
#if defined(__SSE2__)
    // Two pairs per 16-byte store.
    __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&t.pair_rgb[pairs & 0xFF]));
    a = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(a), reinterpret_cast<const double*>(&t.pair_rgb[(pairs >> 8) & 0xFF])));
    __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&t.pair_rgb[(pairs >> 16) & 0xFF]));
    b = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(b), reinterpret_cast<const double*>(&t.pair_rgb[pairs >> 24])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), b);
#else
    for (int m = 0; m < 4; ++m) std::memcpy(out + 2 * m, &t.pair_rgb[(pairs >> (8 * m)) & 0xFF], 8);
#endif
}

}  // namespace

void pc_ega_scan_out_indices(uint8_t* out) {
    const ScanTables& t = scan_tables();
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y) {
        for (int col = 0; col < SCAN_ROW_BYTES; ++col) {
            uint32_t cell = pc_ega.planes[uint16_t(row_start + col)];
            uint64_t px = t.plane_bytes[0][cell & 0xFF] | t.plane_bytes[1][(cell >> 8) & 0xFF] |
                          t.plane_bytes[2][(cell >> 16) & 0xFF] | t.plane_bytes[3][cell >> 24];
            std::memcpy(out, &px, 8);
            out += 8;
        }
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}

void pc_ega_scan_out_rgb(uint32_t* out) {
    const ScanTables& t = scan_tables();
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y) {
        if (row_start <= PLANE_BYTES - SCAN_ROW_BYTES) {  // the row does not wrap round the planes
            const uint32_t* cells = pc_ega.planes + row_start;
            for (int col = 0; col < SCAN_ROW_BYTES; col += 2, out += 16) {
                cell_rgb(t, cells[col], out);
                cell_rgb(t, cells[col + 1], out + 8);
            }
        } else {
            for (int col = 0; col < SCAN_ROW_BYTES; ++col, out += 8)
                cell_rgb(t, pc_ega.planes[uint16_t(row_start + col)], out);
        }
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}
