// Perspective projection of the scratch points onto the mode 10h screen.
//
// The eye sits on the z axis at z = 360 looking toward minus z; the plane
// z = 0 is drawn at scale 1 vertically. Per point one signed 32 / 16-bit
// division gives the factor d = projection_numerator / (z - 360) with 10
// fraction bits (1024 at z = 0), truncated toward zero. Then
//   screen x = CENTER_X + ((x * X_SCALE * d) >> 20)   exact 48-bit product
//   screen y = CENTER_Y - ((y * d) >> 10)             32-bit product
// each shift arithmetic and each result cut to 16 bits.
//
// The 16-bit divide instruction faults when the divisor is 0 or the
// quotient does not fit in 16 bits, which for the usual numerator means a
// rotated z in 349..371. The division here is checked explicitly and takes
// the processor's divide-error trap in that case: the program ends at once.
//
// With SSE2 four points are projected at once, exactly:
// - The division is done in double precision. Numerator (|n| < 2^31) and
//   divisor (|v| <= 2^15) are exact doubles; a quotient that is not whole
//   lies at least 1/2^15 from every integer while its rounding error is
//   below 2^-22, so truncating the rounded quotient gives the truncated
//   integer quotient, and comparing it with 32768 and -32769 tells exactly
//   whether it fits in 16 bits. A zero divisor is tested on its own.
// - x * d and y * d are exact 32-bit products (PMADDWD of 16-bit values,
//   |d| <= 2^15 once it has fitted). x * d * 1321 / 2^20 is exact in double
//   (42 significant bits); its floor is the truncation of the value plus
//   2^22, minus 2^22, which moves every value to the positive side first.
// - y * d >> 10 is an arithmetic shift of the exact product.
// Every result keeps its low 16 bits, and the 16-bit additions wrap as
// the scalar code's do. A group with a faulting point takes the trap; the
// points before it in the group are not stored, which nothing can see,
// since the program ends there. Points that do not fill a group of four,
// and everything on targets without SSE2, take the scalar loop.
#include "figure/projection.h"

#include "figure/figure_table.h"
#include "pc/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int32_t projection_numerator;

namespace {

// The signed 32 / 16-bit division of the 16-bit divide instruction:
// quotient truncated toward zero, the trap when it would fault.
inline int16_t divide_32_by_16(int32_t numerator, int16_t divisor) {
    if (divisor == 0) pc_divide_error();
    // Only -1 can push a 32-bit quotient past 32 bits (INT32_MIN / -1).
    const int64_t quotient = divisor == -1 ? -static_cast<int64_t>(numerator) : numerator / divisor;
    if (quotient < INT16_MIN || quotient > INT16_MAX) pc_divide_error();
    return static_cast<int16_t>(quotient);
}

void project_scalar(const FigurePoint* points, int first, int count, int32_t numerator, int16_t* screen_x,
                    int16_t* screen_y) {
    for (int i = first; i < count; ++i) {
        const FigurePoint& p = points[i];
        const int16_t divisor = static_cast<int16_t>(p.z + VIEW_DISTANCE);  // z - 360 in 16 bits
        const int32_t d = divide_32_by_16(numerator, divisor);              // Q10 perspective factor
        const int32_t scaled_x = static_cast<int32_t>(p.x) * X_SCALE;      // fits: |x| * 1321 < 2^26
        const int16_t offset_x = static_cast<int16_t>((static_cast<int64_t>(scaled_x) * d) >> 20);
        const int16_t offset_y = static_cast<int16_t>((static_cast<int32_t>(p.y) * d) >> 10);
        screen_x[i] = static_cast<int16_t>(CENTER_X + offset_x);  // 16-bit add
        screen_y[i] = static_cast<int16_t>(CENTER_Y - offset_y);  // 16-bit subtract
    }
}

#if defined(__SSE2__)

// Lanes 0 and 1 of the two doubles' truncations, as four 32-bit lanes of
// which the low two hold the results.
inline __m128i truncate_pair(__m128d v) { return _mm_cvttpd_epi32(v); }

// Four 32-bit lanes to doubles, low pair and high pair.
inline __m128d low_pair(__m128i v) { return _mm_cvtepi32_pd(v); }
inline __m128d high_pair(__m128i v) { return _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))); }

// The low halves of two truncation results joined into four lanes.
inline __m128i join(__m128i lo, __m128i hi) { return _mm_unpacklo_epi64(lo, hi); }

// Four 32-bit lanes cut to their low 16 bits, in the low four words.
inline __m128i low_words(__m128i v) {
    v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);  // sign-extended low 16 bits: the pack keeps them
    return _mm_packs_epi32(v, v);
}

