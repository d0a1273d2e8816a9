// Perspective projection: the projected edge cases, the exact 48-bit
// product, truncating division, 16-bit results, the cleared dirty flag, the
// divide error, which ends the program (checked in a child process). (The
// fused transform is held against this loop in transform_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figure/figure_table.h"
#include "figure/projection.h"
#include "support/divide_rule.h"
#include "support/figure_slots.h"
#include "support/test_random.h"
#include "support/test_support.h"

namespace {

struct ScreenPoint {
    int16_t x;
    int16_t y;
};

// Fills slot `slot` with `points` and puts them into work_points too, as
// the renderer leaves them after the rotations.
void set_up_slot(int slot, const std::vector<FigurePoint>& points) {
    fill_slot(slot, points);
    std::copy(points.begin(), points.end(), work_points);
}

class Projection : public ::testing::Test {
protected:
    void SetUp() override {
        figure_table_reset();
        prepare_projection();
    }
    void TearDown() override { figure_table_reset(); }

    // Projects one point through slot 0 and returns where it lands.
    static ScreenPoint project_one(int16_t x, int16_t y, int16_t z) {
        figure_table_reset();
        set_up_slot(0, {{x, y, z, 1}});
        project_figure(0);
        const FigureSlot& s = figure_table.slots[0];
        return {s.screen_x[0], s.screen_y[0]};
    }
};

struct ProjectionCase {
    const char* name;
    int32_t numerator;  // projection_numerator in force
    FigurePoint in;
    ScreenPoint out;
};

constexpr int32_t STANDARD = -368640;  // -360 << 10

// A point (0, 1024, z) lands at y = 175 - d, so those rows read the factor d.
const ProjectionCase PROJECTION_CASES[] = {
    {"z = 0 is scale 1", STANDARD, {100, 50, 0, 1}, {449, 125}},
    {"floor of -129.004 is -130", STANDARD, {-100, 0, 0, 1}, {190, 175}},
    {"nearer point, d = 1536", STANDARD, {100, 50, 120, 1}, {513, 100}},
    {"z = 348, divisor -12, d = 30720", STANDARD, {0, 1024, 348, 1}, {320, -30545}},
    // 1000 * 1321 * 30720 needs 36 bits; >> 20 gives 38701, which keeps its
    // low 16 bits (-26835) before the 16-bit add to 320.
    {"48-bit product, 16-bit result", STANDARD, {1000, 0, 348, 1}, {-26515, 175}},
    {"largest coordinates at z = 348", STANDARD, {32767, 32767, 348, 1}, {23257, 205}},
    {"z = 372, divisor 12, d = -30720", STANDARD, {0, 1024, 372, 1}, {320, 30895}},
    // -368640 / 13 = -28356.9, truncated toward zero to -28356.
    {"division truncates toward zero", STANDARD, {0, 1024, 373, 1}, {320, 28531}},
    // Behind the eye the factor is negative: (100, 50, 720) has d = -1024 and
    // lands where (-100, -50, 0) does, mirrored through the centre.
    {"behind the eye", STANDARD, {100, 50, 720, 1}, {190, 225}},
    {"its mirror in front", STANDARD, {-100, -50, 0, 1}, {190, 225}},
    // The divisor is a 16-bit sum: -32768 - 360 wraps to 32408, d = -11.
    {"divisor wraps in 16 bits", STANDARD, {0, 1024, -32768, 1}, {320, 186}},
    // Quotients at the edges of 16 bits still project.
    {"quotient 32767", -393204, {0, 1024, 348, 1}, {320, -32592}},
    {"quotient -32768", -393216, {0, 1024, 372, 1}, {320, -32593}},
};

TEST_F(Projection, TableOfCases) {
    for (const ProjectionCase& c : PROJECTION_CASES) {
        SCOPED_TRACE(c.name);
        projection_numerator = c.numerator;
        const ScreenPoint p = project_one(c.in.x, c.in.y, c.in.z);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

TEST_F(Projection, WholeFigureIntoItsOwnSlotAndDirtyCleared) {
    std::vector<FigurePoint> points;
    for (const ProjectionCase& c : PROJECTION_CASES) {
        if (c.numerator == STANDARD) points.push_back(c.in);
    }
    set_up_slot(0, {{0, 0, 0, 1}});
    set_up_slot(2, points);

    project_figure(2);
    const FigureSlot& s = figure_table.slots[2];
    EXPECT_EQ(s.dirty, 0);
    EXPECT_EQ(figure_table.slots[0].dirty, 1);
    size_t i = 0;
    for (const ProjectionCase& c : PROJECTION_CASES) {
        if (c.numerator != STANDARD) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.screen_x[i], c.out.x);
        EXPECT_EQ(s.screen_y[i], c.out.y);
        ++i;
    }
}

void write_at_exit() { std::fputs("cleaned up", stdout); }

// Projects `points` through slot 0 in a child process. The child leaves
// text in its stdout buffer and an exit handler behind, so that output
// shows whether the program was cleaned up on the way out; it ends with
// status 0 if project_figure returns. The record after the last one would
// fault if it were read.
RunResult project_in_child(int32_t numerator, const std::vector<FigurePoint>& points) {
    return run_in_child([&] {
        figure_table_reset();
        set_up_slot(0, points);
        work_points[points.size()] = {0, 0, 360, 1};  // would fault if read past point_count
        projection_numerator = numerator;
        std::atexit(write_at_exit);
        std::fputs("buffered", stdout);  // stdout is a pipe: held in the buffer
        project_figure(0);
        std::_Exit(0);
    });
}

struct FaultCase {
    const char* name;
    int32_t numerator;
    std::vector<FigurePoint> points;
};

TEST(ProjectionDivideError, EndsTheProgramAtOnce) {
    const FaultCase cases[] = {
        {"z = 349, divisor -11", STANDARD, {{0, 0, 349, 1}}},
        {"z = 360, divisor 0", STANDARD, {{0, 0, 360, 1}}},
        {"z = 371, divisor 11", STANDARD, {{0, 0, 371, 1}}},
        {"fault after good points", STANDARD, {{100, 50, 0, 1}, {0, 0, 348, 1}, {5, 5, 355, 1}, {0, 0, 0, 1}}},
        {"quotient 32768", -393216, {{0, 0, 348, 1}}},
        {"quotient -32769", -393228, {{0, 0, 372, 1}}},
        {"zero divisor, zero numerator", 0, {{0, 0, 360, 1}}},
        // Would overflow a 32-bit division on the host; still the trap.
        {"INT32_MIN / -1", INT32_MIN, {{0, 0, 359, 1}}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = project_in_child(c.numerator, c.points);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "Divide error\r\n");
        EXPECT_EQ(r.out, "");  // neither the buffer flushed nor exit handlers run
    }
}

TEST(ProjectionDivideError, EdgesOfTheSafeRangeReturn) {
    const FaultCase cases[] = {
        {"z = 348 and z = 372", STANDARD, {{0, 0, 348, 1}, {0, 0, 372, 1}}},
        {"far points either side", STANDARD, {{0, 0, -32768, 1}, {0, 0, 32767, 1}, {0, 0, 720, 1}}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = project_in_child(c.numerator, c.points);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

// Every point is checked on its own: a fault at any of nine places ends
// the program, and the points at the edges of the band at every place do
// not.
TEST(ProjectionDivideError, EveryPointIsChecked) {
    struct Edge {
        int32_t numerator;
        int16_t z;
        bool fault;
    };
    const Edge edges[] = {
        {STANDARD, 349, true},  {STANDARD, 371, true}, {STANDARD, 360, true},  {-393216, 348, true},
        {-393228, 372, true},   {0, 360, true},         {STANDARD, 348, false}, {STANDARD, 372, false},
        {-393204, 348, false},  {-393216, 372, false},  {0, 359, false},
    };
    for (const Edge& e : edges) {
        for (int place = 0; place < 9; ++place) {
            SCOPED_TRACE(testing::Message() << "numerator " << e.numerator << ", z " << e.z << " at point " << place);
            std::vector<FigurePoint> points(9, FigurePoint{10, 20, 0, 1});  // z = 0 is safe for each numerator
            points[size_t(place)].z = e.z;
            const RunResult r = project_in_child(e.numerator, points);
            EXPECT_EQ(r.status, e.fault ? 3 : 0);
            EXPECT_EQ(r.err, e.fault ? "Divide error\r\n" : "");
        }
    }
}

}  // namespace
