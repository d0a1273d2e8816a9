// Chaining edges into strokes: each stroke is a move (pen 0) to its first
// point and then one line record per edge, so a figure of E edges in S
// strokes takes E + S records.
//
// In a connected set of edges with 2k vertices of odd degree (k >= 1) no
// fewer than k strokes can draw every edge once (each stroke that is not
// closed ends at two of them); with none, one closed stroke does. The
// chaining reaches that bound: it pairs the odd vertices by k virtual
// edges, walks an Euler circuit through everything and cuts it at the
// virtual edges. Where two odd vertices are joined by an edge, drawing
// that edge a second time instead of a move costs the same one record and
// saves a stroke, so up to k - 1 such pairs are drawn twice: a cube's 12
// edges take 16 records in one stroke instead of four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/import/edges.h"

struct StrokeRecord {
    uint32_t point;  // grid point
    int8_t pen;      // 0 move, 1..15 line in that colour, -1..-15 point in that colour
};

// The records chain_edges gives for the first count edges (each grid point
// pair at most once), without building them. point_count bounds the grid
// point numbers.
size_t count_records(const FigureEdge* edges, size_t count, size_t point_count);

// The strokes of all edges, appended to out. Returns the number of strokes.
size_t chain_edges(const std::vector<FigureEdge>& edges, size_t point_count, std::vector<StrokeRecord>& out);
