// The emulated EGA adapter: display memory, register reset of the mode
// set, and scan-out through the default palette. The data
// path itself is inline in ega_adapter.h.
#include "pc/ega_adapter.h"
#include "pc/draw_capture.h"

#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVIRL_SCAN_X86 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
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
    pc_capture_clear_all();  // what was drawn is gone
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

// One row of colour indices from the row's first byte offset, four table
// lookups a byte offset; the offset wraps at the end of the planes.
static inline void scan_row_indices_scalar(const ScanTables& t, uint16_t row_start, uint8_t* out) {
    for (int col = 0; col < SCAN_ROW_BYTES; ++col) {
        uint32_t cell = pc_ega.planes[uint16_t(row_start + col)];
        uint64_t px = t.plane_bytes[0][cell & 0xFF] | t.plane_bytes[1][(cell >> 8) & 0xFF] |
                      t.plane_bytes[2][(cell >> 16) & 0xFF] | t.plane_bytes[3][cell >> 24];
        std::memcpy(out + 8 * col, &px, 8);
    }
}

// The reference scan-out to colour indices.
static void scan_out_indices_scalar(uint8_t* out) {
    const ScanTables& t = scan_tables();
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y, out += SCAN_WIDTH) {
        scan_row_indices_scalar(t, row_start, out);
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}

// The reference scan-out to 32-bit pixels, one table lookup per two pixels.
static void scan_out_rgb_scalar(uint32_t* out) {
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

// The vector scan-outs compute the palette instead of looking it up. In
// the default palette of mode 10h, colour bit 0 gives blue AAh, bit 1
// green AAh, bit 2 red AAh, bit 3 adds 55h to all three (AAh + 55h =
// FFh, no carry), and colour 6 (brown) has green 55h instead of AAh.
// A cell holds plane k in byte k, which is also where 0x00RRGGBB keeps
// blue (plane 0, byte 0), green (1) and red (2). So with the cell in
// every 32-bit lane, each lane masked to the bit of its own pixel in all
// four bytes, and each byte compared with that bit, lane bytes are FFh
// where the plane's bit is set: the pixel is that AND AAAAAAh, OR 555555h
// where byte 3 (intensity) is set, with green flipped (AAh ^ FFh = 55h)
// in brown lanes, whose bytes are exactly 00 FF FF 00.

#if defined(KVIRL_SCAN_X86) && (defined(__SSE2__) || defined(__x86_64__))
// Four pixels (of the cell broadcast in v) whose lane bits are bits.
__attribute__((target("sse2"))) static inline __m128i pixels_sse2(__m128i v, __m128i bits) {
    __m128i m = _mm_cmpeq_epi8(_mm_and_si128(v, bits), bits);
    __m128i colour = _mm_and_si128(m, _mm_set1_epi32(0x00AAAAAA));
    __m128i intensity = _mm_and_si128(_mm_srai_epi32(m, 31), _mm_set1_epi32(0x00555555));
    __m128i brown = _mm_cmpeq_epi32(m, _mm_set1_epi32(0x00FFFF00));
    return _mm_xor_si128(_mm_or_si128(colour, intensity), _mm_and_si128(brown, _mm_set1_epi32(0x0000FF00)));
}

__attribute__((target("sse2"))) static void scan_out_rgb_sse2(uint32_t* out) {
    const __m128i left = _mm_set_epi32(0x10101010, 0x20202020, 0x40404040, int(0x80808080u));
    const __m128i right = _mm_set_epi32(0x01010101, 0x02020202, 0x04040404, 0x08080808);
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y) {
        for (int col = 0; col < SCAN_ROW_BYTES; ++col, out += 8) {
            __m128i v = _mm_set1_epi32(int(pc_ega.planes[uint16_t(row_start + col)]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels_sse2(v, left));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), pixels_sse2(v, right));
        }
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}
#define KVIRL_SCAN_SSE2 1
#endif

