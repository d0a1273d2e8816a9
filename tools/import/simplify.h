// Mesh simplification with meshoptimizer, one group of triangles at a
// time (a material, or a patch between creases), each on a compact copy of
// just the vertices it uses, so the work per group follows its own size.
// Every remaining triangle keeps its group's material, and with
// LOCKED_BORDERS the borders of every group stay exactly as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/import/model.h"

struct TriangleMesh {
    std::vector<uint32_t> triangles;  // three model vertex numbers each
    std::vector<uint32_t> materials;  // per triangle
    size_t count() const { return materials.size(); }
};

enum class SimplifyMethod {
    LOCKED_BORDERS,  // edge collapses; the border vertices of each group stay
    FREE_BORDERS,    // edge collapses; borders may move too
    CLUSTERED,       // vertices merged on a grid: fast, blind to topology, for a first rough cut
};

// Each group of the mesh (group_of: a dense group number per triangle;
// the triangles of a group share one material) reduced toward share (0..1)
// of its triangles, as far as a deviation of at most max_error (model
// units, the same for every group) allows. A group keeps more where the
// error bound or the method stops it; share 0 leaves the error bound as
// the only goal.
// Returns the largest deviation any group reached (model units).
double simplify_groups(const Model& model, const TriangleMesh& mesh, const std::vector<uint32_t>& group_of,
                       double share, double max_error, SimplifyMethod method, TriangleMesh& out);
