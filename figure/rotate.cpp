// Axis rotations of the scratch points in Q14 fixed point.
//
// A figure's stored points are copied into work_points and turned there in
// place, one axis per call. Every new coordinate is two 16 x 16 -> 32-bit
// products added or subtracted in 32 bits, shifted right arithmetically by
// 14 (toward minus infinity) and cut to its low 16 bits, so a result beyond
// -32768..32767 wraps. Both new coordinates of a record come from its old
// values. The sine and cosine are looked up once per call; the loops use no
// division and no floating point.
//
// Each rotation turns one pair of coordinates (a, b) into
//   a' = (a * C - b * S) >> 14,   b' = (a * S + b * C) >> 14
// with (a, b) = (y, z) about x, (z, x) about y and (x, y) about z.
//
// With SSE2 four records are turned at once: the pair of each record is
// brought into one 32-bit lane (a in the low word) and PMADDWD forms
// a * C + b * (-S) and a * S + b * C exactly as the scalar code does, one
// 32-bit sum of two 32-bit products per lane. |S|, |C| <= 16384, so -S fits
// in 16 bits and no sum can overflow. The shift and the cut to 16 bits
// follow, and the words go back where they came from. The scalar loop does
// the records that do not fill a group of four, and everything on targets
// without SSE2.
#include "figure/rotate.h"

#include <cstring>

#include "figure/figure_table.h"
#include "figure/trig.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Low 16 bits of a Q14 sum after the arithmetic shift.
inline int16_t q14_to_coordinate(int32_t sum) {
    return static_cast<int16_t>(sum >> 14);  // floor(sum / 16384) mod 2^16
}

// The coordinates a rotation turns, as fields of a record: A is the first
// new coordinate's, B the second's.
enum Field : int { FIELD_X = 0, FIELD_Y = 1, FIELD_Z = 2 };

inline int16_t& field(FigurePoint& p, int f) { return f == FIELD_X ? p.x : (f == FIELD_Y ? p.y : p.z); }

template <int A, int B>
void turn_scalar(FigurePoint* points, int first, int count, int32_t S, int32_t C) {
    for (int i = first; i < count; ++i) {
        FigurePoint& p = points[i];
        const int32_t a = field(p, A);
        const int32_t b = field(p, B);
        field(p, A) = q14_to_coordinate(a * C - b * S);
        field(p, B) = q14_to_coordinate(a * S + b * C);
    }
}

#if defined(__SSE2__)

// Word order of one record (x, y, z, pen) after the shuffle: (a, b, c, pen)
// with c the coordinate left alone. PSHUFLW and PSHUFHW move the words of
// the two records in one 128-bit register alike.
constexpr int shuffle_to_pair(int a, int b) { return a | b << 2 | (3 - a - b) << 4 | 3 << 6; }

// The inverse: field f comes back from the word it was moved to.
constexpr int shuffle_back(int a, int b) {
    int pos[4] = {0, 0, 0, 3};
    pos[a] = 0;
    pos[b] = 1;
    pos[3 - a - b] = 2;
    return pos[0] | pos[1] << 2 | pos[2] << 4 | pos[3] << 6;
}

// Two records turned: (a', b') from the two sums, (c, pen) as they were.
template <int A, int B>
inline __m128i turn_two(__m128i v, __m128i to_a, __m128i to_b) {
    constexpr int TO = shuffle_to_pair(A, B);
    constexpr int BACK = shuffle_back(A, B);
    const __m128i t = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, TO), TO);  // (a, b, c, pen) per record
    const __m128i a = _mm_srai_epi32(_mm_madd_epi16(t, to_a), 14);        // lane 0: a'; lane 1: 0
    const __m128i b = _mm_srai_epi32(_mm_madd_epi16(t, to_b), 14);        // lane 0: b'; lane 1: 0
    const __m128i low_words = _mm_set_epi32(0, 0xFFFF, 0, 0xFFFF);
    const __m128i kept = _mm_set_epi32(-1, 0, -1, 0);                      // c and pen
    __m128i r = _mm_or_si128(_mm_and_si128(a, low_words), _mm_slli_epi32(b, 16));  // (a', b')
    r = _mm_or_si128(r, _mm_and_si128(kept, t));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, BACK), BACK);
}

template <int A, int B>
void turn(int16_t angle, int16_t count) {
    const int32_t S = sin_q14[angle];
    const int32_t C = cos_q14[angle];
    // Per record: (C, -S) and (S, C) against (a, b); zero against (c, pen).
    const int16_t s = int16_t(S), c = int16_t(C), ns = int16_t(-S);
    const __m128i to_a = _mm_setr_epi16(c, ns, 0, 0, c, ns, 0, 0);
    const __m128i to_b = _mm_setr_epi16(s, c, 0, 0, s, c, 0, 0);
    __m128i* p = reinterpret_cast<__m128i*>(work_points);
    const int groups = count / 4;
    for (int g = 0; g < groups; ++g, p += 2) {
        const __m128i v0 = _mm_loadu_si128(p);
        const __m128i v1 = _mm_loadu_si128(p + 1);
        _mm_storeu_si128(p, turn_two<A, B>(v0, to_a, to_b));
        _mm_storeu_si128(p + 1, turn_two<A, B>(v1, to_a, to_b));
    }
    turn_scalar<A, B>(work_points, groups * 4, count, S, C);
}

#else

template <int A, int B>
void turn(int16_t angle, int16_t count) {
    turn_scalar<A, B>(work_points, 0, count, sin_q14[angle], cos_q14[angle]);
}

#endif

}  // namespace

void copy_to_work(int slot) {
    const FigureSlot& s = figure_table.slots[slot];
    std::memcpy(work_points, s.points, static_cast<size_t>(s.point_count) * sizeof(FigurePoint));
}

// y' = y cos - z sin, z' = y sin + z cos
void rotate_x(int16_t angle, int16_t count) { turn<FIELD_Y, FIELD_Z>(angle, count); }
// z' = z cos - x sin, x' = z sin + x cos
void rotate_y(int16_t angle, int16_t count) { turn<FIELD_Z, FIELD_X>(angle, count); }
// x' = x cos - y sin, y' = x sin + y cos
void rotate_z(int16_t angle, int16_t count) { turn<FIELD_X, FIELD_Y>(angle, count); }

void rotate_x_scalar(int16_t angle, int16_t count) {
    turn_scalar<FIELD_Y, FIELD_Z>(work_points, 0, count, sin_q14[angle], cos_q14[angle]);
}
void rotate_y_scalar(int16_t angle, int16_t count) {
    turn_scalar<FIELD_Z, FIELD_X>(work_points, 0, count, sin_q14[angle], cos_q14[angle]);
}
void rotate_z_scalar(int16_t angle, int16_t count) {
    turn_scalar<FIELD_X, FIELD_Y>(work_points, 0, count, sin_q14[angle], cos_q14[angle]);
}
