// Selection within the budget on generated meshes: what fits stays whole,
// a fine mesh is simplified until its strokes just fit, lines are cut by
// rank, and the cut by rank keeps the longest prefix that fits.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/import/chain.h"
#include "tools/import/selection.h"

namespace {

// A sphere of rings x segments quads (two triangles each), poles closed by fans.
Model sphere(int rings, int segments) {
    Model m;
    auto add = [&](double theta, double phi) {
        m.positions.insert(m.positions.end(), {float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                                               float(std::sin(theta) * std::sin(phi))});
    };
    add(0, 0);
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) add(M_PI * r / rings, 2 * M_PI * s / segments);
    add(M_PI, 0);
    const uint32_t south = uint32_t(m.positions.size() / 3 - 1);
    auto at = [&](int r, int s) { return uint32_t(1 + (r - 1) * segments + (s % segments)); };
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        m.triangles.insert(m.triangles.end(), {a, b, c});
        m.triangle_materials.push_back(0);
    };
    for (int s = 0; s < segments; ++s) {
        triangle(0, at(1, s + 1), at(1, s));
        triangle(south, at(rings - 1, s), at(rings - 1, s + 1));
        for (int r = 1; r + 1 < rings; ++r) {
            triangle(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            triangle(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    }
    m.material_colours = {15};
    return m;
}

struct Placed {
    Placement placement;
    Grid grid;
    explicit Placed(const Model& m, int radius = 190) {
        std::string error;
        EXPECT_TRUE(place_model(m, radius, "m", placement, error));
        quantise_model(m, placement, grid);
    }
};

TEST(Selection, AMeshThatFitsIsTakenWhole) {
    Model m = sphere(8, 12);
    Placed p(m);
    std::vector<FigureEdge> edges;
    SelectionReport report;
    select_edges(m, p.grid, p.placement.scale, 0, 2099, edges, report);
    EXPECT_FALSE(report.simplified);
    // Rings and meridians only: each quad between two rings and two
    // meridians is planar, so its diagonal goes.
    EXPECT_EQ(edges.size(), 12u * 7 + 12 * 8);
}

TEST(Selection, AFineMeshIsSimplifiedUntilItJustFits) {
    Model m = sphere(100, 200);  // 39,800 triangles
    Placed p(m);
    for (size_t budget : {size_t(2099), size_t(600), size_t(60)}) {
        std::vector<FigureEdge> edges;
        SelectionReport report;
        select_edges(m, p.grid, p.placement.scale, 0, budget, edges, report);
        size_t records = count_records(edges.data(), edges.size(), p.grid.size());
        EXPECT_TRUE(report.simplified);
        EXPECT_FALSE(report.ranked) << budget;
        EXPECT_LE(records, budget);
        EXPECT_GE(records, budget * 8 / 10) << budget << ": simplified further than needed";
        EXPECT_LT(report.triangles_used, m.triangle_count());
    }
}

TEST(Selection, LinesBeyondTheBudgetAreCutByRank) {
    Model m;
    // 300 separate lines of lengths 1..300 along x, at different heights.
    for (int i = 0; i < 300; ++i) {
        m.positions.insert(m.positions.end(), {0, float(i), 0, float(i + 1), float(i), 0});
        m.lines.insert(m.lines.end(), {uint32_t(2 * i), uint32_t(2 * i + 1)});
        m.line_materials.push_back(0);
    }
    m.material_colours = {9};
    Placed p(m, 348);
    std::vector<FigureEdge> edges;
    SelectionReport report;
    select_edges(m, p.grid, p.placement.scale, 0, 100, edges, report);
    EXPECT_TRUE(report.ranked);
    ASSERT_EQ(edges.size(), 50u);  // each a stroke of two records
    for (const FigureEdge& e : edges)  // the 50 longest lines: model lengths 251 to 300
        EXPECT_GT(e.length, 250.5 * p.placement.scale - 2) << e.length;
}

TEST(Selection, TheCutByRankKeepsTheLongestPrefixThatFits) {
    Model m = sphere(30, 40);
    Placed p(m);
    std::vector<FigureEdge> all, edges;
    collect_edges(m, m.triangles, m.triangle_materials, p.grid, 0, all);
    for (size_t budget : {size_t(1), size_t(2), size_t(3), size_t(77), size_t(500)}) {
        edges = all;
        cut_by_rank(edges, p.grid.size(), budget);
        size_t records = count_records(edges.data(), edges.size(), p.grid.size());
        EXPECT_LE(records, budget);
        // The same order as a cut that keeps everything, and one edge more
        // would not fit.
        std::vector<FigureEdge> sorted = all;
        cut_by_rank(sorted, p.grid.size(), 3 * all.size());
        ASSERT_EQ(sorted.size(), all.size());
        for (size_t i = 0; i < edges.size(); ++i) {
            EXPECT_EQ(edges[i].a, sorted[i].a);
            EXPECT_EQ(edges[i].b, sorted[i].b);
        }
        if (edges.size() < sorted.size()) {
            EXPECT_GT(count_records(sorted.data(), edges.size() + 1, p.grid.size()), budget) << budget;
        }
    }
}

}  // namespace
