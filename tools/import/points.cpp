#include "tools/import/points.h"

#include <algorithm>

namespace {

// Occupied cubes of side `side` (figure units) and, with keep, the first
// point of each.
size_t occupied_cubes(const PointSet& set, const Grid& grid, int side, std::vector<uint8_t>* keep) {
    const int cells = (2 * 348 + side) / side + 1;  // per axis
    std::vector<uint64_t> keys(set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        const int16_t* c = &grid.coords[3 * size_t(set.points[i])];
        uint64_t x = uint64_t((c[0] + 348) / side), y = uint64_t((c[1] + 348) / side), z = uint64_t((c[2] + 348) / side);
        keys[i] = ((x * uint64_t(cells) + y) * uint64_t(cells) + z) << 32 | i;  // cube, then model order
    }
    std::sort(keys.begin(), keys.end());
    size_t count = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        bool first = i == 0 || keys[i] >> 32 != keys[i - 1] >> 32;
        if (!first) continue;
        ++count;
        if (keep) (*keep)[keys[i] & 0xFFFFFFFFu] = 1;
    }
    return count;
}

}  // namespace

void gather_points(const Model& model, const Grid& grid, int colour, bool all_vertices,
                   const std::vector<uint8_t>& skip, PointSet& out) {
    out = PointSet();
    std::vector<uint8_t> taken(grid.size(), 0);
    auto add = [&](uint32_t vertex, uint32_t material) {
        uint32_t p = grid.vertex_point[vertex];
        if (taken[p] || (!skip.empty() && skip[p])) return;
        taken[p] = 1;
        out.points.push_back(p);
        out.colours.push_back(colour ? uint8_t(colour) : model.material_colours[material]);
    };
    if (all_vertices) {
        // A vertex takes the colour of the first primitive that uses it.
        std::vector<uint32_t> material(model.vertex_count(), UINT32_MAX);
        auto note = [&](const std::vector<uint32_t>& v, const std::vector<uint32_t>& m, size_t per) {
            for (size_t i = 0; i < v.size(); ++i)
                if (material[v[i]] == UINT32_MAX) material[v[i]] = m[i / per];
        };
        note(model.triangles, model.triangle_materials, 3);
        note(model.lines, model.line_materials, 2);
        note(model.points, model.point_materials, 1);
        for (uint32_t v = 0; v < model.vertex_count(); ++v) add(v, material[v]);
    } else {
        for (size_t i = 0; i < model.points.size(); ++i) add(model.points[i], model.point_materials[i]);
    }
}

void plot_points(const PointSet& set, const Grid& grid, size_t budget, std::vector<StrokeRecord>& out) {
    if (budget == 0 || set.size() == 0) return;
    std::vector<uint8_t> keep(set.size(), 1);
    if (set.size() > budget) {
        // A small side whose cubes fit, found by halving: the count of
        // occupied cubes shrinks as the side grows (not strictly: cubes of
        // sides 3 and 4 are not nested), and at 697 every point shares one,
        // so the side the search ends at always fits.
        int low = 2, high = 2 * 348 + 1;
        while (low < high) {
            int mid = (low + high) / 2;
            if (occupied_cubes(set, grid, mid, nullptr) <= budget) high = mid;
            else low = mid + 1;
        }
        std::fill(keep.begin(), keep.end(), 0);
        occupied_cubes(set, grid, low, &keep);
    }
    for (size_t i = 0; i < set.size(); ++i)
        if (keep[i]) out.push_back({set.points[i], int8_t(-int(set.colours[i]))});
}
