// Axis rotations of the scratch points in Q14 fixed point.
//
// A figure's stored points are copied into work_points and turned there in
// place, one axis per call. Every new coordinate is two 16 x 16 -> 32-bit
// products added or subtracted in 32 bits, shifted right arithmetically by
// 14 (toward minus infinity) and cut to its low 16 bits, so a result beyond
// -32768..32767 wraps. Both new coordinates of a record come from its old
// values. The sine and cosine are looked up once per call; the loops use no
// division and no floating point.
#include "figure/rotate.h"

#include <cstring>

#include "figure/figure_table.h"
#include "figure/trig.h"

namespace {

// Low 16 bits of a Q14 sum after the arithmetic shift.
inline int16_t q14_to_coordinate(int32_t sum) {
    return static_cast<int16_t>(sum >> 14);  // floor(sum / 16384) mod 2^16
}

}  // namespace

void copy_to_work(int slot) {
    const FigureSlot& s = figure_table.slots[slot];
    std::memcpy(work_points, s.points, static_cast<size_t>(s.point_count) * sizeof(FigurePoint));
}

void rotate_x(int16_t angle, int16_t count) {
    const int32_t S = sin_q14[angle];
    const int32_t C = cos_q14[angle];
    for (int i = 0; i < count; ++i) {
        FigurePoint& p = work_points[i];
        const int32_t y = p.y;
        const int32_t z = p.z;
        p.y = q14_to_coordinate(y * C - z * S);  // y' = y cos - z sin
        p.z = q14_to_coordinate(y * S + z * C);  // z' = y sin + z cos
    }
}

void rotate_y(int16_t angle, int16_t count) {
    const int32_t S = sin_q14[angle];
    const int32_t C = cos_q14[angle];
    for (int i = 0; i < count; ++i) {
        FigurePoint& p = work_points[i];
        const int32_t x = p.x;
        const int32_t z = p.z;
        p.z = q14_to_coordinate(z * C - x * S);  // z' = z cos - x sin
        p.x = q14_to_coordinate(x * C + z * S);  // x' = x cos + z sin
    }
}

void rotate_z(int16_t angle, int16_t count) {
    const int32_t S = sin_q14[angle];
    const int32_t C = cos_q14[angle];
    for (int i = 0; i < count; ++i) {
        FigurePoint& p = work_points[i];
        const int32_t x = p.x;
        const int32_t y = p.y;
        p.x = q14_to_coordinate(x * C - y * S);  // x' = x cos - y sin
        p.y = q14_to_coordinate(x * S + y * C);  // y' = x sin + y cos
    }
}
