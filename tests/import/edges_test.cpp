// Edge collection on small hand-made meshes: which edges stay, and as
// what; which always go (flat diagonals, edges on one grid point).
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tools/import/edges.h"
#include "tools/import/placement.h"

namespace {

// A model of these vertices and triangles (material per triangle), placed
// at radius 100, with its edges.
struct Fixture {
    Model model;
    Grid grid;
    std::vector<FigureEdge> edges;
    EdgeCounts counts;

    Fixture(std::vector<float> positions, std::vector<uint32_t> triangles, std::vector<uint32_t> materials = {},
            std::vector<uint32_t> lines = {}) {
        model.positions = std::move(positions);
        model.triangles = std::move(triangles);
        model.triangle_materials = materials.empty() ? std::vector<uint32_t>(model.triangles.size() / 3, 0) : materials;
        model.lines = std::move(lines);
        model.line_materials.assign(model.lines.size() / 2, 0);
        model.material_colours = {14, 12, 9};
        Placement p;
        std::string error;
        EXPECT_TRUE(place_model(model, 100, "m", p, error));
        quantise_model(model, p, grid);
        collect_edges(model, model.triangles, model.triangle_materials, grid, 0, edges, &counts);
    }
};

// A unit cube, each face two triangles, wound outward.
Fixture cube() {
    std::vector<float> p;
    for (int i = 0; i < 8; ++i) p.insert(p.end(), {float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    return Fixture(p, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                       2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5});
}

TEST(Edges, ACubeKeepsItsTwelveEdgesAsCreasesAndNoDiagonal) {
    Fixture f = cube();
    ASSERT_EQ(f.edges.size(), 12u);
    EXPECT_EQ(f.counts.crease, 12u);
    EXPECT_EQ(f.counts.flat, 6u);  // one diagonal per face
    for (const FigureEdge& e : f.edges) {
        int differing = 0;
        for (int k = 0; k < 3; ++k) differing += f.grid.coords[3 * e.a + k] != f.grid.coords[3 * e.b + k];
        EXPECT_EQ(differing, 1) << "a diagonal";
        EXPECT_EQ(e.kind, EDGE_CREASE);
        EXPECT_EQ(e.colour, 14);
        EXPECT_NEAR(e.length, 2 * 100 / std::sqrt(3.0), 1.5);
    }
}

TEST(Edges, AFlatGridShowsOnlyItsBorder) {
    // 3 x 3 vertices in the plane z = 0, four quads of two triangles; one
    // quad wound the other way round, which must not matter.
    std::vector<float> p;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) p.insert(p.end(), {float(x), float(y), 0});
    Fixture f(p, {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 7, 3, 7, 6, 4, 8, 5, 4, 7, 8});
    EXPECT_EQ(f.edges.size(), 8u);
    EXPECT_EQ(f.counts.outline, 8u);
    EXPECT_EQ(f.counts.flat, 8u);  // 4 diagonals and 4 inner grid edges
    for (const FigureEdge& e : f.edges) EXPECT_EQ(e.kind, EDGE_OUTLINE);
}

TEST(Edges, FoldsAreSmoothBelowTheCreaseAngleAndCreasesAbove) {
    for (double degrees : {10.0, 25.0, 35.0, 90.0}) {
        // Two triangles on the edge (0,0,0)-(1,0,0), the second turned up by `degrees`.
        double a = degrees * M_PI / 180;
        std::vector<float> p = {0, 0, 0, 1, 0, 0, 0.5f, -1, 0, 0.5f, float(std::cos(a)), float(std::sin(a))};
        Fixture f(p, {0, 2, 1, 0, 1, 3});
        ASSERT_EQ(f.edges.size(), 5u) << degrees;
        for (const FigureEdge& e : f.edges) {
            bool shared = (f.grid.vertex_point[0] == e.a || f.grid.vertex_point[0] == e.b) &&
                          (f.grid.vertex_point[1] == e.a || f.grid.vertex_point[1] == e.b);
            if (shared) EXPECT_EQ(e.kind, degrees < CREASE_DEGREES ? EDGE_SMOOTH : EDGE_CREASE) << degrees;
            else EXPECT_EQ(e.kind, EDGE_OUTLINE);
        }
    }
}

TEST(Edges, ABorderBetweenMaterialsIsKeptEvenWhereFlat) {
    std::vector<float> p = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    Fixture same(p, {0, 1, 2, 0, 2, 3}, {0, 0});
    EXPECT_EQ(same.edges.size(), 4u);
    Fixture two(p, {0, 1, 2, 0, 2, 3}, {0, 1});
    ASSERT_EQ(two.edges.size(), 5u);
    EXPECT_EQ(two.counts.outline, 5u);
    std::set<uint8_t> colours;
    for (const FigureEdge& e : two.edges) colours.insert(e.colour);
    EXPECT_EQ(colours, (std::set<uint8_t>{12, 14}));
}

TEST(Edges, LinesCountAsOutlineAndDegenerateTrianglesAddNothing) {
    std::vector<float> p = {0, 0, 0, 1, 0, 0, 1, 1, 0, 5, 5, 5};
    // A triangle, a triangle with a repeated vertex, and a line to the far vertex.
    Fixture f(p, {0, 1, 2, 0, 0, 1}, {}, {2, 3});
    EXPECT_EQ(f.edges.size(), 4u);
    EXPECT_EQ(f.counts.outline, 4u);
}

TEST(Edges, AnEdgeWhoseEndsShareAGridPointIsLeftOut) {
    // A triangle 0.0001 tall on a model 2 wide: its two close vertices meet.
    std::vector<float> p = {-1, 0, 0, 1, 0, 0, 1, 0.0001f, 0};
    Fixture f(p, {0, 1, 2});
    EXPECT_EQ(f.counts.collapsed, 1u);
    EXPECT_EQ(f.edges.size(), 1u);  // the two long sides are one grid pair
    for (const FigureEdge& e : f.edges) EXPECT_NE(e.a, e.b);
}

}  // namespace
