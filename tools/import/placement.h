// Placing the model in the figure's space and quantising it to the
// integer grid of figure coordinates.
//
// The model is centred on its bounding box and scaled so that its
// farthest vertex lies at the radius R from the origin. Each vertex then
// goes to its nearest integer point that lies no farther than R from the
// origin (see quantise_point). Vertices that meet at one integer point
// become one point of the figure, so no line of the figure has length
// zero.
//
// Why R <= 348 keeps every orientation clear of the divide error: the
// viewer turns a point (x, y, z) about x, then y, then z, each step in
// Q14 with sines and cosines truncated toward zero (so each (cos, sin)
// pair has length at most 1) and each product sum shifted right
// (rounded toward minus infinity). Only the first two steps change z.
// After the turn about x, z1 = floor(w) with |w| <= |(y, z)|. After the
// turn about y, z2 = floor(z1 cos - x sin): rounding z1 down moved it by
// less than 1, which the cosine can turn into less than +1 on z2, so
// z2 < |(w, x)| + 1 <= |(x, y, z)| + 1 <= R + 1, and z2 <= R. The
// division fails only for z from 349 to 371.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/import/model.h"

struct Placement {
    double centre[3] = {0, 0, 0};  // centre of the bounding box, model units
    double scale = 1.0;            // figure units per model unit
    int radius = 0;                // R
};

// The centre and scale for the model's vertices. False with a message
// when the model has no extent (a single point).
bool place_model(const Model& model, int radius, const std::string& name, Placement& out, std::string& error);

// The integer point nearest to p whose distance from the origin is at
// most radius; p itself must lie within radius (up to rounding errors).
void quantise_point(const double p[3], int radius, int16_t out[3]);

// The figure's integer points: each distinct quantised vertex once.
struct Grid {
    std::vector<int16_t> coords;         // x, y, z per grid point
    std::vector<uint32_t> vertex_point;  // grid point of each model vertex
    size_t size() const { return coords.size() / 3; }
};

void quantise_model(const Model& model, const Placement& placement, Grid& out);
