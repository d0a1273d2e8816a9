// Euler chaining over flat arrays: union-find for the connected parts,
// degrees for the odd vertices, an adjacency list in one array, and the
// iterative form of Hierholzer's walk.
#include "tools/import/chain.h"

#include <algorithm>

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// Vertices numbered densely in the order the edges first name them.
struct LocalVertices {
    std::vector<uint32_t> local_of;  // grid point -> local number, NONE when unused
    std::vector<uint32_t> grid_of;   // local number -> grid point

    explicit LocalVertices(size_t point_count) : local_of(point_count, NONE) {}
    uint32_t operator()(uint32_t point) {
        uint32_t& l = local_of[point];
        if (l == NONE) {
            l = uint32_t(grid_of.size());
            grid_of.push_back(point);
        }
        return l;
    }
};

struct DisjointSets {
    std::vector<uint32_t> parent;
    explicit DisjointSets(size_t n) : parent(n) {
        for (size_t i = 0; i < n; ++i) parent[i] = uint32_t(i);
    }
    uint32_t find(uint32_t v) {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    }
    void join(uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

}  // namespace

size_t count_records(const FigureEdge* edges, size_t count, size_t point_count) {
    LocalVertices local(point_count);
    std::vector<uint32_t> ends(2 * count);
    for (size_t i = 0; i < count; ++i) {
        ends[2 * i] = local(edges[i].a);
        ends[2 * i + 1] = local(edges[i].b);
    }
    const size_t n = local.grid_of.size();
    DisjointSets sets(n);
    std::vector<uint8_t> odd(n, 0);
    for (size_t i = 0; i < count; ++i) {
        sets.join(ends[2 * i], ends[2 * i + 1]);
        odd[ends[2 * i]] ^= 1;
        odd[ends[2 * i + 1]] ^= 1;
    }
    std::vector<uint32_t> odd_in(n, 0);  // per root: odd vertices of its part
    for (size_t v = 0; v < n; ++v) odd_in[sets.find(uint32_t(v))] += odd[v];
    size_t strokes = 0;
    for (size_t v = 0; v < n; ++v)
        if (sets.parent[v] == v) strokes += std::max<uint32_t>(1, odd_in[v] / 2);
    return count + strokes;
}

size_t chain_edges(const std::vector<FigureEdge>& edges, size_t point_count, std::vector<StrokeRecord>& out) {
    if (edges.empty()) return 0;
    LocalVertices local(point_count);
    struct Edge {
        uint32_t a, b;
        int8_t pen;  // 1..15, or 0 for a virtual edge (a move)
    };
    std::vector<Edge> all;
    all.reserve(edges.size() * 3 / 2 + 16);
    for (const FigureEdge& e : edges) all.push_back({local(e.a), local(e.b), int8_t(e.colour)});
    const size_t n = local.grid_of.size();
    const size_t real = all.size();

    DisjointSets sets(n);
    std::vector<uint8_t> odd(n, 0);
    for (const Edge& e : all) {
        sets.join(e.a, e.b);
        odd[e.a] ^= 1;
        odd[e.b] ^= 1;
    }
    std::vector<uint32_t> odd_in(n, 0);
    for (size_t v = 0; v < n; ++v) odd_in[sets.find(uint32_t(v))] += odd[v];

    // Edges drawn twice between odd vertices, k - 1 at most per part, the
    // shortest first (the least drawn over).
    std::vector<uint32_t> allowed(n, 0);
    for (size_t v = 0; v < n; ++v)
        if (sets.parent[v] == v && odd_in[v] >= 4) allowed[v] = odd_in[v] / 2 - 1;
    std::vector<uint32_t> by_length(real);
    for (size_t i = 0; i < real; ++i) by_length[i] = uint32_t(i);
    std::stable_sort(by_length.begin(), by_length.end(),
                     [&](uint32_t x, uint32_t y) { return edges[x].length < edges[y].length; });
    for (uint32_t i : by_length) {
        Edge e = all[i];
        uint32_t r = sets.find(e.a);
        if (allowed[r] == 0 || !odd[e.a] || !odd[e.b]) continue;
        all.push_back(e);
        odd[e.a] = odd[e.b] = 0;
        --allowed[r];
    }
    // The remaining odd vertices of each part paired by virtual edges.
    std::vector<uint32_t> waiting(n, NONE);  // per root: an odd vertex without a partner yet
    for (uint32_t v = 0; v < n; ++v) {
        if (!odd[v]) continue;
        uint32_t r = sets.find(v);
        if (waiting[r] == NONE) {
            waiting[r] = v;
        } else {
            all.push_back({waiting[r], v, 0});
            waiting[r] = NONE;
        }
    }

    // Adjacency: the edges at each vertex, in one array.
    std::vector<uint32_t> first(n + 1, 0);
    for (const Edge& e : all) {
        ++first[e.a + 1];
        ++first[e.b + 1];
    }
    for (size_t v = 0; v < n; ++v) first[v + 1] += first[v];
    std::vector<uint32_t> at(first[n]);
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (uint32_t i = 0; i < all.size(); ++i) {
        at[fill[all[i].a]++] = i;
        at[fill[all[i].b]++] = i;
    }
    std::vector<uint32_t> next = std::vector<uint32_t>(first.begin(), first.end() - 1);
    std::vector<uint8_t> used(all.size(), 0);

    size_t strokes = 0;
    std::vector<uint32_t> stack_vertex, stack_edge, circuit_vertex, circuit_edge;
    for (uint32_t start = 0; start < n; ++start) {
        if (next[start] == first[start + 1]) continue;
        // Hierholzer: the vertices in the order they are left for good form
        // an Euler circuit; the edge between circuit entries i and i + 1 is
        // the one by which entry i was reached.
        stack_vertex.assign(1, start);
        stack_edge.assign(1, NONE);
        circuit_vertex.clear();
        circuit_edge.clear();
        while (!stack_vertex.empty()) {
            uint32_t v = stack_vertex.back();
            while (next[v] < first[v + 1] && used[at[next[v]]]) ++next[v];
            if (next[v] == first[v + 1]) {
                circuit_vertex.push_back(v);
                circuit_edge.push_back(stack_edge.back());
                stack_vertex.pop_back();
                stack_edge.pop_back();
            } else {
                uint32_t e = at[next[v]++];
                used[e] = 1;
                stack_vertex.push_back(all[e].a == v ? all[e].b : all[e].a);
                stack_edge.push_back(e);
            }
        }
        // circuit_vertex[0 .. m], circuit_vertex[m] == circuit_vertex[0];
        // edge i joins entries i and i + 1.
        const size_t m = circuit_vertex.size() - 1;
        size_t begin = 0;  // the circuit is cut after a virtual edge, if it has one
        for (size_t i = 0; i < m; ++i)
            if (all[circuit_edge[i]].pen == 0) {
                begin = i + 1;
                break;
            }
        bool pen_down = false;
        for (size_t s = 0; s < m; ++s) {
            size_t i = (begin + s) % m;
            const Edge& e = all[circuit_edge[i]];
            if (e.pen == 0) {
                pen_down = false;
                continue;
            }
            if (!pen_down) {
                out.push_back({local.grid_of[circuit_vertex[i]], 0});
                ++strokes;
                pen_down = true;
            }
            out.push_back({local.grid_of[circuit_vertex[i + 1]], e.pen});
        }
    }
    return strokes;
}