#if defined(KVIRL_SCAN_X86) && defined(__x86_64__)
// Eight pixels, one cell, per 256-bit vector.
__attribute__((target("avx2"))) static void scan_out_rgb_avx2(uint32_t* out) {
    const __m256i bits = _mm256_set_epi32(0x01010101, 0x02020202, 0x04040404, 0x08080808, 0x10101010,
                                          0x20202020, 0x40404040, int(0x80808080u));
    const __m256i aa = _mm256_set1_epi32(0x00AAAAAA), x55 = _mm256_set1_epi32(0x00555555);
    const __m256i brown_bytes = _mm256_set1_epi32(0x00FFFF00), green = _mm256_set1_epi32(0x0000FF00);
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y) {
        for (int col = 0; col < SCAN_ROW_BYTES; ++col, out += 8) {
            __m256i v = _mm256_set1_epi32(int(pc_ega.planes[uint16_t(row_start + col)]));
            __m256i m = _mm256_cmpeq_epi8(_mm256_and_si256(v, bits), bits);
            __m256i colour = _mm256_or_si256(_mm256_and_si256(m, aa), _mm256_and_si256(_mm256_srai_epi32(m, 31), x55));
            __m256i brown = _mm256_and_si256(_mm256_cmpeq_epi32(m, brown_bytes), green);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(colour, brown));
        }
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}

// Colour indices, 32 pixels (four cells) per 256-bit vector: for each
// plane, every output byte picks its cell's plane byte (a byte shuffle of
// the four cells, the same 16 bytes in both halves), keeps its own
// pixel's bit and turns it into that plane's bit of the index. A row that
// wraps round the planes goes through the tables.
__attribute__((target("avx2"))) static void scan_out_indices_avx2(uint8_t* out) {
    const ScanTables& t = scan_tables();
    __m256i pick[4], plane_bit[4];
    alignas(32) uint8_t bytes[32];
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 32; ++j) bytes[j] = uint8_t(4 * ((j % 16) / 8) + k);
        pick[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
        plane_bit[k] = _mm256_set1_epi8(char(1 << k));
    }
    for (int j = 0; j < 32; ++j) bytes[j] = uint8_t(0x80 >> (j % 8));
    const __m256i bit = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y, out += SCAN_WIDTH) {
        if (row_start > PLANE_BYTES - SCAN_ROW_BYTES) {
            scan_row_indices_scalar(t, row_start, out);  // the row wraps: no vector load across the end
        } else {
            const uint32_t* cells = pc_ega.planes + row_start;
            for (int col = 0; col < SCAN_ROW_BYTES; col += 4) {
                __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + col));
                // Cells col, col + 1 in the low half, col + 2, col + 3 in the high half.
                __m256i v = _mm256_set_m128i(_mm_unpackhi_epi64(four, four), _mm_unpacklo_epi64(four, four));
                __m256i index = _mm256_setzero_si256();
                for (int k = 0; k < 4; ++k) {
                    __m256i p = _mm256_and_si256(_mm256_shuffle_epi8(v, pick[k]), bit);
                    index = _mm256_or_si256(index, _mm256_and_si256(_mm256_cmpeq_epi8(p, bit), plane_bit[k]));
                }
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * col), index);
            }
        }
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}
#define KVIRL_SCAN_AVX2 1
#endif

#if defined(__wasm_simd128__)
static inline v128_t pixels_wasm(v128_t v, v128_t bits) {
    v128_t m = wasm_i8x16_eq(wasm_v128_and(v, bits), bits);
    v128_t colour = wasm_v128_or(wasm_v128_and(m, wasm_i32x4_splat(0x00AAAAAA)),
                                 wasm_v128_and(wasm_i32x4_shr(m, 31), wasm_i32x4_splat(0x00555555)));
    v128_t brown = wasm_v128_and(wasm_i32x4_eq(m, wasm_i32x4_splat(0x00FFFF00)), wasm_i32x4_splat(0x0000FF00));
    return wasm_v128_xor(colour, brown);
}

static void scan_out_rgb_wasm(uint32_t* out) {
    const v128_t left = wasm_i32x4_make(int(0x80808080u), 0x40404040, 0x20202020, 0x10101010);
    const v128_t right = wasm_i32x4_make(0x08080808, 0x04040404, 0x02020202, 0x01010101);
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y) {
        for (int col = 0; col < SCAN_ROW_BYTES; ++col, out += 8) {
            v128_t v = wasm_i32x4_splat(int(pc_ega.planes[uint16_t(row_start + col)]));
            wasm_v128_store(out, pixels_wasm(v, left));
            wasm_v128_store(out + 4, pixels_wasm(v, right));
        }
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}
#endif

