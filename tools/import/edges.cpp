// Edge collection: the three edges of every triangle as (smaller vertex,
// larger vertex) keys with their triangle, sorted, so that the triangles
// of one edge stand together; then one pass classifies each edge from its
// triangles' count, materials and normals.
#include "tools/import/edges.h"

#include <algorithm>
#include <cmath>

namespace {

struct HalfEdge {
    uint64_t key;       // smaller vertex << 32 | larger vertex
    uint32_t triangle;  // triangle << 1 | 1 when the triangle runs from the larger to the smaller vertex
};

void unit_normal(const float* p, const uint32_t* t, float n[3]) {
    const float* a = p + 3 * size_t(t[0]);
    const float* b = p + 3 * size_t(t[1]);
    const float* c = p + 3 * size_t(t[2]);
    double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
    double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length)) {
        n[0] = n[1] = n[2] = 0.0f;  // no area: no direction
        return;
    }
    n[0] = float(x / length);
    n[1] = float(y / length);
    n[2] = float(z / length);
}

float grid_distance(const Grid& grid, uint32_t a, uint32_t b) {
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        double d = double(grid.coords[3 * size_t(a) + k]) - grid.coords[3 * size_t(b) + k];
        d2 += d * d;
    }
    return float(std::sqrt(d2));
}

// The half-edges of the triangles, sorted so that the triangles of one
// edge stand together, and the triangles' unit normals.
void sorted_half_edges(const Model& model, const std::vector<uint32_t>& triangles, std::vector<HalfEdge>& half,
                       std::vector<float>& normals) {
    const size_t n = triangles.size() / 3;
    const float* p = model.positions.data();
    normals.assign(3 * n, 0.0f);
    half.clear();
    half.reserve(3 * n);
    for (size_t t = 0; t < n; ++t) {
        const uint32_t* v = &triangles[3 * t];
        unit_normal(p, v, &normals[3 * t]);
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;  // no area, and no edge of its own
        for (int k = 0; k < 3; ++k) {
            uint32_t from = v[k], to = v[(k + 1) % 3];
            uint32_t low = std::min(from, to), high = std::max(from, to);
            half.push_back({uint64_t(low) << 32 | high, uint32_t(t) << 1 | (from > to ? 1u : 0u)});
        }
    }
    std::sort(half.begin(), half.end(), [](const HalfEdge& x, const HalfEdge& y) {
        return x.key != y.key ? x.key < y.key : x.triangle < y.triangle;
    });
}

enum class Join { FLAT, SMOOTH, CREASE, OUTLINE };

// What the edge of half-edges [i, j) is, from its triangles.
Join classify(const std::vector<HalfEdge>& half, size_t i, size_t j, const std::vector<float>& normals,
              const std::vector<uint32_t>& materials) {
    if (j - i != 2) return Join::OUTLINE;  // one triangle, or three and more
    const uint32_t t0 = half[i].triangle >> 1, t1 = half[i + 1].triangle >> 1;
    if (materials[t0] != materials[t1]) return Join::OUTLINE;
    const float* n0 = &normals[3 * size_t(t0)];
    const float* n1 = &normals[3 * size_t(t1)];
    bool has_normals = (n0[0] != 0 || n0[1] != 0 || n0[2] != 0) && (n1[0] != 0 || n1[1] != 0 || n1[2] != 0);
    if (!has_normals) return Join::SMOOTH;
    // Consistently wound neighbours run along the edge in opposite
    // directions; where they do not, one of them faces the other way.
    double sign = (half[i].triangle & 1) != (half[i + 1].triangle & 1) ? 1.0 : -1.0;
    double dot = sign * (double(n0[0]) * n1[0] + double(n0[1]) * n1[1] + double(n0[2]) * n1[2]);
    static const double cos_flat = std::cos(FLAT_DEGREES * M_PI / 180.0);
    static const double cos_crease = std::cos(CREASE_DEGREES * M_PI / 180.0);
    if (dot > cos_flat) return Join::FLAT;
    return dot < cos_crease ? Join::CREASE : Join::SMOOTH;
}

}  // namespace

void collect_edges(const Model& model, const std::vector<uint32_t>& triangles,
                   const std::vector<uint32_t>& triangle_materials, const Grid& grid, int colour,
                   std::vector<FigureEdge>& out, EdgeCounts* counts) {
    EdgeCounts tally;
    out.clear();
    auto colour_of = [&](uint32_t material) {
        return colour ? uint8_t(colour) : model.material_colours[material];
    };
    auto add = [&](uint32_t va, uint32_t vb, uint8_t c, uint8_t kind) {
        uint32_t a = grid.vertex_point[va], b = grid.vertex_point[vb];
        if (a == b) {
            ++tally.collapsed;
            return;
        }
        if (a > b) std::swap(a, b);
        out.push_back({a, b, c, kind, grid_distance(grid, a, b)});
    };

    std::vector<HalfEdge> half;
    std::vector<float> normals;
    sorted_half_edges(model, triangles, half, normals);
    for (size_t i = 0; i < half.size();) {
        size_t j = i + 1;
        while (j < half.size() && half[j].key == half[i].key) ++j;
        Join join = classify(half, i, j, normals, triangle_materials);
        if (join == Join::FLAT) {
            ++tally.flat;
        } else {
            uint8_t kind = join == Join::OUTLINE ? EDGE_OUTLINE : join == Join::CREASE ? EDGE_CREASE : EDGE_SMOOTH;
            add(uint32_t(half[i].key >> 32), uint32_t(half[i].key), colour_of(triangle_materials[half[i].triangle >> 1]), kind);
        }
        i = j;
    }
    for (size_t l = 0; l < model.line_count(); ++l)
        if (model.lines[2 * l] != model.lines[2 * l + 1])
            add(model.lines[2 * l], model.lines[2 * l + 1], colour_of(model.line_materials[l]), EDGE_OUTLINE);

    // Each grid point pair once, the most telling kind first.
    std::sort(out.begin(), out.end(), [](const FigureEdge& x, const FigureEdge& y) {
        if (x.a != y.a) return x.a < y.a;
        if (x.b != y.b) return x.b < y.b;
        if (x.kind != y.kind) return x.kind > y.kind;
        return x.colour < y.colour;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const FigureEdge& x, const FigureEdge& y) { return x.a == y.a && x.b == y.b; }),
              out.end());
    for (const FigureEdge& e : out) {
        if (e.kind == EDGE_OUTLINE) ++tally.outline;
        else if (e.kind == EDGE_CREASE) ++tally.crease;
        else ++tally.smooth;
    }
    if (counts) *counts = tally;
}
