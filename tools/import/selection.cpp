#include "tools/import/selection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/import/chain.h"
#include "tools/import/simplify.h"

namespace {

constexpr size_t FULL_MESH_LIMIT = 200000;  // larger meshes are not tried whole
constexpr size_t WORKING_SIZE = 12;         // triangles per record of the budget in the working mesh
constexpr size_t CLUSTER_ABOVE = 4;         // times the working size: cut first by clustering
constexpr double CLUSTER_ERROR = 1.0;       // figure units: the most a first cut by clustering may move
constexpr int SEARCH_PASSES = 9;            // per search, after its first
constexpr double GOOD_ENOUGH = 0.97;        // of the budget: no further pass
constexpr double LEAST_FILL = 0.5;          // of the budget: a search that fills less has failed
constexpr double LEAST_ERROR = 0.05;        // figure units: the finest bound tried
constexpr double MOST_ERROR = 2.0 * 348;    // figure units: no bound at all
constexpr double LOCKING_WORTH = 2.0;       // locked borders are kept up to this times the free bound
constexpr double RANK_CUT_ERROR = 2.0;      // figure units: the mesh whose edges are cut by rank
constexpr float RANK_WEIGHT[4] = {0.0f, 1.0f, 1.5f, 2.0f};  // per EdgeKind: smooth, crease, outline

struct Candidate {
    std::vector<FigureEdge> edges;
    EdgeCounts counts;
    size_t records = 0;
    size_t triangles = 0;
    double error = 0.0;
};

void evaluate(const Model& model, const TriangleMesh& mesh, const Grid& grid, int colour, Candidate& c) {
    collect_edges(model, mesh.triangles, mesh.materials, grid, colour, c.edges, &c.counts);
    c.records = count_records(c.edges.data(), c.edges.size(), grid.size());
    c.triangles = mesh.count();
}

void take(Candidate& c, bool ranked, std::vector<FigureEdge>& out, SelectionReport& report) {
    report.triangles_used = c.triangles;
    report.counts = c.counts;
    report.ranked = ranked;
    report.error = c.error;
    out.swap(c.edges);
}

}  // namespace

void cut_by_rank(std::vector<FigureEdge>& edges, size_t point_count, size_t budget) {
    std::stable_sort(edges.begin(), edges.end(), [](const FigureEdge& x, const FigureEdge& y) {
        return x.length * RANK_WEIGHT[x.kind] > y.length * RANK_WEIGHT[y.kind];
    });
    // The records of a prefix never shrink as it grows (an edge adds one
    // record and takes at most one stroke away), so the longest prefix
    // that fits is found by halving.
    size_t low = 0, high = edges.size();
    while (low < high) {
        size_t mid = (low + high + 1) / 2;
        if (count_records(edges.data(), mid, point_count) <= budget) low = mid;
        else high = mid - 1;
    }
    edges.resize(low);
}

namespace {

// One selection's inputs and the meshes it works on.
struct Selection {
    const Model& model;
    const Grid& grid;
    double figure_scale;
    int colour;
    size_t budget;
    SelectionReport& report;
    TriangleMesh base;  // the model's triangles, or the working mesh cut from them
    TriangleMesh mesh;  // the latest pass's result

    void evaluate_base(Candidate& c) { evaluate(model, base, grid, colour, c); }

    // Cuts base down to the working size (WORKING_SIZE records' worth of
    // triangles per record of the budget) when it is larger; true when
    // it did.
    bool cut_to_working_size() {
        if (base.count() <= WORKING_SIZE * budget) return false;
        TriangleMesh working;
        const double unbounded = std::numeric_limits<double>::infinity();
        if (base.count() > CLUSTER_ABOVE * WORKING_SIZE * budget) {
            // Far above: a fast first cut by clustering to CLUSTER_ABOVE times
            // the working size, taken where it moved no vertex farther than
            // CLUSTER_ERROR on the figure (a smooth surface), not where it
            // tore small parts apart.
            double moved = simplify_groups(model, base, base.materials,
                                           double(CLUSTER_ABOVE * WORKING_SIZE * budget) / double(base.count()),
                                           unbounded, SimplifyMethod::CLUSTERED, working);
            ++report.passes;
            if (moved * figure_scale <= CLUSTER_ERROR) {
                base.triangles.swap(working.triangles);
                base.materials.swap(working.materials);
            }
        }
        simplify_groups(model, base, base.materials, double(WORKING_SIZE * budget) / double(base.count()), unbounded,
                        SimplifyMethod::LOCKED_BORDERS, working);
        ++report.passes;
        base.triangles.swap(working.triangles);
        base.materials.swap(working.materials);
        return true;
    }

    // One pass: every material simplified as far as the bound (figure
    // units) allows.
    void pass(SimplifyMethod method, double error, Candidate& c) {
        simplify_groups(model, base, base.materials, 0.0, error / figure_scale, method, mesh);
        ++report.passes;
        evaluate(model, mesh, grid, colour, c);
        c.error = error;
    }