#if defined(__wasm_simd128__)
// Colour indices, 16 pixels (two cells) per vector, as the AVX2 path
// does it with a byte shuffle (i8x16.swizzle).
static void scan_out_indices_wasm(uint8_t* out) {
    const ScanTables& t = scan_tables();
    v128_t pick[4], plane_bit[4];
    for (int k = 0; k < 4; ++k) {
        pick[k] = wasm_i8x16_make(k, k, k, k, k, k, k, k, 4 + k, 4 + k, 4 + k, 4 + k, 4 + k, 4 + k, 4 + k, 4 + k);
        plane_bit[k] = wasm_i8x16_splat(int8_t(1 << k));
    }
    const v128_t bit = wasm_i8x16_make(int8_t(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1, int8_t(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1);
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y, out += SCAN_WIDTH) {
        if (row_start > PLANE_BYTES - SCAN_ROW_BYTES) {
            scan_row_indices_scalar(t, row_start, out);  // the row wraps: no vector load across the end
        } else {
            const uint32_t* cells = pc_ega.planes + row_start;
            for (int col = 0; col < SCAN_ROW_BYTES; col += 2) {
                v128_t v = wasm_v128_load64_zero(cells + col);
                v128_t index = wasm_i8x16_splat(0);
                for (int k = 0; k < 4; ++k) {
                    v128_t p = wasm_v128_and(wasm_i8x16_swizzle(v, pick[k]), bit);
                    index = wasm_v128_or(index, wasm_v128_and(wasm_i8x16_eq(p, bit), plane_bit[k]));
                }
                wasm_v128_store(out + 8 * col, index);
            }
        }
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
    }
}
#endif

bool pc_ega_scan_path_available(ScanPath path) {
    switch (path) {
    case ScanPath::SCALAR: return true;
#if defined(KVIRL_SCAN_SSE2)
    case ScanPath::SSE2: return __builtin_cpu_supports("sse2");
#endif
#if defined(KVIRL_SCAN_AVX2)
    case ScanPath::AVX2: return __builtin_cpu_supports("avx2");
#endif
#if defined(__wasm_simd128__)
    case ScanPath::WASM_SIMD: return true;
#endif
    default: return false;
    }
}

ScanPath pc_ega_scan_path_best() {
    for (ScanPath p : {ScanPath::AVX2, ScanPath::WASM_SIMD, ScanPath::SSE2})
        if (pc_ega_scan_path_available(p)) return p;
    return ScanPath::SCALAR;
}

void pc_ega_scan_out_rgb_by(ScanPath path, uint32_t* out) {
    switch (path) {
#if defined(KVIRL_SCAN_SSE2)
    case ScanPath::SSE2: scan_out_rgb_sse2(out); return;
#endif
#if defined(KVIRL_SCAN_AVX2)
    case ScanPath::AVX2: scan_out_rgb_avx2(out); return;
#endif
#if defined(__wasm_simd128__)
    case ScanPath::WASM_SIMD: scan_out_rgb_wasm(out); return;
#endif
    default: scan_out_rgb_scalar(out); return;
    }
}

void pc_ega_scan_out_rgb(uint32_t* out) {
    static const ScanPath best = pc_ega_scan_path_best();  // the processor does not change
    pc_ega_scan_out_rgb_by(best, out);
}

void pc_ega_scan_out_indices_by(ScanPath path, uint8_t* out) {
#if defined(__wasm_simd128__)
    if (path == ScanPath::WASM_SIMD) {
        scan_out_indices_wasm(out);
        return;
    }
#endif
#if defined(KVIRL_SCAN_AVX2)
    if (path == ScanPath::AVX2 && pc_ega_scan_path_available(path)) {
        scan_out_indices_avx2(out);
        return;
    }
#endif
    (void)path;
    scan_out_indices_scalar(out);
}

void pc_ega_scan_out_indices(uint8_t* out) {
    static const ScanPath best = pc_ega_scan_path_best();
    pc_ega_scan_out_indices_by(best, out);
}
