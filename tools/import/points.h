// The model's points as plotted points of the figure: each grid point
// once, leaving out those the lines already reach. When more remain than
// the budget allows, they are thinned on a grid of cubes: the smallest
// cube size at which no more cubes are occupied than the budget, one
// point kept in each (the first in the model's order), so the cloud keeps
// its extent and its density evens out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/import/chain.h"
#include "tools/import/model.h"
#include "tools/import/placement.h"

// Distinct grid points of the model's points with their colours (1..15).
struct PointSet {
    std::vector<uint32_t> points;
    std::vector<uint8_t> colours;
    size_t size() const { return points.size(); }
};

// The model's points (all_vertices: every vertex instead), without the
// grid points marked in skip (indexed by grid point; empty: none).
void gather_points(const Model& model, const Grid& grid, int colour, bool all_vertices,
                   const std::vector<uint8_t>& skip, PointSet& out);

// At most budget of them, thinned as above, appended as point records.
void plot_points(const PointSet& set, const Grid& grid, size_t budget, std::vector<StrokeRecord>& out);
