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

namespace {

// An edge between local vertices: pen 1..15, or 0 for a virtual edge (a move).
struct ChainEdge {
    uint32_t a, b;
    int8_t pen;
};

// The parts of the graph and the odd vertices of each.
struct Parts {
    DisjointSets sets;
    std::vector<uint8_t> odd;      // per vertex
    std::vector<uint32_t> odd_in;  // per root: odd vertices of its part

    Parts(const std::vector<ChainEdge>& all, size_t n) : sets(n), odd(n, 0), odd_in(n, 0) {
        for (const ChainEdge& e : all) {
            sets.join(e.a, e.b);
            odd[e.a] ^= 1;
            odd[e.b] ^= 1;
        }
        for (size_t v = 0; v < n; ++v) odd_in[sets.find(uint32_t(v))] += odd[v];
    }
};

// Edges drawn twice between odd vertices, k - 1 at most per part, the
// shortest first (the least drawn over).
void double_short_edges(const std::vector<FigureEdge>& edges, Parts& parts, std::vector<ChainEdge>& all) {
    const size_t n = parts.odd.size(), real = edges.size();
    std::vector<uint32_t> allowed(n, 0);
    for (size_t v = 0; v < n; ++v)
        if (parts.sets.parent[v] == v && parts.odd_in[v] >= 4) allowed[v] = parts.odd_in[v] / 2 - 1;
    std::vector<uint32_t> by_length(real);
    for (size_t i = 0; i < real; ++i) by_length[i] = uint32_t(i);
    std::stable_sort(by_length.begin(), by_length.end(),
                     [&](uint32_t x, uint32_t y) { return edges[x].length < edges[y].length; });
    std::vector<uint8_t>& odd = parts.odd;
    for (uint32_t i : by_length) {
        ChainEdge e = all[i];
        uint32_t r = parts.sets.find(e.a);
        if (allowed[r] == 0 || !odd[e.a] || !odd[e.b]) continue;
        all.push_back(e);
        odd[e.a] = odd[e.b] = 0;
        --allowed[r];
    }
}

// The remaining odd vertices of each part paired by virtual edges.
void pair_odd_vertices(Parts& parts, std::vector<ChainEdge>& all) {
    const uint32_t n = uint32_t(parts.odd.size());
    std::vector<uint32_t> waiting(n, NONE);  // per root: an odd vertex without a partner yet
    for (uint32_t v = 0; v < n; ++v) {
        if (!parts.odd[v]) continue;
        uint32_t r = parts.sets.find(v);
        if (waiting[r] == NONE) {
            waiting[r] = v;
        } else {
            all.push_back({waiting[r], v, 0});
            waiting[r] = NONE;
        }
    }
}

// The edges at each vertex, in one array: those of v are at[first[v]] up
// to at[first[v + 1]]; next[v] is the first of them not yet walked.
struct Adjacency {
    std::vector<uint32_t> first, at, next;

    Adjacency(const std::vector<ChainEdge>& all, size_t n) : first(n + 1, 0) {
        for (const ChainEdge& e : all) {
            ++first[e.a + 1];
            ++first[e.b + 1];
        }
        for (size_t v = 0; v < n; ++v) first[v + 1] += first[v];
        at.resize(first[n]);
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (uint32_t i = 0; i < all.size(); ++i) {
            at[fill[all[i].a]++] = i;
            at[fill[all[i].b]++] = i;
        }
        next.assign(first.begin(), first.end() - 1);
    }
    bool walked(uint32_t v) const { return next[v] == first[v + 1]; }
};

// Hierholzer's walk from start: the vertices in the order they are left
// for good form an Euler circuit, circuit_vertex[0 .. m] with
// circuit_vertex[m] == circuit_vertex[0]; circuit_edge[i], the edge by
// which entry i was reached, joins entries i and i + 1.
struct Circuit {
    std::vector<uint32_t> stack_vertex, stack_edge, vertex, edge;

    void walk(uint32_t start, const std::vector<ChainEdge>& all, Adjacency& adj, std::vector<uint8_t>& used) {
        stack_vertex.assign(1, start);
        stack_edge.assign(1, NONE);
        vertex.clear();
        edge.clear();
        while (!stack_vertex.empty()) {
            uint32_t v = stack_vertex.back();
            while (adj.next[v] < adj.first[v + 1] && used[adj.at[adj.next[v]]]) ++adj.next[v];
            if (adj.walked(v)) {
                vertex.push_back(v);
                edge.push_back(stack_edge.back());
                stack_vertex.pop_back();
                stack_edge.pop_back();
            } else {
                uint32_t e = adj.at[adj.next[v]++];
                used[e] = 1;
                stack_vertex.push_back(all[e].a == v ? all[e].b : all[e].a);
                stack_edge.push_back(e);
            }
        }
    }
};

// The circuit as records, cut after a virtual edge if it has one: a move
// to the start of every stroke, then its lines. Returns the strokes.
size_t emit_circuit(const Circuit& c, const std::vector<ChainEdge>& all, const LocalVertices& local,
                    std::vector<StrokeRecord>& out) {
    const size_t m = c.vertex.size() - 1;
    size_t begin = 0;
    for (size_t i = 0; i < m; ++i)
        if (all[c.edge[i]].pen == 0) {
            begin = i + 1;
            break;
        }
    size_t strokes = 0;
    bool pen_down = false;
    for (size_t s = 0; s < m; ++s) {
        size_t i = (begin + s) % m;
        const ChainEdge& e = all[c.edge[i]];
        if (e.pen == 0) {
            pen_down = false;
            continue;
        }
        if (!pen_down) {
            out.push_back({local.grid_of[c.vertex[i]], 0});
            ++strokes;
            pen_down = true;
        }
        out.push_back({local.grid_of[c.vertex[i + 1]], e.pen});
    }
    return strokes;
}

}  // namespace

size_t chain_edges(const std::vector<FigureEdge>& edges, size_t point_count, std::vector<StrokeRecord>& out) {
    if (edges.empty()) return 0;
    LocalVertices local(point_count);
    std::vector<ChainEdge> all;
    all.reserve(edges.size() * 3 / 2 + 16);
    for (const FigureEdge& e : edges) all.push_back({local(e.a), local(e.b), int8_t(e.colour)});
    const size_t n = local.grid_of.size();
    Parts parts(all, n);
    double_short_edges(edges, parts, all);
    pair_odd_vertices(parts, all);
    Adjacency adj(all, n);
    std::vector<uint8_t> used(all.size(), 0);
    Circuit circuit;
    size_t strokes = 0;
    for (uint32_t start = 0; start < n; ++start) {
        if (adj.walked(start)) continue;
        circuit.walk(start, all, adj, used);
        strokes += emit_circuit(circuit, all, local, out);
    }
    return strokes;
}
