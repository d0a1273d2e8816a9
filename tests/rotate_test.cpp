// Axis rotations of work_points: quarter turns about each axis, angle 0,
// rounding toward minus infinity, the sum formed before the shift, wrap-around
// of results beyond 16 bits, and copying a slot into the scratch array.
// (The fused transform is held against these loops in transform_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "figure/figure_table.h"
#include "figure/rotate.h"
#include "support/figure_slots.h"

namespace {

enum class Axis { X, Y, Z };

struct RotationCase {
    const char* name;
    Axis axis;
    int16_t angle;
    FigurePoint in;
    FigurePoint out;  // pen must come through unchanged
};

const RotationCase ROTATION_CASES[] = {
    // Quarter turns: x toward y about z, y toward z about x, z toward x about y.
    // The second coordinate must come from the old values, not the new first one.
    {"z 90 of +x", Axis::Z, 90, {100, 0, 0, 1}, {0, 100, 0, 1}},
    {"z 90 of +y", Axis::Z, 90, {0, 100, 0, 2}, {-100, 0, 0, 2}},
    {"x 90 of +y", Axis::X, 90, {0, 100, 0, 3}, {0, 0, 100, 3}},
    {"x 90 of +z", Axis::X, 90, {0, 0, 100, 4}, {0, -100, 0, 4}},
    {"y 90 of +z", Axis::Y, 90, {0, 0, 100, 5}, {100, 0, 0, 5}},
    {"y 90 of +x", Axis::Y, 90, {100, 0, 0, 6}, {0, 0, -100, 6}},
    // The coordinate a rotation leaves out keeps its value, whatever it is.
    {"z 30 keeps z", Axis::Z, 30, {1000, 2000, 3000, -7}, {-135, 2231, 3000, -7}},
    {"x 30 keeps x", Axis::X, 30, {1000, 2000, 3000, -8}, {1000, 231, 3597, -8}},
    {"y 30 keeps y", Axis::Y, 30, {1000, 2000, 3000, -9}, {2365, 2000, 2097, -9}},
    // Angle 0 (C = 16384, S = 0) leaves even the extremes alone.
    {"z 0", Axis::Z, 0, {-32768, 32767, -1, 0}, {-32768, 32767, -1, 0}},
    {"x 0", Axis::X, 0, {-1, -32768, 32767, 0}, {-1, -32768, 32767, 0}},
    {"y 0", Axis::Y, 0, {32767, -1, -32768, 0}, {32767, -1, -32768, 0}},
    // The shift rounds toward minus infinity: (16381, 285) >> 14 and (-16381, -285) >> 14.
    {"z 1 of +1", Axis::Z, 1, {1, 0, 0, 0}, {0, 0, 0, 0}},
    {"z 1 of -1", Axis::Z, 1, {-1, 0, 0, 0}, {-1, -1, 0, 0}},
    {"x 1 of -1", Axis::X, 1, {0, -1, 0, 0}, {0, -1, -1, 0}},
    {"y 1 of -1", Axis::Y, 1, {0, 0, -1, 0}, {-1, 0, -1, 0}},
    // The two products are summed in 32 bits before the one shift:
    // (16381 - 285) >> 14 = 0 and (285 + 16381) >> 14 = 1; shifting each
    // product first would give -1 and 0.
    {"z 1 sums before shifting", Axis::Z, 1, {1, 1, 0, 0}, {0, 1, 0, 0}},
    {"x 1 sums before shifting", Axis::X, 1, {0, 1, 1, 0}, {0, 0, 1, 0}},
    {"y 1 sums before shifting", Axis::Y, 1, {1, 0, 1, 0}, {1, 0, 0, 0}},
    // Results beyond 16 bits keep their low 16 bits:
    // 2 * 32767 * 11585 >> 14 = 46338, which wraps to -19198.
    {"z 45 wraps", Axis::Z, 45, {32767, 32767, 0, 0}, {0, -19198, 0, 0}},
    {"x 45 wraps", Axis::X, 45, {0, 32767, 32767, 0}, {0, 0, -19198, 0}},
    {"y 45 wraps", Axis::Y, 45, {32767, 0, 32767, 0}, {-19198, 0, 0, 0}},
    // -32768 turned by 180 degrees is +32768, which wraps back to -32768.
    {"z 180 of -32768", Axis::Z, 180, {-32768, 0, 0, 0}, {-32768, 0, 0, 0}},
    {"z 90 of -32768", Axis::Z, 90, {-32768, 0, 0, 0}, {0, -32768, 0, 0}},
};

void rotate(Axis axis, int16_t angle, int16_t count) {
    switch (axis) {
        case Axis::X: rotate_x(angle, count); break;
        case Axis::Y: rotate_y(angle, count); break;
        case Axis::Z: rotate_z(angle, count); break;
    }
}

class Rotate : public ::testing::Test {
protected:
    void SetUp() override { figure_table_reset(); }
    void TearDown() override { figure_table_reset(); }
};

void expect_point(const FigurePoint& actual, const FigurePoint& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
    EXPECT_EQ(actual.pen, expected.pen);
}

TEST_F(Rotate, TableOfCases) {
    for (const RotationCase& c : ROTATION_CASES) {
        SCOPED_TRACE(c.name);
        work_points[0] = c.in;
        rotate(c.axis, c.angle, 1);
        expect_point(work_points[0], c.out);
    }
}

TEST_F(Rotate, TurnsEveryRecordUpToCountAndNoFurther) {
    // All cases at once, in one call per axis and angle group: each record
    // is turned on its own, and the record after the last is not touched.
    for (Axis axis : {Axis::X, Axis::Y, Axis::Z}) {
        for (int16_t angle : {int16_t{1}, int16_t{30}, int16_t{45}, int16_t{90}}) {
            int16_t count = 0;
            for (const RotationCase& c : ROTATION_CASES) {
                if (c.axis == axis && c.angle == angle) work_points[count++] = c.in;
            }
            if (count == 0) continue;
            const FigurePoint sentinel = {1234, -4321, 999, 77};
            work_points[count] = sentinel;
            rotate(axis, angle, count);
            int16_t i = 0;
            for (const RotationCase& c : ROTATION_CASES) {
                if (c.axis != axis || c.angle != angle) continue;
                SCOPED_TRACE(c.name);
                expect_point(work_points[i++], c.out);
            }
            SCOPED_TRACE("sentinel after count");
            expect_point(work_points[count], sentinel);
        }
    }
}

TEST_F(Rotate, CopyToWorkCopiesTheSlotsRecordsOnly) {
    const FigurePoint stored[3] = {{1, 2, 3, 4}, {-32768, 32767, -1, -128}, {10, -20, 30, 127}};
    const FigureSlot& s = fill_slot(1, {stored[0], stored[1], stored[2]});
    const FigurePoint sentinel = {5, 6, 7, 8};
    work_points[3] = sentinel;

    copy_to_work(1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expect_point(work_points[i], stored[i]);
    }
    expect_point(work_points[3], sentinel);

    // The stored points are the source of every recomputation: turning the
    // copy leaves them as loaded, so copying again starts afresh.
    rotate_z(90, 3);
    copy_to_work(1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expect_point(s.points[i], stored[i]);
        expect_point(work_points[i], stored[i]);
    }
}

}  // namespace
