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
// This is the plain per-point loop the program's fused transform
// (figure/transform.cpp) must match bit for bit: the tests and kvirl-bench
// compare the transform with it, and the transform calls it itself on targets
// without SSE2.
#include "figure/projection.h"

#include "figure/figure_table.h"
#include "pc/cpu.h"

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

void project_points(const FigurePoint* points, int count, int32_t numerator, int16_t* screen_x, int16_t* screen_y) {
    for (int i = 0; i < count; ++i) {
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

}  // namespace

void prepare_projection() {
    projection_numerator = static_cast<int32_t>(VIEW_DISTANCE) * 1024;  // VIEW_DISTANCE << 10 = -368640
}

void project_figure(int slot) {
    FigureSlot& s = figure_table.slots[slot];
    s.dirty = 0;
    project_points(work_points, s.point_count, projection_numerator, s.screen_x, s.screen_y);
}
