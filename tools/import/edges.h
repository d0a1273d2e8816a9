// The edges of a figure: every edge of the model's triangles and lines,
// once, between grid points of the figure, with its colour and how much
// it says about the shape.
//
// An edge of two triangles that lie in one plane (within FLAT_DEGREES) and
// have one material says nothing: it is the diagonal of a flat quad that
// was triangulated, or an inner edge of a flat area, and is always left
// out. The others are, from the most telling down:
//   outline  an edge of one triangle (the border of an open surface), of
//            three or more, between two materials, or a line of the model;
//   crease   between two triangles whose normals differ by more than
//            CREASE_DEGREES;
//   smooth   the rest, the edges of a curved surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/import/model.h"
#include "tools/import/placement.h"

constexpr double FLAT_DEGREES = 0.5;
constexpr double CREASE_DEGREES = 30.0;

enum EdgeKind : uint8_t { EDGE_SMOOTH = 1, EDGE_CREASE = 2, EDGE_OUTLINE = 3 };

struct FigureEdge {
    uint32_t a, b;   // grid points, a < b
    uint8_t colour;  // palette colour 1..15
    uint8_t kind;    // EdgeKind
    float length;    // in figure units
};

struct EdgeCounts {
    size_t outline = 0, crease = 0, smooth = 0;
    size_t flat = 0;       // left out as flat
    size_t collapsed = 0;  // left out: both ends on one grid point
};

// The edges of these triangles (three vertex numbers each, with their
// materials) and of all the model's lines, as figure edges, each grid
// point pair once (the most telling kind wins). colour 1..15 draws all
// in one colour, 0 in each material's colour.
void collect_edges(const Model& model, const std::vector<uint32_t>& triangles,
                   const std::vector<uint32_t>& triangle_materials, const Grid& grid, int colour,
                   std::vector<FigureEdge>& out, EdgeCounts* counts = nullptr);