// Projects points[first .. first + 4 * groups - 1]; false when one of them
// makes the division fault (nothing of that group is stored then).
bool project_groups(const FigurePoint* points, int groups, int32_t numerator, int16_t* screen_x,
                    int16_t* screen_y) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i view = _mm_set1_epi16(VIEW_DISTANCE);
    const __m128d n = _mm_set1_pd(double(numerator));
    const __m128d too_big = _mm_set1_pd(32768.0);
    const __m128d too_small = _mm_set1_pd(-32769.0);
    const __m128d x_scale = _mm_set1_pd(double(X_SCALE) / double(1 << 20));  // 1321 / 2^20, exact
    const __m128d bias = _mm_set1_pd(4194304.0);                            // 2^22
    const __m128i unbias = _mm_set1_epi32(4194304);
    const __m128i centre_x = _mm_set1_epi16(CENTER_X);
    const __m128i centre_y = _mm_set1_epi16(CENTER_Y);
    for (int g = 0; g < groups; ++g) {
        const __m128i* in = reinterpret_cast<const __m128i*>(points + 4 * g);
        const __m128i p01 = _mm_loadu_si128(in);      // x0 y0 z0 w0 x1 y1 z1 w1
        const __m128i p23 = _mm_loadu_si128(in + 1);  // x2 y2 z2 w2 x3 y3 z3 w3
        const __m128i a = _mm_unpacklo_epi16(p01, p23);  // x0 x2 y0 y2 z0 z2 w0 w2
        const __m128i b = _mm_unpackhi_epi16(p01, p23);  // x1 x3 y1 y3 z1 z3 w1 w3
        const __m128i xy = _mm_unpacklo_epi16(a, b);     // x0 x1 x2 x3 y0 y1 y2 y3
        const __m128i zw = _mm_unpackhi_epi16(a, b);     // z0 z1 z2 z3 ...

        // Divisor: z - 360 as a 16-bit sum, then widened.
        const __m128i divisor16 = _mm_add_epi16(zw, view);
        const __m128i divisor = _mm_srai_epi32(_mm_unpacklo_epi16(divisor16, divisor16), 16);
        const __m128d q_lo = _mm_div_pd(n, low_pair(divisor));
        const __m128d q_hi = _mm_div_pd(n, high_pair(divisor));
        const __m128d out_of_range =
            _mm_or_pd(_mm_or_pd(_mm_cmpge_pd(q_lo, too_big), _mm_cmple_pd(q_lo, too_small)),
                      _mm_or_pd(_mm_cmpge_pd(q_hi, too_big), _mm_cmple_pd(q_hi, too_small)));
        const __m128i zero_divisor = _mm_cmpeq_epi32(divisor, zero);
        if ((_mm_movemask_pd(out_of_range) | _mm_movemask_epi8(zero_divisor)) != 0) return false;
        const __m128i d = join(truncate_pair(q_lo), truncate_pair(q_hi));  // four factors, each fits in 16 bits

        // x * d and y * d: 16 x 16-bit products against a zero partner.
        const __m128i d16 = _mm_packs_epi32(d, d);
        const __m128i d_pairs = _mm_unpacklo_epi16(d16, zero);
        const __m128i xd = _mm_madd_epi16(_mm_unpacklo_epi16(xy, zero), d_pairs);
        const __m128i yd = _mm_madd_epi16(_mm_unpackhi_epi16(xy, zero), d_pairs);

        // floor(x * d * 1321 / 2^20), exact.
        const __m128i fx_lo = truncate_pair(_mm_add_pd(_mm_mul_pd(low_pair(xd), x_scale), bias));
        const __m128i fx_hi = truncate_pair(_mm_add_pd(_mm_mul_pd(high_pair(xd), x_scale), bias));
        const __m128i offset_x = _mm_sub_epi32(join(fx_lo, fx_hi), unbias);
        const __m128i offset_y = _mm_srai_epi32(yd, 10);

        _mm_storel_epi64(reinterpret_cast<__m128i*>(screen_x + 4 * g), _mm_add_epi16(centre_x, low_words(offset_x)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(screen_y + 4 * g), _mm_sub_epi16(centre_y, low_words(offset_y)));
    }
    return true;
}

#endif

}  // namespace

void prepare_projection() {
    projection_numerator = static_cast<int32_t>(VIEW_DISTANCE) * 1024;  // VIEW_DISTANCE << 10 = -368640
}

void project_figure(int slot) {
    FigureSlot& s = figure_table.slots[slot];
    s.dirty = 0;
    const int count = s.point_count;
    int done = 0;
#if defined(__SSE2__)
    const int groups = count / 4;
    if (!project_groups(work_points, groups, projection_numerator, s.screen_x, s.screen_y)) pc_divide_error();
    done = groups * 4;
#endif
    project_scalar(work_points, done, count, projection_numerator, s.screen_x, s.screen_y);
}

void project_figure_scalar(int slot) {
    FigureSlot& s = figure_table.slots[slot];
    s.dirty = 0;
    project_scalar(work_points, 0, s.point_count, projection_numerator, s.screen_x, s.screen_y);
}
