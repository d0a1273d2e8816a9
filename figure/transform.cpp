// A figure's recomputation in one pass over its points: copy_to_work,
// rotate_x, rotate_y and rotate_z by the slot's angles, and project_figure
// (the per-stage reference, figure/rotate.h and figure/projection.h),
// with exactly their results (work_points holds the rotated records and
// the screen arrays the projected points; dirty is cleared).
//
// With SSE2 eight points go through at once, their records turned into
// eight lanes of x, eight of y, eight of z and eight of pen:
// - A rotation forms, lane by lane, a * C - b * S and a * S + b * C as two
//   32-bit products summed in 32 bits (PMADDWD on interleaved a, b), and
//   keeps bits 14..29 of each sum, the low 16 bits of the shifted sum (a
//   shift left by 2 and an arithmetic shift right by 16 leave them sign-
//   extended, so the saturating pack keeps them unchanged). Angle 0 turns
//   nothing (C = 16384, S = 0 give each coordinate back), so every
//   rotation runs and no lane needs a test.
// - The projection, eight lanes wide, exactly:
//   - The division is done in double precision. Numerator (|n| < 2^31)
//     and divisor (|v| <= 2^15) are exact doubles; a quotient that is not
//     whole lies at least 1/2^15 from every integer while its rounding
//     error is below 2^-22, so truncating the rounded quotient gives the
//     truncated integer quotient, and comparing it with 32768 and -32769
//     tells exactly whether it fits in 16 bits. A zero divisor is tested
//     on its own; the fault is checked per lane.
//   - x * d and y * d are exact 32-bit products (PMULLW and PMULHW of
//     16-bit values, |d| <= 2^15 once it has fitted). x * d * 1321 / 2^20
//     is exact in double (42 significant bits); its floor is the
//     truncation of the value plus 2^22, minus 2^22, which moves every
//     value to the positive side first. y * d >> 10 is an arithmetic
//     shift of the exact product.
//   Every result keeps its low 16 bits, and the 16-bit additions wrap as
//   the per-stage code's do. A group with a faulting point takes the trap;
//   the points before it in the group may be stored or not, which nothing
//   can see, since the program ends there.
// Points that do not fill a group of eight are padded to one; the padding
// lanes are neither checked for the fault nor stored. Without SSE2 the
// unit runs the stages one by one (transform_figure_by_stages).
#include "figure/transform.h"

#include <cstring>

#include "figure/figure_table.h"
#include "figure/projection.h"
#include "figure/rotate.h"
#include "figure/trig.h"
#include "pc/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

struct Lanes {
    __m128i x, y, z, pen;
};

// Eight records (four registers of two) into eight lanes per field.
inline Lanes gather(const FigurePoint* p) {
    const __m128i* in = reinterpret_cast<const __m128i*>(p);
    const __m128i p01 = _mm_loadu_si128(in), p23 = _mm_loadu_si128(in + 1);
    const __m128i p45 = _mm_loadu_si128(in + 2), p67 = _mm_loadu_si128(in + 3);
    const __m128i a = _mm_unpacklo_epi16(p01, p23);  // x0 x2 y0 y2 z0 z2 w0 w2
    const __m128i b = _mm_unpackhi_epi16(p01, p23);  // x1 x3 y1 y3 z1 z3 w1 w3
    const __m128i c = _mm_unpacklo_epi16(p45, p67);
    const __m128i d = _mm_unpackhi_epi16(p45, p67);
    const __m128i xy03 = _mm_unpacklo_epi16(a, b);   // x0..x3 y0..y3
    const __m128i zw03 = _mm_unpackhi_epi16(a, b);   // z0..z3 w0..w3
    const __m128i xy47 = _mm_unpacklo_epi16(c, d);
    const __m128i zw47 = _mm_unpackhi_epi16(c, d);
    return {_mm_unpacklo_epi64(xy03, xy47), _mm_unpackhi_epi64(xy03, xy47), _mm_unpacklo_epi64(zw03, zw47),
            _mm_unpackhi_epi64(zw03, zw47)};
}

