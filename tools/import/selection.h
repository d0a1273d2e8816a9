// Choosing the edges of the figure within its budget of records.
//
// All edges (the flat ones always left out) when they fit. Otherwise the
// mesh is simplified as little as the budget allows, each material on its
// own, by one bound on the deviation from the model that holds for every
// part alike: a pass simplifies with a bound, counts the records of the
// edges that remain, and the passes halve their way (on a log scale) to
// the smallest bound whose edges fit. Small details thus go first,
// wherever they are; large shapes stay, and so do sharp creases, whose
// collapse would move the surface far.
//
// The edges that carry the shape are kept first: one search locks the
// borders of every material's surface (the model's open borders and the
// borders between materials stay exactly as they are), the other lets
// them go too; the locked one is taken unless it fits only at a bound
// more than LOCKING_WORTH times coarser, or not at all. A model of
// separate pieces (a triangle soup) is joined by clustering its vertices,
// searching the finest grid that fits. When nothing fits, a mesh within
// about a pixel of the model is cut by rank: outline before crease before
// smooth, long before short.
//
// A mesh far above the budget is first brought down to a working size
// once (each material on its own, its borders locked), so the passes are
// cheap. A mesh farther above still is cut before that by clustering its
// vertices on a grid, which is many times faster than edge collapses on a
// million triangles; the cut is kept only where it moved no vertex by as
// much as a figure unit (a smooth surface), and dropped where it tore small
// parts apart (machinery, buildings).
#pragma once

#include <cstddef>
#include <vector>

#include "tools/import/edges.h"
#include "tools/import/model.h"
#include "tools/import/placement.h"

struct SelectionReport {
    size_t triangles_in = 0;    // the model's triangles
    size_t triangles_used = 0;  // those of the mesh whose edges were taken
    size_t passes = 0;          // simplification passes
    bool simplified = false;
    bool borders_kept = false;  // simplified with the materials' borders locked
    bool ranked = false;        // edges cut by rank at the end
    double error = 0.0;         // the deviation bound of the chosen pass, in figure units
    EdgeCounts counts;          // of the edges taken, before any cut
};

// The edges to draw; their strokes fit in budget records. figure_scale:
// figure units per model unit.
void select_edges(const Model& model, const Grid& grid, double figure_scale, int colour, size_t budget,
                  std::vector<FigureEdge>& out, SelectionReport& report);

// Sorts edges by rank and keeps the longest prefix whose strokes fit in
// budget records.
void cut_by_rank(std::vector<FigureEdge>& edges, size_t point_count, size_t budget);
