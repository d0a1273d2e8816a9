// kvirl-import's whole conversion, model file to figure text, and its
// command-line program.
#pragma once

#include <string>

#include "tools/import/import_options.h"
#include "tools/import/model_load.h"
#include "tools/import/selection.h"

struct ConversionReport {
    LoadTimes load;
    double total_seconds = 0.0;  // everything, reading the file included, writing excluded
    size_t vertices = 0;         // distinct positions of the model
    size_t triangles = 0, lines = 0, points = 0;  // the model's primitives
    SelectionReport selection;
    size_t edges = 0;     // distinct edges drawn
    size_t retraced = 0;  // edges drawn a second time in place of a move
    size_t strokes = 0;   // moves
    size_t plotted = 0;   // point records
    size_t records = 0;   // all records of the figure
};

// Converts options.model. False with a one-line message in error (the
// model cannot be read, has no geometry, no size, or coordinates that are
// not finite).
bool convert_model(const ImportOptions& options, std::string& figure, ConversionReport& report, std::string& error);

// The conversion after the reading: placement, edges, simplification,
// chaining, points, the figure's text (options.model only names the model
// in messages). The model must be sound as load_model hands it over.
bool convert_loaded_model(Model& model, const ImportOptions& options, std::string& figure, ConversionReport& report,
                          std::string& error);

// The program: options, conversion, output. Returns the exit status: 0, 1
// (conversion or output failed, nothing written), 2 (bad options).
int import_main(int argc, char** argv);
