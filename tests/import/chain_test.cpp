// Chaining: every edge drawn, nothing else drawn, each stroke opened by a
// move, and as few records as the parity of the vertices allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "tools/import/chain.h"

namespace {

using Pair = std::pair<uint32_t, uint32_t>;

// Turns vertex pairs into edges with the lower vertex first, the form in which check_chain looks
// segments up. The colour runs from 1 to 15 by position (index 14 gets 15, index 15 gets 1 again)
// and is never 0, because pen 0 marks a move.
std::vector<FigureEdge> edges_of(const std::vector<Pair>& pairs) {
    std::vector<FigureEdge> edges;
    for (size_t i = 0; i < pairs.size(); ++i) {
        auto [a, b] = pairs[i];
        edges.push_back({std::min(a, b), std::max(a, b), uint8_t(1 + i % 15), EDGE_SMOOTH, float(1 + i % 7)});
    }
    return edges;
}

// The fewest records any chaining can take: E + per part max(1, odd / 2).
size_t least_records(const std::vector<Pair>& pairs) {
    // A union-find over the vertices: following parent from a vertex ends at the root that stands
    // for its connected part.
    std::map<uint32_t, uint32_t> parent;
    std::map<uint32_t, int> degree;
    auto find = [&](uint32_t v) {
        // A vertex seen for the first time becomes its own root; without this, parent[v] would be
        // created as 0 and join it to vertex 0.
        if (!parent.count(v)) parent[v] = v;
        while (parent[v] != v) v = parent[v];
        return v;
    };
    for (auto [a, b] : pairs) {
        ++degree[a];
        ++degree[b];
        uint32_t ra = find(a), rb = find(b);
        if (ra != rb) parent[ra] = rb;
    }
    std::map<uint32_t, int> odd;
    // Adding d % 2 even when it is 0 creates the entry for the root, so a part without odd
    // vertices, such as a triangle, still counts as one stroke below.
    for (auto [v, d] : degree) odd[find(v)] += d % 2;
    size_t strokes = 0;
    // The number of odd vertices in a part is always even, so the halving is exact. A star of five
    // has 6 (the centre and five tips): 3 strokes, 5 + 3 = 8 records.
    for (auto [root, count] : odd) strokes += std::max(1, count / 2);
    return pairs.size() + strokes;
}

struct Drawn {
    std::map<Pair, int> times;  // segment -> how often drawn
    size_t strokes = 0;
};

// Chains the pairs and replays the records against them. The pairs must be distinct in either
// direction, without loops, and use vertices below 1000, the point count passed on.
Drawn check_chain(const std::vector<Pair>& pairs, const char* name) {
    std::vector<FigureEdge> edges = edges_of(pairs);
    std::map<Pair, uint8_t> colour;
    for (const FigureEdge& e : edges) colour[{e.a, e.b}] = e.colour;
    std::vector<StrokeRecord> out;
    const size_t points = 1000;
    size_t strokes = chain_edges(edges, points, out);
    Drawn d;
    EXPECT_EQ(out.size(), count_records(edges.data(), edges.size(), points)) << name;
    EXPECT_EQ(out.size(), least_records(pairs)) << name;
    if (!out.empty()) {
        EXPECT_EQ(out[0].pen, 0) << name;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        // Pen 0 lifts to a new point. Two moves in a row, or a move as the last record, would be a
        // wasted record and fail here.
        if (out[i].pen == 0) {
            ++d.strokes;
            EXPECT_TRUE(i + 1 < out.size() && out[i + 1].pen != 0) << name << ": a move with no line after it";
            continue;
        }
        // A line runs from the previous record's point, whether that was a move or a line. This is
        // why the first record has to be a move.
        Pair s{std::min(out[i - 1].point, out[i].point), std::max(out[i - 1].point, out[i].point)};
        if (!colour.count(s)) {
            ADD_FAILURE() << name << ": a line that is no edge";
            continue;
        }
        EXPECT_EQ(out[i].pen, colour[s]) << name;
        ++d.times[s];
    }
    EXPECT_EQ(d.strokes, strokes) << name;
    // Segments that are no edge were skipped above, so equal sizes mean that no edge is missing.
    EXPECT_EQ(d.times.size(), pairs.size()) << name << ": every edge drawn";
    return d;
}

// Vertices are numbered by three coordinate bits. Joining v to v | bit only where the bit is clear
// lists each of the 12 edges once.
std::vector<Pair> cube_edges() {
    std::vector<Pair> p;
    for (uint32_t v = 0; v < 8; ++v)
        for (uint32_t bit : {1u, 2u, 4u})
            if (!(v & bit)) p.push_back({v, v | bit});
    return p;
}

// All 8 corners have degree 3, so the minimum is 12 + 8 / 2 = 16 records: here one move and 15
// lines, 3 of them repeats.
TEST(Chain, ACubeIsOneStrokeOfSixteenRecords) {
    Drawn d = check_chain(cube_edges(), "cube");
    EXPECT_EQ(d.strokes, 1u);
    int twice = 0;
    for (auto [s, n] : d.times) twice += n - 1;
    EXPECT_EQ(twice, 3);  // three edges drawn again instead of three moves
}

TEST(Chain, GraphsOfEveryShape) {
    const struct {
        const char* name;
        std::vector<Pair> pairs;
        // The record count is checked exactly in check_chain; this only limits the moves. K4 needs
        // 6 + 2 = 8 records, and one stroke gets there with a move and 7 lines.
        size_t strokes;  // at most
    } cases[] = {
        {"one edge", {{3, 9}}, 1},
        {"a path", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 1},
        {"a triangle", {{0, 1}, {1, 2}, {2, 0}}, 1},
        {"a star of five", {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}, 3},
        {"K4", {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, 1},
        {"two apart", {{0, 1}, {1, 2}, {2, 0}, {5, 6}}, 2},
        {"a figure eight", {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 4}, {4, 0}}, 1},
    };
    for (const auto& c : cases) {
        Drawn d = check_chain(c.pairs, c.name);
        EXPECT_LE(d.strokes, c.strokes) << c.name;
    }
}

TEST(Chain, RandomGraphsTakeTheFewestRecords) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<uint32_t> vertex(0, 5 + round % 60);
        std::set<Pair> seen;
        std::vector<Pair> pairs;
        int count = 1 + round % 120;
        for (int i = 0; i < count; ++i) {
            uint32_t a = vertex(random), b = vertex(random);
            // Loops and repeats in either direction are dropped, as check_chain needs. The pair is
            // kept as drawn, so edges_of also gets pairs with the higher vertex first.
            if (a == b || !seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
            pairs.push_back({a, b});
        }
        check_chain(pairs, "random");
    }
}

TEST(Chain, NoEdgesNoRecords) {
    std::vector<StrokeRecord> out;
    EXPECT_EQ(chain_edges({}, 10, out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(count_records(nullptr, 0, 10), 0u);
}

}  // namespace
