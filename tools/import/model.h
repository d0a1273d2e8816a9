// A model as the converter works on it: one array of distinct vertex
// positions for the whole scene (node transforms applied, every position
// once), and flat arrays of the primitives that use them. Every vertex is
// used by at least one primitive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Model {
    std::vector<float> positions;             // x, y, z of each vertex: x right, y up, z toward the viewer
    std::vector<uint32_t> triangles;          // three vertex numbers per triangle
    std::vector<uint32_t> triangle_materials; // material of each triangle
    std::vector<uint32_t> lines;              // two vertex numbers per line
    std::vector<uint32_t> line_materials;
    std::vector<uint32_t> points;             // one vertex number per point
    std::vector<uint32_t> point_materials;
    std::vector<uint8_t> material_colours;    // palette colour 1..15 of each material

    size_t vertex_count() const { return positions.size() / 3; }
    size_t triangle_count() const { return triangles.size() / 3; }
    size_t line_count() const { return lines.size() / 2; }
    bool empty() const { return triangles.empty() && lines.empty() && points.empty(); }
};
