/*
 * Triangles are sorted by group, and each group in turn is renumbered onto a small vertex array of
 * its own, given to meshoptimizer and translated back to model vertex numbers. The model's
 * positions are only read: what remains uses a subset of its vertices, none of them moved. Output
 * comes group by group, so triangles do not keep their order in the mesh.
 */
#include "tools/import/simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>

// out is emptied before the mesh is read, so it must be neither mesh itself nor the owner of
// group_of.
double simplify_groups(const Model& model, const TriangleMesh& mesh, const std::vector<uint32_t>& group_of,
                       double share, double max_error, SimplifyMethod method, TriangleMesh& out) {
    out.triangles.clear();
    out.materials.clear();
    const size_t n = mesh.count();
    double reached = 0.0;
    if (n == 0) return reached;
    share = std::clamp(share, 0.0, 1.0);

    // Triangles by group: a counting sort of their numbers.
    uint32_t groups = 0;
    for (uint32_t g : group_of) groups = std::max(groups, g + 1);
    // Groups {1, 0, 1} are counted as {0, 1, 2}, summed to starts {0, 1, 3}, and give order {1, 0,
    // 2}.
    std::vector<uint32_t> first(size_t(groups) + 1, 0);
    for (uint32_t g : group_of) ++first[g + 1];
    for (uint32_t g = 0; g < groups; ++g) first[g + 1] += first[g];
    std::vector<uint32_t> order(n);
    {
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (uint32_t t = 0; t < n; ++t) order[fill[group_of[t]]++] = t;
    }

    std::vector<uint32_t> local_of(model.vertex_count(), UINT32_MAX);
    std::vector<uint32_t> model_of;
    std::vector<float> positions;
    std::vector<uint32_t> indices, result;
    const unsigned options = method == SimplifyMethod::LOCKED_BORDERS ? meshopt_SimplifyLockBorder : 0;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t count = first[g + 1] - first[g];
        if (count == 0) continue;
        const uint32_t material = mesh.materials[order[first[g]]];
        // Whole triangles, rounded down: 10 at share 0.25 give 2, so 6 indices.
        const size_t want = size_t(std::floor(double(count) * share)) * 3;
        if (want >= 3 * size_t(count) || count == 1) {  // kept whole
            for (uint32_t k = first[g]; k < first[g + 1]; ++k)
                out.triangles.insert(out.triangles.end(), &mesh.triangles[3 * size_t(order[k])],
                                     &mesh.triangles[3 * size_t(order[k])] + 3);
            out.materials.insert(out.materials.end(), count, material);
            continue;
        }
        model_of.clear();
        positions.clear();
        indices.clear();
        for (uint32_t k = first[g]; k < first[g + 1]; ++k) {
            const uint32_t* t = &mesh.triangles[3 * size_t(order[k])];
            for (int c = 0; c < 3; ++c) {
                uint32_t& l = local_of[t[c]];
                if (l == UINT32_MAX) {
                    l = uint32_t(model_of.size());
                    model_of.push_back(t[c]);
                    const float* p = &model.positions[3 * size_t(t[c])];
                    positions.insert(positions.end(), p, p + 3);
                }
                indices.push_back(l);
            }
        }
        // meshopt_simplify may write as many indices as it reads, whatever the target.
        result.resize(indices.size());
        // meshoptimizer's bound is relative to the group's own extent; 1 is
        // no bound at all.
        const double extent = meshopt_simplifyScale(positions.data(), model_of.size(), 3 * sizeof(float));
        // An extent of 200 and a max_error of 1 give 0.005; an infinite max_error is capped at 1.
        // Extent 0, all points in one place, must not become a divisor.
        const float error = extent > 0 ? float(std::min(1.0, max_error / extent)) : 1.0f;
        float group_reached = 0.0f;  // relative to the extent, as the bound
        const size_t kept =
            method == SimplifyMethod::CLUSTERED
                ? meshopt_simplifySloppy(result.data(), indices.data(), indices.size(), positions.data(),
                                         model_of.size(), 3 * sizeof(float), want, error, &group_reached)
                : meshopt_simplify(result.data(), indices.data(), indices.size(), positions.data(),
                                   model_of.size(), 3 * sizeof(float), want, error, options, &group_reached);
        reached = std::max(reached, double(group_reached) * extent);
        for (size_t i = 0; i < kept; ++i) out.triangles.push_back(model_of[result[i]]);
        out.materials.insert(out.materials.end(), kept / 3, material);
        // Entries left set would give the next group local numbers of this one; resetting just
        // these avoids a pass over all the model's vertices per group.
        for (uint32_t v : model_of) local_of[v] = UINT32_MAX;
    }
    return reached;
}
