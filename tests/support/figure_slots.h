// Figure slots filled by a test with the points it gives, as the loader
// leaves a loaded figure: the points and both screen arrays from the figure
// table's allocator (so that figure_table_reset frees them), angles 0,
// dirty and active, and figure_count covering the slot. The caller changes
// what its case needs (screen coordinates, angles, flags) afterwards.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "figure/figure_table.h"

inline FigureSlot& fill_slot(int slot, const std::vector<FigurePoint>& points) {
    FigureSlot& s = figure_table.slots[slot];
    const size_t n = points.size();
    s.point_count = int16_t(n);
    s.points = static_cast<FigurePoint*>(figure_alloc(n * sizeof(FigurePoint)));
    s.screen_x = static_cast<int16_t*>(figure_alloc(n * sizeof(int16_t)));
    s.screen_y = static_cast<int16_t*>(figure_alloc(n * sizeof(int16_t)));
    if (!s.points || !s.screen_x || !s.screen_y) throw std::runtime_error("fill_slot: an allocation failed");
    std::copy(points.begin(), points.end(), s.points);
    s.angle_x = s.angle_y = s.angle_z = 0;
    s.dirty = 1;
    s.active = 1;
    if (figure_table.figure_count <= slot) figure_table.figure_count = int16_t(slot + 1);
    return s;
}

// A point given directly in screen coordinates, with its pen.
struct PlacedPoint {
    int16_t sx, sy, pen;
};

// Fills slot `slot` (freeing what it held) with points whose screen
// coordinates are already known: the figure is not dirty, so the renderer
// draws from these coordinates, and not active.
inline FigureSlot& place_slot(int slot, const std::vector<PlacedPoint>& placed) {
    FigureSlot& old = figure_table.slots[slot];
    for (void* block : {static_cast<void*>(old.points), static_cast<void*>(old.screen_x), static_cast<void*>(old.screen_y)})
        if (block) figure_free(block);
    old.points = nullptr;
    old.screen_x = old.screen_y = nullptr;
    std::vector<FigurePoint> points;
    for (const PlacedPoint& p : placed) points.push_back({0, 0, 0, p.pen});
    FigureSlot& s = fill_slot(slot, points);
    for (size_t i = 0; i < placed.size(); ++i) {
        s.screen_x[i] = placed[i].sx;
        s.screen_y[i] = placed[i].sy;
    }
    s.dirty = 0;
    s.active = 0;
    return s;
}