// The inverse of gather: eight records.
inline void scatter(const Lanes& l, FigurePoint* p) {
    __m128i* out = reinterpret_cast<__m128i*>(p);
    const __m128i xy_lo = _mm_unpacklo_epi16(l.x, l.y);   // x0 y0 x1 y1 ...
    const __m128i xy_hi = _mm_unpackhi_epi16(l.x, l.y);
    const __m128i zw_lo = _mm_unpacklo_epi16(l.z, l.pen);
    const __m128i zw_hi = _mm_unpackhi_epi16(l.z, l.pen);
    _mm_storeu_si128(out, _mm_unpacklo_epi32(xy_lo, zw_lo));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(xy_lo, zw_lo));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(xy_hi, zw_hi));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(xy_hi, zw_hi));
}

// Low 16 bits of (sum >> 14), sign-extended in each 32-bit lane.
inline __m128i q14_lanes(__m128i sum) { return _mm_srai_epi32(_mm_slli_epi32(sum, 2), 16); }

// Turns the pair (a, b): a' = (a C - b S) >> 14, b' = (a S + b C) >> 14.
struct Turn {
    __m128i to_a, to_b;  // (C, -S) and (S, C) per 32-bit lane
};

inline Turn make_turn(int16_t angle) {
    const int16_t s = sin_q14[angle], c = cos_q14[angle];
    const int16_t ns = int16_t(-s);  // |S| <= 16384: -S fits
    return {_mm_set1_epi32(int32_t(uint16_t(c)) | int32_t(uint32_t(uint16_t(ns)) << 16)),
            _mm_set1_epi32(int32_t(uint16_t(s)) | int32_t(uint32_t(uint16_t(c)) << 16))};
}

inline void turn(const Turn& t, __m128i& a, __m128i& b) {
    const __m128i lo = _mm_unpacklo_epi16(a, b);  // a0 b0 a1 b1 a2 b2 a3 b3
    const __m128i hi = _mm_unpackhi_epi16(a, b);
    const __m128i na = _mm_packs_epi32(q14_lanes(_mm_madd_epi16(lo, t.to_a)), q14_lanes(_mm_madd_epi16(hi, t.to_a)));
    const __m128i nb = _mm_packs_epi32(q14_lanes(_mm_madd_epi16(lo, t.to_b)), q14_lanes(_mm_madd_epi16(hi, t.to_b)));
    a = na;
    b = nb;
}

inline __m128d low_pair(__m128i v) { return _mm_cvtepi32_pd(v); }
inline __m128d high_pair(__m128i v) { return _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))); }

// Sign-extended 16-bit lanes 0..3 or 4..7 as 32-bit lanes.
inline __m128i widen_lo(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
inline __m128i widen_hi(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

// Low 16 bits of each 32-bit lane, eight lanes from two registers.
inline __m128i narrow(__m128i lo, __m128i hi) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}

struct Projector {
    __m128d n, too_big, too_small, x_scale, bias;
    __m128i view, unbias, centre_x, centre_y;
};

// The four quotients n / divisor of four 32-bit divisors, and whether one
// of them faults, per lane (two bits per double pair, in movemask form).
inline __m128i factors(const Projector& p, __m128i divisor, int& fault) {
    const __m128d q_lo = _mm_div_pd(p.n, low_pair(divisor));
    const __m128d q_hi = _mm_div_pd(p.n, high_pair(divisor));
    const __m128d bad_lo = _mm_or_pd(_mm_cmpge_pd(q_lo, p.too_big), _mm_cmple_pd(q_lo, p.too_small));
    const __m128d bad_hi = _mm_or_pd(_mm_cmpge_pd(q_hi, p.too_big), _mm_cmple_pd(q_hi, p.too_small));
    fault = _mm_movemask_pd(bad_lo) | _mm_movemask_pd(bad_hi) << 2;
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(q_lo), _mm_cvttpd_epi32(q_hi));
}

// floor(v * 1321 / 2^20) of four exact 32-bit products v.
inline __m128i scaled_x(const Projector& p, __m128i v) {
    const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(low_pair(v), p.x_scale), p.bias));
    const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(high_pair(v), p.x_scale), p.bias));
    return _mm_sub_epi32(_mm_unpacklo_epi64(lo, hi), p.unbias);
}

