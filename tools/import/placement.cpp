#include "tools/import/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>


bool place_model(const Model& model, int radius, const std::string& name, Placement& out, std::string& error) {
    const size_t n = model.vertex_count();
    const float* p = model.positions.data();
    double low[3], high[3];
    for (int k = 0; k < 3; ++k) {
        low[k] = std::numeric_limits<double>::infinity();
        high[k] = -low[k];
    }
    for (size_t v = 0; v < n; ++v)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], double(p[3 * v + k]));
            high[k] = std::max(high[k], double(p[3 * v + k]));
        }
    out.radius = radius;
    for (int k = 0; k < 3; ++k) out.centre[k] = n ? low[k] / 2 + high[k] / 2 : 0.0;  // halves first: no overflow
    double farthest = 0.0;
    for (size_t v = 0; v < n; ++v) {
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            double d = double(p[3 * v + k]) - out.centre[k];
            d2 += d * d;
        }
        farthest = std::max(farthest, d2);
    }
    farthest = std::sqrt(farthest);
    if (!(farthest > 0.0) || !std::isfinite(farthest)) {
        error = name + ": the model is a single point, which has no size to scale";
        return false;
    }
    out.scale = double(radius) / farthest;
    return true;
}

void quantise_point(const double p[3], int radius, int16_t out[3]) {
    const long r2 = long(radius) * radius;
    long q[3];
    for (int k = 0; k < 3; ++k) q[k] = std::lround(p[k]);  // halves away from 0: the same for -p
    if (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] <= r2) {
        for (int k = 0; k < 3; ++k) out[k] = int16_t(q[k]);
        return;
    }
    // Within sqrt(3) / 2 of the sphere of radius R the nearest integer
    // point may lie outside: then the nearest of the eight corners of the
    // unit cube around p that lie inside. The corner toward the origin
    // (each coordinate truncated) is one of them and never farther out than
    // p. Corners equally near (up to rounding errors) are told apart by
    // which coordinates they take toward the origin, z before y before x,
    // so mirror images quantise alike: a cube's eight corners all give up
    // their z.
    double best_error = std::numeric_limits<double>::infinity();
    int best_inward = -1;
    for (int corner = 0; corner < 8; ++corner) {
        long c[3];
        double e = 0.0;
        int inward = 0;  // bit k: coordinate k moved toward the origin
        for (int k = 0; k < 3; ++k) {
            c[k] = long(corner >> k & 1 ? std::ceil(p[k]) : std::floor(p[k]));
            e += (double(c[k]) - p[k]) * (double(c[k]) - p[k]);
            if (std::labs(c[k]) < std::fabs(p[k])) inward |= 1 << k;
        }
        if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] > r2) continue;
        bool better = e < best_error - 1e-9 || (e <= best_error + 1e-9 && inward > best_inward);
        if (!better) continue;
        best_error = std::min(best_error, e);
        best_inward = inward;
        for (int k = 0; k < 3; ++k) out[k] = int16_t(c[k]);
    }
    if (best_inward < 0)
        for (int k = 0; k < 3; ++k) out[k] = int16_t(std::trunc(p[k]));  // p itself outside R
}

void quantise_model(const Model& model, const Placement& placement, Grid& out) {
    const size_t n = model.vertex_count();
    out.coords.clear();
    out.vertex_point.assign(n, 0);
    // Grid points by their packed coordinates (each -348..348 fits 10 bits),
    // an open-addressing table of point numbers.
    size_t size = 1024;
    while (size < 2 * n) size *= 2;
    std::vector<uint32_t> table(size, 0);
    std::vector<uint32_t> keys;
    const size_t mask = size - 1;
    for (size_t v = 0; v < n; ++v) {
        double p[3];
        for (int k = 0; k < 3; ++k) p[k] = (double(model.positions[3 * v + k]) - placement.centre[k]) * placement.scale;
        int16_t q[3];
        quantise_point(p, placement.radius, q);
        uint32_t key = uint32_t(q[0] + 512) << 20 | uint32_t(q[1] + 512) << 10 | uint32_t(q[2] + 512);
        uint64_t h = uint64_t(key) * 0x9E3779B97F4A7C15ull;
        size_t slot = size_t(h ^ h >> 29) & mask;
        while (table[slot] != 0 && keys[table[slot] - 1] != key) slot = (slot + 1) & mask;
        if (table[slot] == 0) {
            keys.push_back(key);
            out.coords.insert(out.coords.end(), q, q + 3);
            table[slot] = uint32_t(keys.size());
        }
        out.vertex_point[v] = table[slot] - 1;
    }
}
