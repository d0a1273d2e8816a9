// A figure's recomputation in one pass (the program's fast path) against
// the per-stage reference (copy, rotate x, y, z, project): the same
// rotated records and screen coordinates, bit for bit, for random and
// extreme records at every angle and for numerators up to 2^26, and the
// divide error at every place of a group of points.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "figure/figure_table.h"
#include "figure/projection.h"
#include "figure/rotate.h"
#include "figure/transform.h"
#include "support/divide_rule.h"
#include "support/figure_slots.h"
#include "support/test_random.h"

namespace {

// A slot filled as the loader leaves it, turned to the given angles.
void fill_turned_slot(int slot, const std::vector<FigurePoint>& points, int16_t ax, int16_t ay, int16_t az) {
    FigureSlot& s = fill_slot(slot, points);
    s.angle_x = ax;
    s.angle_y = ay;
    s.angle_z = az;
}

// Random records with extremes mixed in, none of which faults once turned
// by the angles: a record whose turned z would fault becomes the origin,
// which turns to itself and is safe for the numerators used here.
std::vector<FigurePoint> safe_records(size_t n, int16_t ax, int16_t ay, int16_t az, int32_t numerator,
                                      TestRandom& seed) {
    const int16_t extremes[] = {-32768, -32767, -16384, -1, 0, 1, 349, 371, 16383, 32767};
    std::vector<FigurePoint> v(n);
    for (FigurePoint& p : v) {
        int16_t c[4];
        for (int16_t& k : c) {
            const uint64_t r = seed.next();
            k = (r & 7) == 0 ? extremes[(r >> 8) % 10] : ((r & 7) < 4 ? int16_t(int(r >> 16) % 400 - 200) : int16_t(r >> 16));
        }
        p = {c[0], c[1], c[2], c[3]};
    }
    std::memcpy(work_points, v.data(), n * sizeof(FigurePoint));
    if (ax != 0) rotate_x(ax, int16_t(n));
    if (ay != 0) rotate_y(ay, int16_t(n));
    if (az != 0) rotate_z(az, int16_t(n));
    for (size_t i = 0; i < n; ++i)
        if (projection_faults(numerator, work_points[i].z)) v[i] = {0, 0, 0, v[i].pen};
    return v;
}

class Transform : public ::testing::Test {
protected:
    void SetUp() override {
        figure_table_reset();
        prepare_projection();
    }
    void TearDown() override {
        figure_table_reset();
        prepare_projection();
    }
};

TEST_F(Transform, OnePassMatchesTheSeparateRoutines) {
    TestRandom seed{4242};
    const int counts[] = {MAX_POINTS, MAX_POINTS - 1, 1, 2, 3, 7, 8, 9, 15, 16, 17, 100};
    for (int run = 0; run < 360; ++run) {
        // Every angle about every axis, and angle 0 (the skipped rotation) often.
        const int16_t ax = int16_t(run % 5 == 0 ? 0 : run);
        const int16_t ay = int16_t(run % 7 == 0 ? 0 : (run * 7 + 11) % 360);
        const int16_t az = int16_t(run % 3 == 0 ? 0 : (run * 13 + 5) % 360);
        const int32_t numerator = run % 2 == 0 ? -368640 : int32_t(seed.next() % (1u << 24)) - (1 << 23);
        const int count = counts[run % 12];
        projection_numerator = numerator;
        std::vector<FigurePoint> points = safe_records(size_t(count), ax, ay, az, numerator, seed);
        figure_table_reset();
        fill_turned_slot(0, points, ax, ay, az);
        fill_turned_slot(1, points, ax, ay, az);

        transform_figure_by_stages(0);
        std::vector<FigurePoint> want(work_points, work_points + count);
        const FigurePoint sentinel = {1111, 2222, 3333, 44};
        work_points[count] = sentinel;
        transform_figure(1);

        const FigureSlot& a = figure_table.slots[0];
        const FigureSlot& b = figure_table.slots[1];
        EXPECT_EQ(b.dirty, 0);
        for (int i = 0; i < count; ++i) {
            const FigurePoint& w = want[size_t(i)];
            const FigurePoint& g = work_points[i];
            ASSERT_TRUE(w.x == g.x && w.y == g.y && w.z == g.z && w.pen == g.pen)
                << "run " << run << ": record " << i << " of " << count << " turned differently";
            ASSERT_EQ(b.screen_x[i], a.screen_x[i]) << "run " << run << ": x of point " << i;
            ASSERT_EQ(b.screen_y[i], a.screen_y[i]) << "run " << run << ": y of point " << i;
        }
        const FigurePoint& after = work_points[count];
        EXPECT_TRUE(after.x == sentinel.x && after.y == sentinel.y && after.z == sentinel.z && after.pen == sentinel.pen)
            << "run " << run << ": a record past the count was written";
    }
}

// Random points that do not fault unturned, with extremes and the edges
// of the fault band mixed in.
std::vector<FigurePoint> safe_points(int32_t numerator, size_t n, TestRandom& seed) {
    const int16_t extremes[] = {-32768, -32767, -1, 0, 1, 32767, 348, 372, 349, 371, 360, -360};
    std::vector<FigurePoint> v;
    while (v.size() < n) {
        int16_t c[3];
        for (int16_t& k : c) {
            uint64_t r = seed.next();
            k = (r & 3) == 0 ? extremes[(r >> 8) % 12] : int16_t(r >> 16);
        }
        if (projection_faults(numerator, c[2])) continue;
        v.push_back({c[0], c[1], c[2], 1});
    }
    return v;
}

// The projection part on its own (all angles 0): the same screen
// coordinates as project_figure for the program's numerator and for random
// ones up to 2^26 (which move the fault band and the size of the factors;
// beyond that nearly every divisor faults), with counts that leave every
// tail of a group of eight.
TEST_F(Transform, ProjectionMatchesAtEveryNumerator) {
    TestRandom seed{77};
    const int counts[] = {MAX_POINTS, MAX_POINTS - 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13};
    for (int run = 0; run < 96; ++run) {
        int32_t numerator = -368640;
        if (run % 3 == 1) numerator = static_cast<int32_t>(seed.next() % (1u << 27)) - (1 << 26);
        if (run % 3 == 2) numerator = static_cast<int32_t>(seed.next() % 800000) - 400000;
        const int count = counts[run % 12];
        std::vector<FigurePoint> points = safe_points(numerator, size_t(count), seed);
        figure_table_reset();
        fill_turned_slot(0, points, 0, 0, 0);
        fill_turned_slot(1, points, 0, 0, 0);
        projection_numerator = numerator;
        transform_figure_by_stages(0);
        transform_figure(1);
        const FigureSlot& want = figure_table.slots[0];
        const FigureSlot& got = figure_table.slots[1];
        EXPECT_EQ(got.dirty, 0);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(got.screen_x[i], want.screen_x[i]) << "run " << run << ", point " << i << " z " << points[size_t(i)].z;
            ASSERT_EQ(got.screen_y[i], want.screen_y[i]) << "run " << run << ", point " << i << " z " << points[size_t(i)].z;
        }
    }
}

