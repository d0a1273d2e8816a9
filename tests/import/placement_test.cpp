// Placing and quantising: the farthest vertex at the radius, no integer
// point beyond it, coinciding points merged, and the radius bound checked
// against the viewer's own rotations over every pair of angles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "figure/figure_table.h"
#include "figure/rotate.h"
#include "tools/import/placement.h"

namespace {

long norm2(const int16_t q[3]) { return long(q[0]) * q[0] + long(q[1]) * q[1] + long(q[2]) * q[2]; }

TEST(Placement, CentresOnTheBoxAndPutsTheFarthestVertexAtTheRadius) {
    Model m;
    m.positions = {10, 0, 0, 14, 0, 0, 10, 2, 0, 10, 0, 6};  // box x 10..14, y 0..2, z 0..6
    m.points = {0, 1, 2, 3};
    Placement p;
    std::string error;
    ASSERT_TRUE(place_model(m, 100, "m", p, error)) << error;
    EXPECT_DOUBLE_EQ(p.centre[0], 12);
    EXPECT_DOUBLE_EQ(p.centre[1], 1);
    EXPECT_DOUBLE_EQ(p.centre[2], 3);
    double farthest = std::sqrt(2.0 * 2 + 1 * 1 + 3 * 3);  // the corners (10, 0, 0) and (10, 0, 6)
    EXPECT_DOUBLE_EQ(p.scale, 100 / farthest);
    Grid g;
    quantise_model(m, p, g);
    ASSERT_EQ(g.size(), 4u);
    for (size_t i = 0; i < g.size(); ++i) EXPECT_LE(norm2(&g.coords[3 * i]), 100 * 100);
}

TEST(Placement, AModelOfOnePlaceHasNoSize) {
    Model m;
    m.positions = {5, 5, 5};
    m.points = {0, 0};
    Placement p;
    std::string error;
    EXPECT_FALSE(place_model(m, 190, "one.obj", p, error));
    EXPECT_EQ(error, "one.obj: the model is a single point, which has no size to scale");
}

TEST(Placement, QuantisedPointsStayWithinTheRadiusAndNearTheirPlace) {
    std::mt19937 random(7);
    std::normal_distribution<double> gauss;
    for (int radius : {1, 2, 3, 190, 347, 348}) {
        for (int i = 0; i < 20000; ++i) {
            double p[3] = {gauss(random), gauss(random), gauss(random)};
            double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            double at = i % 2 ? radius : radius * std::sqrt(double(i % 1000) / 1000);  // on the sphere, or inside
            for (double& c : p) c *= at / length;
            int16_t q[3];
            quantise_point(p, radius, q);
            ASSERT_LE(norm2(q), long(radius) * radius) << radius;
            for (int k = 0; k < 3; ++k) ASSERT_LE(std::fabs(q[k] - p[k]), 1.0) << radius;
        }
    }
    // Exactly on an axis and on a lattice point of the sphere: unchanged.
    const double on_axis[3] = {0, -348, 0}, lattice[3] = {120, 0, -160};
    int16_t q[3];
    quantise_point(on_axis, 348, q);
    EXPECT_EQ(q[1], -348);
    quantise_point(lattice, 200, q);
    EXPECT_EQ(q[0], 120);
    EXPECT_EQ(q[2], -160);
    // A cube's corners on the sphere, in all eight directions: the nearest
    // (58, 58, 58) lies outside 100, so each gives up one coordinate, and
    // all the same one.
    const double c = 100 / std::sqrt(3.0);
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {corner & 1 ? c : -c, corner & 2 ? c : -c, corner & 4 ? c : -c};
        quantise_point(p, 100, q);
        EXPECT_EQ(std::abs(q[0]), 58) << corner;
        EXPECT_EQ(std::abs(q[1]), 58) << corner;
        EXPECT_EQ(std::abs(q[2]), 57) << corner;
    }
}

TEST(Placement, VerticesOnOneIntegerPointBecomeOneGridPoint) {
    Model m;
    // The first two lie 0.001 apart on a model 200 wide: one integer point.
    m.positions = {-100, 0, 0, 100, 0, 0, 100.001f, 0, 0, 0, 50, 0};
    m.points = {0, 1, 2, 3};
    Placement p;
    std::string error;
    ASSERT_TRUE(place_model(m, 100, "m", p, error));
    Grid g;
    quantise_model(m, p, g);
    EXPECT_EQ(g.size(), 3u);
    EXPECT_EQ(g.vertex_point[1], g.vertex_point[2]);
    EXPECT_NE(g.vertex_point[0], g.vertex_point[1]);
    EXPECT_NE(g.vertex_point[3], g.vertex_point[1]);
}

// The viewer turns about x, then y (then z, which leaves z alone) and
// divides by z - 360; the division fails for z from 349 to 371. Points
// as the converter makes them at radius 348, in every direction, turned
// through every pair of whole-degree angles by the program's own
// rotations, never reach 349.
TEST(Placement, NoOrientationBringsAPointAtTheLargestRadiusIntoTheEyesBand) {
    std::vector<FigurePoint> points;
    const int n = 1024;
    for (int i = 0; i < n; ++i) {  // a spiral over the sphere
        double z = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1 - z * z), a = i * 2.399963229728653;
        double p[3] = {348 * r * std::cos(a), 348 * r * std::sin(a), 348 * z};
        int16_t q[3];
        quantise_point(p, 348, q);
        points.push_back({q[0], q[1], q[2], 0});
    }
    points[0] = {0, 0, -348, 0};  // turned half about x or y it faces the eye
    points[1] = {0, 348, 0, 0};
    points[2] = {348, 0, 0, 0};
    int16_t highest = -32768;
    for (int ax = 0; ax < 360; ++ax) {
        for (int ay = 0; ay < 360; ++ay) {
            std::copy(points.begin(), points.end(), work_points);
            rotate_x(int16_t(ax), int16_t(n));
            rotate_y(int16_t(ay), int16_t(n));
            for (int i = 0; i < n; ++i) highest = std::max(highest, work_points[i].z);
        }
    }
    EXPECT_LE(highest, 348);
    EXPECT_GE(highest, 345);  // the bound is nearly reached: the check can fail
}

}  // namespace