// Projects eight points; valid has a bit per lane that counts. False when
// a counted lane's division faults.
[[gnu::always_inline]] inline bool project_lanes(const Projector& p, const Lanes& l, int valid, int16_t* sx, int16_t* sy) {
    const __m128i divisor = _mm_add_epi16(l.z, p.view);  // z - 360, a 16-bit sum
    const __m128i zero = _mm_cmpeq_epi16(divisor, _mm_setzero_si128());
    const int zero_lanes = _mm_movemask_epi8(_mm_packs_epi16(zero, zero)) & 0xFF;  // a bit per lane
    int fault_lo, fault_hi;
    const __m128i d_lo = factors(p, widen_lo(divisor), fault_lo);
    const __m128i d_hi = factors(p, widen_hi(divisor), fault_hi);
    if (((fault_lo | fault_hi << 4 | zero_lanes) & valid) != 0) return false;
    const __m128i d = _mm_packs_epi32(d_lo, d_hi);  // every counted factor fits in 16 bits

    const __m128i xd_mul_lo = _mm_mullo_epi16(l.x, d), xd_mul_hi = _mm_mulhi_epi16(l.x, d);
    const __m128i yd_mul_lo = _mm_mullo_epi16(l.y, d), yd_mul_hi = _mm_mulhi_epi16(l.y, d);
    const __m128i xd_lo = _mm_unpacklo_epi16(xd_mul_lo, xd_mul_hi), xd_hi = _mm_unpackhi_epi16(xd_mul_lo, xd_mul_hi);
    const __m128i yd_lo = _mm_unpacklo_epi16(yd_mul_lo, yd_mul_hi), yd_hi = _mm_unpackhi_epi16(yd_mul_lo, yd_mul_hi);

    const __m128i off_x = narrow(scaled_x(p, xd_lo), scaled_x(p, xd_hi));
    const __m128i off_y = narrow(_mm_srai_epi32(yd_lo, 10), _mm_srai_epi32(yd_hi, 10));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sx), _mm_add_epi16(p.centre_x, off_x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sy), _mm_sub_epi16(p.centre_y, off_y));
    return true;
}

}  // namespace

void transform_figure(int slot) {
    FigureSlot& s = figure_table.slots[slot];
    s.dirty = 0;
    const int count = s.point_count;
    const Turn tx = make_turn(s.angle_x), ty = make_turn(s.angle_y), tz = make_turn(s.angle_z);
    const Projector p = {_mm_set1_pd(double(projection_numerator)),
                         _mm_set1_pd(32768.0),
                         _mm_set1_pd(-32769.0),
                         _mm_set1_pd(double(X_SCALE) / double(1 << 20)),
                         _mm_set1_pd(4194304.0),
                         _mm_set1_epi16(VIEW_DISTANCE),
                         _mm_set1_epi32(4194304),
                         _mm_set1_epi16(CENTER_X),
                         _mm_set1_epi16(CENTER_Y)};
    int first = 0;
    for (; first + 8 <= count; first += 8) {
        Lanes l = gather(s.points + first);
        turn(tx, l.y, l.z);  // about x: (y, z)
        turn(ty, l.z, l.x);  // about y: (z, x)
        turn(tz, l.x, l.y);  // about z: (x, y)
        scatter(l, work_points + first);
        if (!project_lanes(p, l, 0xFF, s.screen_x + first, s.screen_y + first)) pc_divide_error();
    }
    if (first < count) {  // the last points, padded to a group of eight
        const int n = count - first;
        FigurePoint in[8] = {};
        std::memcpy(in, s.points + first, size_t(n) * sizeof(FigurePoint));
        Lanes l = gather(in);
        turn(tx, l.y, l.z);
        turn(ty, l.z, l.x);
        turn(tz, l.x, l.y);
        FigurePoint out[8];
        int16_t sx[8], sy[8];
        scatter(l, out);
        std::memcpy(work_points + first, out, size_t(n) * sizeof(FigurePoint));
        if (!project_lanes(p, l, (1 << n) - 1, sx, sy)) pc_divide_error();
        std::memcpy(s.screen_x + first, sx, size_t(n) * sizeof(int16_t));
        std::memcpy(s.screen_y + first, sy, size_t(n) * sizeof(int16_t));
    }
}

#else

void transform_figure(int slot) { transform_figure_by_stages(slot); }

#endif

void transform_figure_by_stages(int slot) {
    const FigureSlot& s = figure_table.slots[slot];
    copy_to_work(slot);
    if (s.angle_x != 0) rotate_x(s.angle_x, s.point_count);  // angle 0 is the identity
    if (s.angle_y != 0) rotate_y(s.angle_y, s.point_count);
    if (s.angle_z != 0) rotate_z(s.angle_z, s.point_count);
    project_figure(slot);  // clears dirty
}