// The lanes that pad a partial group are not the figure's: with a numerator
// for which z = 0 faults (20000000 / -360 does not fit in 16 bits), a
// figure far back (z = -20000) still projects, as the separate routines do.
TEST_F(Transform, PaddingLanesNeverFault) {
    projection_numerator = 20000000;
    for (int count : {1, 3, 5, 11, 13}) {
        SCOPED_TRACE(testing::Message() << count << " points");
        std::vector<FigurePoint> points;
        for (int i = 0; i < count; ++i) points.push_back({int16_t(100 * i), int16_t(-50 * i), -20000, 1});
        figure_table_reset();
        fill_turned_slot(0, points, 0, 0, 0);
        fill_turned_slot(1, points, 0, 0, 0);
        transform_figure_by_stages(0);
        transform_figure(1);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(figure_table.slots[1].screen_x[i], figure_table.slots[0].screen_x[i]);
            EXPECT_EQ(figure_table.slots[1].screen_y[i], figure_table.slots[0].screen_y[i]);
        }
    }
}

// The exit status and standard error of transform_figure run in a child.
struct Ended {
    int status = -1;
    std::string err;
};

Ended transform_in_child(const std::vector<FigurePoint>& points) {
    int err_pipe[2];
    Ended result;
    if (pipe(err_pipe) != 0) return result;
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        close(err_pipe[1]);
        figure_table_reset();
        prepare_projection();
        fill_turned_slot(0, points, 0, 0, 0);
        transform_figure(0);
        std::_Exit(0);
    }
    close(err_pipe[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, size_t(n));
    close(err_pipe[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// One point of a figure of 19 (two whole groups of eight and a partial
// one) at z = 349, 360 or 371 ends the program wherever it is; at 348 or
// 372 it does not.
TEST(TransformDivideError, EveryPlaceOfEveryGroup) {
    const struct {
        int16_t z;
        bool fault;
    } edges[] = {{349, true}, {360, true}, {371, true}, {348, false}, {372, false}};
    for (const auto& e : edges) {
        for (int place = 0; place < 19; ++place) {
            SCOPED_TRACE(testing::Message() << "z " << e.z << " at point " << place);
            std::vector<FigurePoint> points(19, FigurePoint{10, 20, 0, 1});
            points[size_t(place)].z = e.z;
            const Ended r = transform_in_child(points);
            EXPECT_EQ(r.status, e.fault ? 3 : 0);
            EXPECT_EQ(r.err, e.fault ? "Divide error\r\n" : "");
        }
    }
}

}  // namespace