    // The search of one method: false when even no bound at all leaves
    // too many records.
    bool search(SimplifyMethod method, Candidate& best) {
        pass(method, MOST_ERROR, best);
        if (best.records > budget) return false;
        double fits = MOST_ERROR, too_fine = LEAST_ERROR;  // bounds known to fit / taken not to
        const double goal = GOOD_ENOUGH * double(budget);
        for (int k = 0; k < SEARCH_PASSES && double(best.records) < goal; ++k) {
            double error = std::sqrt(fits * too_fine);
            Candidate c;
            pass(method, error, c);
            if (c.records <= budget) {
                fits = error;
                if (c.records > best.records) best = std::move(c);  // records nearly always grow as the bound shrinks
            } else {
                too_fine = error;
            }
        }
        return true;
    }

    // A model of separate pieces, clustered on a grid: the passes halve
    // their way to the finest grid (the most triangles kept) whose edges fit.
    void search_clustered(Candidate& best) {
        Candidate c;
        size_t fits = 0, too_many = base.count();  // triangle targets known to fit / not to
        const double goal = GOOD_ENOUGH * double(budget);
        for (int k = 0; k <= SEARCH_PASSES && double(best.records) < goal && too_many - fits > 1; ++k) {
            size_t target = k == 0 ? budget / 2 : (fits + too_many) / 2;
            simplify_groups(model, base, base.materials, double(target) / double(base.count()),
                            std::numeric_limits<double>::infinity(), SimplifyMethod::CLUSTERED, mesh);
            ++report.passes;
            evaluate(model, mesh, grid, colour, c);
            if (c.records <= budget) {
                fits = target;
                if (c.records > best.records) best = std::move(c);
            } else {
                too_many = target;
            }
        }
    }

    // The simplified selection, once neither the whole model nor the
    // working mesh fits; whole is the evaluation of the last of them.
    void simplify(Candidate& whole, std::vector<FigureEdge>& out) {
        // Borders locked first; freed when that fits only at a much coarser
        // bound, or not at all. A search whose best pass leaves most of the
        // budget unused went from too many edges to few in one step: the model
        // falls apart into pieces that vanish whole once the bound passes their
        // size, and what follows draws more of it.
        Candidate locked, free;
        const double least = LEAST_FILL * double(budget);
        const bool locked_fits = search(SimplifyMethod::LOCKED_BORDERS, locked) && double(locked.records) >= least;
        const bool free_fits = search(SimplifyMethod::FREE_BORDERS, free) && double(free.records) >= least;
        if (locked_fits && (!free_fits || locked.error <= LOCKING_WORTH * free.error)) {
            report.borders_kept = true;
            take(locked, false, out, report);
            return;
        }
        if (free_fits) {
            take(free, false, out, report);
            return;
        }
        // A model of separate pieces (mostly outline edges: a triangle soup,
        // whose neighbouring triangles miss each other's vertices by a little)
        // cannot be simplified piece by piece. Clustering its vertices on a
        // grid joins the pieces.
        if (2 * whole.counts.outline > whole.edges.size()) {
            Candidate best;
            search_clustered(best);
            if (double(best.records) >= least) {
                take(best, false, out, report);
                return;
            }
        }
        // Nothing fits: the longest edges of a mesh that deviates from the
        // model by about a pixel at most, or of the working mesh itself where
        // that bound already lets the pieces vanish.
        Candidate fine;
        pass(SimplifyMethod::FREE_BORDERS, RANK_CUT_ERROR, fine);
        Candidate& cut = fine.records >= budget ? fine : whole;
        cut_by_rank(cut.edges, grid.size(), budget);
        take(cut, true, out, report);
    }
};

}  // namespace

void select_edges(const Model& model, const Grid& grid, double figure_scale, int colour, size_t budget,
                  std::vector<FigureEdge>& out, SelectionReport& report) {
    report = SelectionReport();
    report.triangles_in = model.triangle_count();
    out.clear();
    if (budget == 0) return;

    Selection s{model, grid, figure_scale, colour, budget, report, {}, {}};
    s.base.triangles = model.triangles;
    s.base.materials = model.triangle_materials;
    Candidate whole;
    if (s.base.count() <= FULL_MESH_LIMIT) {
        s.evaluate_base(whole);
        if (whole.records <= budget || s.base.count() == 0) {  // no triangles: lines only, nothing to simplify
            bool ranked = whole.records > budget;
            if (ranked) cut_by_rank(whole.edges, grid.size(), budget);
            take(whole, ranked, out, report);
            return;
        }
    }
    report.simplified = true;
    if (s.cut_to_working_size()) {
        s.evaluate_base(whole);
        if (whole.records <= budget) {
            take(whole, false, out, report);
            return;
        }
    }
    s.simplify(whole, out);
}
