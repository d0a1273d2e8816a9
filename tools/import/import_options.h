// Command line of kvirl-import:
//
//   kvirl-import [--points N] [--radius R] [--colour C] [-o FIGURE] [--] MODEL
//
// Options may stand before or after the model's name, up to "--"; a value
// follows as the next argument or, for the long options, after "="
// (--points=500). Each option may be given once. --help and --version may
// stand anywhere before "--" and win over everything else.
#pragma once

#include <string>
#include <vector>

constexpr int IMPORT_MAX_RECORDS = 2100;     // the loader's MAX_POINTS
constexpr int IMPORT_DEFAULT_RECORDS = 2099; // the most that loads without "For mange punkter"
constexpr int IMPORT_MAX_RADIUS = 348;       // farther out, some orientation reaches the eye's band
constexpr int IMPORT_DEFAULT_RADIUS = 190;

struct ImportOptions {
    int points = IMPORT_DEFAULT_RECORDS;  // most records in the figure, 1..2100
    int radius = IMPORT_DEFAULT_RADIUS;   // distance of the farthest point from the origin, 1..348
    int colour = 0;                       // 1..15 for every line and point; 0: the materials' colours
    std::string output;                   // the figure file; empty: standard output
    std::string model;                    // the model file
};

enum class ImportCommand { CONVERT, HELP, VERSION };

// Parses the arguments after the program name. Returns true with command
// and (for CONVERT) out filled, or false with a one-line message (no line
// end) in error.
bool parse_import_options(const std::vector<std::string>& args, ImportOptions& out,
                          ImportCommand& command, std::string& error);

// The text of --help, ending with a line end.
const char* import_usage();
