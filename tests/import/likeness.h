// How much a figure drawn by the viewer looks like its model, for the
// tests of kvirl-import: the model is read here with assimp on its own
// (node transforms applied by assimp itself), placed as the converter
// places it (centred on its bounding box, its farthest vertex at the
// radius) and projected as the viewer projects at angle 0 (eye at
// z = 360, x scaled by 1321/1024), in floating point:
//   sx = 320 + x * 1321 / 1024 * 360 / (360 - z),  sy = 175 - y * 360 / (360 - z)
// Then every edge of every triangle, line and point is drawn into one
// mask, the triangles are filled into another, and the outline is the
// filled pixels next to unfilled ones (for a model without triangles, its
// lines and points themselves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 350;

using Mask = std::vector<uint8_t>;  // SCREEN_W x SCREEN_H, row by row, 1 set

struct Reference {
    Mask edges;    // every edge of the model
    Mask filled;   // the triangles' area
    Mask outline;  // the border of the area
    size_t triangles = 0;
};

// False with a message when assimp cannot read the model.
bool model_reference(const std::string& path, int radius, Reference& out, std::string& error);

struct Likeness {
    size_t lit = 0;              // pixels the figure lights (colour index not 0)
    size_t lit_near_edges = 0;   // of them, within 2 pixels of a model edge
    size_t outline = 0;          // outline pixels of the model
    size_t outline_covered = 0;  // of them, within 2 pixels of a lit pixel
    double near_share() const { return lit ? double(lit_near_edges) / double(lit) : 0.0; }
    double cover_share() const { return outline ? double(outline_covered) / double(outline) : 0.0; }
};

// frame: SCREEN_W x SCREEN_H colour indices, as kvirl-record's PNG holds them.
Likeness compare_figure(const std::vector<uint8_t>& frame, const Reference& reference);

// The pixels within 2 (Euclidean) of a set pixel.
Mask widen(const Mask& mask);

// A 640 x 350 palette PNG as its colour indices (empty when unreadable).
std::vector<uint8_t> read_png_indices(const std::string& path);
