// The conversion pipeline: load, place and quantise, choose the edges,
// chain them, add the points, print.
//
// The budget of records is shared when a model has both edges and points:
// the points are promised up to a quarter of it (fewer when there are
// fewer), the edges get the rest, and the points then take whatever the
// edges left. A figure whose edges and points all vanished (a budget of
// one record, or a model squeezed into one grid point) shows the model's
// vertices as points instead, so it is never empty.
#include "tools/import/convert.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "media/file_identity.h"
#include "tools/import/chain.h"
#include "tools/option_text.h"
#include "tools/import/figure_output.h"
#include "tools/import/placement.h"
#include "tools/import/points.h"

#ifndef KVIRL_VERSION
#define KVIRL_VERSION "unknown"
#endif

bool convert_model(const ImportOptions& options, std::string& figure, ConversionReport& report, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    report = ConversionReport();
    Model model;
    if (!load_model(options.model, model, error, &report.load)) return false;
    LoadTimes load = report.load;
    bool ok = convert_loaded_model(model, options, figure, report, error);
    report.load = load;
    report.total_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

bool convert_loaded_model(Model& model, const ImportOptions& options, std::string& figure, ConversionReport& report,
                          std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    report = ConversionReport();
    report.vertices = model.vertex_count();
    report.triangles = model.triangle_count();
    report.lines = model.line_count();
    report.points = model.points.size();

    Placement placement;
    if (!place_model(model, options.radius, options.model == "-" ? "standard input" : options.model, placement, error))
        return false;
    Grid grid;
    quantise_model(model, placement, grid);

    const size_t budget = size_t(options.points);
    PointSet points;
    gather_points(model, grid, options.colour, false, {}, points);
    const bool has_edges = !model.triangles.empty() || !model.lines.empty();
    size_t edge_budget = has_edges ? budget - std::min(points.size(), budget / 4) : 0;

    std::vector<FigureEdge> edges;
    select_edges(model, grid, placement.scale, options.colour, edge_budget, edges, report.selection);
    std::vector<StrokeRecord> records;
    report.strokes = chain_edges(edges, grid.size(), records);
    report.edges = edges.size();
    report.retraced = records.size() - report.strokes - report.edges;

    if (!points.points.empty() && records.size() < budget) {
        std::vector<uint8_t> drawn(grid.size(), 0);
        for (const StrokeRecord& r : records) drawn[r.point] = 1;
        gather_points(model, grid, options.colour, false, drawn, points);
        plot_points(points, grid, budget - records.size(), records);
    }
    if (records.empty()) {
        gather_points(model, grid, options.colour, true, {}, points);
        plot_points(points, grid, budget, records);
    }
    report.records = records.size();
    report.plotted = report.records - report.edges - report.retraced - report.strokes;
    figure = figure_text(records, grid);
    report.total_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

int import_main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ImportOptions options;
    ImportCommand command;
    std::string error;
    if (!parse_import_options(args, options, command, error)) {
        std::fprintf(stderr, "kvirl-import: %s\n", error.c_str());
        return 2;
    }
    // A figure written over the model (by any spelling, a link or a hard
    // link included) would lose the model. "-" is no file on either side:
    // standard input, standard output.
    const bool output_file = !options.output.empty() && options.output != "-";
    if (command == ImportCommand::CONVERT && output_file && options.model != "-" &&
        same_file(options.output, options.model)) {
        std::fprintf(stderr, "kvirl-import: -o names the model file %s\n", shown(options.model).c_str());
        return 2;
    }
    // The model on standard input: the file standard input reads, by any
    // name (/dev/stdin, a hard link).
    if (command == ImportCommand::CONVERT && output_file && options.model == "-" &&
        same_file_as_descriptor(options.output, 0)) {
        std::fprintf(stderr, "kvirl-import: -o names the file standard input reads the model from\n");
        return 2;
    }
    if (command == ImportCommand::HELP) {
        std::fputs(import_usage(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (command == ImportCommand::VERSION) {
        std::puts("kvirl-import " KVIRL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::string figure;
    ConversionReport report;
    if (!convert_model(options, figure, report, error) || !write_figure(figure, options.output, error)) {
        std::fprintf(stderr, "kvirl-import: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
