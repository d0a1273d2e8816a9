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
// These are the plain per-stage loops the program's fused transform
// (figure/transform.cpp) must match bit for bit: the tests and kvirl-bench
// compare the transform with them, and the transform calls them itself on targets
// without SSE2.
#include "figure/rotate.h"

#include <cstring>

#include "figure/figure_table.h"
#include "figure/trig.h"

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
void turn(int16_t angle, int16_t count) {
    const int32_t S = sin_q14[angle];
    const int32_t C = cos_q14[angle];
    for (int i = 0; i < count; ++i) {
        FigurePoint& p = work_points[i];
        const int32_t a = field(p, A);
        const int32_t b = field(p, B);
        field(p, A) = q14_to_coordinate(a * C - b * S);
        field(p, B) = q14_to_coordinate(a * S + b * C);
    }
}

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
