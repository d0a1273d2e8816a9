// Points: each grid point once, those the lines reach left out, and a
// cloud larger than the budget thinned evenly to fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "tools/import/points.h"

namespace {

// A cloud of n points (materials 0 and 1 in turn), placed at radius 190.
struct Cloud {
    Model model;
    Grid grid;
    // The fixed default seed gives the same cloud on every run.
    explicit Cloud(size_t n, unsigned seed = 3) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> u(-1, 1);
        for (size_t i = 0; i < n; ++i) {
            model.positions.insert(model.positions.end(), {u(random), u(random), u(random)});
            model.points.push_back(uint32_t(i));
            model.point_materials.push_back(uint32_t(i % 2));
        }
        model.material_colours = {10, 13};
        Placement p;
        std::string error;
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function, which a
        // constructor cannot do.
        EXPECT_TRUE(place_model(model, 190, "cloud", p, error));
        // Vertices that fall on one integer point merge here, so the tests compare with
        // grid.size() and not with n.
        quantise_model(model, p, grid);
    }
};

TEST(Points, EachGridPointOnceInItsMaterialsColour) {
    Cloud c(50);
    c.model.points.push_back(7);  // a point named twice
    c.model.point_materials.push_back(0);
    PointSet set;
    gather_points(c.model, c.grid, 0, false, {}, set);
    EXPECT_EQ(set.size(), c.grid.size());
    std::vector<StrokeRecord> out;
    // The budget is far above the 50 points, so nothing is thinned and the sizes must agree.
    plot_points(set, c.grid, 2100, out);
    ASSERT_EQ(out.size(), set.size());
    std::set<uint32_t> seen;
    for (const StrokeRecord& r : out) {
        EXPECT_TRUE(r.pen == -10 || r.pen == -13);
        EXPECT_TRUE(seen.insert(r.point).second);
    }
    // The set is used again: a colour left from the first call, 10 or 13, would fail the loop
    // below.
    gather_points(c.model, c.grid, 4, false, {}, set);  // --colour 4
    for (uint8_t colour : set.colours) EXPECT_EQ(colour, 4);
}

TEST(Points, PointsTheLinesReachAreLeftOut) {
    Cloud c(20);
    // The flags are indexed by grid point, not by vertex, so vertices 0 and 5 go through
    // vertex_point first.
    std::vector<uint8_t> skip(c.grid.size(), 0);
    skip[c.grid.vertex_point[0]] = skip[c.grid.vertex_point[5]] = 1;
    PointSet set;
    gather_points(c.model, c.grid, 0, false, skip, set);
    EXPECT_EQ(set.size(), c.grid.size() - 2);
    for (uint32_t p : set.points) EXPECT_FALSE(skip[p]);
}

TEST(Points, ALargeCloudIsThinnedToTheBudgetOverItsWholeExtent) {
    Cloud c(30000);
    PointSet set;
    gather_points(c.model, c.grid, 0, false, {}, set);
    for (size_t budget : {size_t(1), size_t(7), size_t(500), size_t(2099)}) {
        std::vector<StrokeRecord> out;
        plot_points(set, c.grid, budget, out);
        ASSERT_LE(out.size(), budget);
        // Integer division makes the floor 0 for a budget of 1, then 1, 125 and 524.
        EXPECT_GE(out.size(), budget / 4) << budget;  // not thinned much further than needed
        // One or seven points are too few to span the box.
        if (budget < 500) continue;
        // The kept points span about the cloud's box, in every axis.
        for (int k = 0; k < 3; ++k) {
            int low = 1000, high = -1000;
            for (const StrokeRecord& r : out) {
                low = std::min<int>(low, c.grid.coords[3 * r.point + k]);
                high = std::max<int>(high, c.grid.coords[3 * r.point + k]);
            }
            // A corner at radius 190 lies about 190 / sqrt(3) = 110 along each axis, so 80 leaves
            // room for thinned edges.
            EXPECT_LT(low, -80) << budget;
            EXPECT_GT(high, 80) << budget;
        }
    }
}

TEST(Points, AllVerticesOfAMeshTakeTheColourOfTheirFirstPrimitive) {
    Model m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5};
    m.triangles = {0, 1, 2};
    m.triangle_materials = {1};
    // Vertex 2 belongs to both the triangle and the line; the triangle's colour 11 must win,
    // leaving 6 to vertex 3 alone.
    m.lines = {2, 3};
    m.line_materials = {0};
    m.material_colours = {6, 11};
    Placement p;
    std::string error;
    ASSERT_TRUE(place_model(m, 100, "m", p, error));
    Grid g;
    quantise_model(m, p, g);
    PointSet set;
    // The model names no points of its own; with true the vertices of its triangles and lines are
    // gathered.
    gather_points(m, g, 0, true, {}, set);
    ASSERT_EQ(set.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(set.colours.begin(), set.colours.end()), (std::vector<uint8_t>{11, 11, 11, 6}));
}

}  // namespace
