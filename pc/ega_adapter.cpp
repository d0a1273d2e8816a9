// The emulated EGA adapter: display memory, register reset of the mode
// set, and scan-out to colour indices. The data path itself is inline in
// ega_adapter.h.
#include "pc/ega_adapter.h"
#include "pc/draw_capture.h"

#include <cstring>
#include <initializer_list>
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
// plane_bytes[k][v]: plane byte v of plane k as eight pixel bytes, the
// leftmost pixel (bit 7) in the lowest byte, holding bit k of its index.
namespace {

struct ScanTables {
    uint64_t plane_bytes[4][256];
    ScanTables() {
        for (int k = 0; k < 4; ++k)
            for (int v = 0; v < 256; ++v) {
                uint64_t bytes = 0;
                for (int px = 0; px < 8; ++px)
                    if (v & (0x80 >> px)) bytes |= uint64_t(1) << (8 * px + k);
                plane_bytes[k][v] = bytes;
            }
    }
};

const ScanTables& scan_tables() {
    static const ScanTables tables;
    return tables;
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

// The rows of the displayed page, each by row(cells, out) (the 80 cells
// of a row that does not wrap round the planes) or, where it wraps, by
// the tables, so that no vector load runs across the end of the planes.
using ScanRow = void (*)(const uint32_t* cells, uint8_t* out);

static void scan_out_rows(uint8_t* out, ScanRow row) {
    const ScanTables& t = scan_tables();
    uint16_t row_start = pc_ega_start_address();
    for (int y = 0; y < SCAN_HEIGHT; ++y, out += SCAN_WIDTH) {
        if (row_start > PLANE_BYTES - SCAN_ROW_BYTES) scan_row_indices_scalar(t, row_start, out);
        else row(pc_ega.planes + row_start, out);
        row_start = uint16_t(row_start + SCAN_ROW_BYTES);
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

#if defined(KVIRL_SCAN_X86) && defined(__x86_64__)
// 32-byte constants of the x86 paths, byte j of the vector at j.
struct X86ScanConstants {
    alignas(32) uint8_t pick[4][32];  // AVX2: each byte's cell's plane k byte
    alignas(32) uint8_t rows[32];     // GFNI: each cell's planes as matrix rows 7..4
    alignas(32) uint8_t bit[32];      // each byte's own pixel's bit, 80h for the leftmost
    X86ScanConstants() {
        for (int j = 0; j < 32; ++j) {
            for (int k = 0; k < 4; ++k) pick[k][j] = uint8_t(4 * ((j % 16) / 8) + k);
            const int b = j % 8;
            rows[j] = uint8_t(b < 4 ? 0x80 : 4 * ((j / 8) % 2) + 7 - b);  // 80h: a zero byte
            bit[j] = uint8_t(0x80 >> b);
        }
    }
};

const X86ScanConstants X86_SCAN;

// Four cells from cells: col, col + 1 in the low half of the vector,
// col + 2, col + 3 in the high half, each pair in both 64-bit halves.
__attribute__((target("avx2"))) static inline __m256i four_cells(const uint32_t* cells) {
    __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
    return _mm256_set_m128i(_mm_unpackhi_epi64(four, four), _mm_unpacklo_epi64(four, four));
}

__attribute__((target("avx2"))) static inline __m256i load32(const uint8_t* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// A row's colour indices, 32 pixels (four cells) per 256-bit vector: for
// each plane, every output byte picks its cell's plane byte (a byte
// shuffle), keeps its own pixel's bit and turns it into that plane's bit
// of the index.
__attribute__((target("avx2"))) static void scan_row_avx2(const uint32_t* cells, uint8_t* out) {
    const __m256i bit = load32(X86_SCAN.bit);
    __m256i pick[4], plane_bit[4];
    for (int k = 0; k < 4; ++k) {
        pick[k] = load32(X86_SCAN.pick[k]);
        plane_bit[k] = _mm256_set1_epi8(char(1 << k));
    }
    for (int col = 0; col < SCAN_ROW_BYTES; col += 4) {
        __m256i v = four_cells(cells + col);
        __m256i index = _mm256_setzero_si256();
        for (int k = 0; k < 4; ++k) {
            __m256i p = _mm256_and_si256(_mm256_shuffle_epi8(v, pick[k]), bit);
            index = _mm256_or_si256(index, _mm256_and_si256(_mm256_cmpeq_epi8(p, bit), plane_bit[k]));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * col), index);
    }
}

// A row's colour indices by one affine transformation over GF(2) per four
// cells (GFNI): each cell is taken as an 8 x 8 bit matrix whose rows 7, 6,
// 5 and 4 are planes 0 to 3 (rows 3..0 zero), and each output byte is
// that matrix applied to the byte holding its own pixel's bit: bit k of
// the result is the pixel's bit in row 7 - k, plane k.
__attribute__((target("avx2,gfni"))) static void scan_row_gfni(const uint32_t* cells, uint8_t* out) {
    const __m256i rows = load32(X86_SCAN.rows), bit = load32(X86_SCAN.bit);
    for (int col = 0; col < SCAN_ROW_BYTES; col += 4) {
        __m256i matrices = _mm256_shuffle_epi8(four_cells(cells + col), rows);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * col), _mm256_gf2p8affine_epi64_epi8(bit, matrices, 0));
    }
}
#define KVIRL_SCAN_AVX2 1
#define KVIRL_SCAN_GFNI 1
#endif

#if defined(__wasm_simd128__)
// A row's colour indices, 16 pixels (two cells) per vector, as the AVX2
// path does it with a byte shuffle (i8x16.swizzle).
static void scan_row_wasm(const uint32_t* cells, uint8_t* out) {
    v128_t pick[4], plane_bit[4];
    for (int k = 0; k < 4; ++k) {
        pick[k] = wasm_i8x16_make(k, k, k, k, k, k, k, k, 4 + k, 4 + k, 4 + k, 4 + k, 4 + k, 4 + k, 4 + k, 4 + k);
        plane_bit[k] = wasm_i8x16_splat(int8_t(1 << k));
    }
    const v128_t bit = wasm_i8x16_make(int8_t(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1, int8_t(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1);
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
#endif

bool pc_ega_scan_path_available(ScanPath path) {
    switch (path) {
    case ScanPath::SCALAR: return true;
#if defined(KVIRL_SCAN_AVX2)
    case ScanPath::AVX2: return __builtin_cpu_supports("avx2");
#endif
#if defined(KVIRL_SCAN_GFNI)
    case ScanPath::GFNI: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("gfni");
#endif
#if defined(__wasm_simd128__)
    case ScanPath::WASM_SIMD: return true;
#endif
    default: return false;
    }
}

ScanPath pc_ega_scan_path_best() {
    for (ScanPath p : {ScanPath::GFNI, ScanPath::AVX2, ScanPath::WASM_SIMD})
        if (pc_ega_scan_path_available(p)) return p;
    return ScanPath::SCALAR;
}

void pc_ega_scan_out_indices_by(ScanPath path, uint8_t* out) {
#if defined(__wasm_simd128__)
    if (path == ScanPath::WASM_SIMD) {
        scan_out_rows(out, scan_row_wasm);
        return;
    }
#endif
#if defined(KVIRL_SCAN_GFNI)
    if (path == ScanPath::GFNI && pc_ega_scan_path_available(path)) {
        scan_out_rows(out, scan_row_gfni);
        return;
    }
#endif
#if defined(KVIRL_SCAN_AVX2)
    if (path == ScanPath::AVX2 && pc_ega_scan_path_available(path)) {
        scan_out_rows(out, scan_row_avx2);
        return;
    }
#endif
    (void)path;
    scan_out_indices_scalar(out);
}

void pc_ega_scan_out_indices(uint8_t* out) {
    static const ScanPath best = pc_ega_scan_path_best();  // the processor does not change
    pc_ega_scan_out_indices_by(best, out);
}
