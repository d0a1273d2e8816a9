// Parsing of kvirl-import's command line (see import_options.h). Every
// error is one line that names the offending argument.
#include "tools/import/import_options.h"

#include <string>

#include "tools/option_text.h"

namespace {

// One numeric option: its range, the member of ImportOptions it fills and the words that describe
// its value in an error. The member pointer lets parse_option store all of them through the same
// code.
struct NumberOption {
    const char* name;
    int low, high;
    int ImportOptions::*field;
    const char* what;
};

// A row's index is the option's slot in parse_option and in seen, and -o takes slot 3 after them.
// A new row therefore also needs the loop bound, the size of seen and the slot of -o changed.
const NumberOption NUMBER_OPTIONS[] = {
    {"--points", 1, IMPORT_MAX_RECORDS, &ImportOptions::points, "a whole number of records"},
    {"--radius", 1, IMPORT_MAX_RADIUS, &ImportOptions::radius, "a whole distance"},
    {"--colour", 1, 15, &ImportOptions::colour, "a palette colour"},
};

}  // namespace

const char* import_usage() {
    // Static, so that the pointer returned stays valid after the call.
    static const std::string text =
        "Usage: kvirl-import [--points N] [--radius R] [--colour C] [-o FIGURE] [--] MODEL\n"
        "Converts a 3-D model (OBJ, STL, PLY, OFF, 3DS, Collada, glTF and every other\n"
        "format assimp reads) into a kvirl figure file of lines and points. MODEL -\n"
        "reads the model from standard input (a format assimp knows by its content).\n"
        "\n"
        "  --points N   at most N records in the figure, 1 to 2100 (default 2099, the\n"
        "               most that kvirl loads without its \"For mange punkter\" warning)\n"
        "  --radius R   scale the model so that its farthest point lies R from the\n"
        "               origin, 1 to 348 (default " + std::to_string(IMPORT_DEFAULT_RADIUS) +
        ": the largest whose whole sphere\n"
        "               stays on the 640 x 350 screen at every angle, with a margin)\n"
        "  --colour C   draw everything in palette colour C, 1 to 15 (default: each\n"
        "               material's diffuse colour, the nearest of colours 1 to 15)\n"
        "  -o FIGURE    write the figure to FIGURE (default, or -: standard output)\n"
        "  -h, --help   show this text\n"
        "  --version    show the version\n"
        "\n"
        "Exit status: 0 done, 1 the model cannot be converted or the figure not\n"
        "written (nothing is written then), 2 a bad option.\n";
    return text.c_str();
}

namespace {

// --help and --version answer whatever else stands there (before "--").
bool answers_first(const std::vector<std::string>& args, ImportCommand& command) {
    // The scan does not tell options from their values, so "-o --help" shows the help. The first
    // of the two requests wins.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            command = ImportCommand::HELP;
            return true;
        }
        if (arg == "--version") {
            command = ImportCommand::VERSION;
            return true;
        }
    }
    return false;
}

// The option at args[i] and its value (inline or the next argument, which
// i then passes). seen: the three numbers, then -o.
bool parse_option(const std::vector<std::string>& args, size_t& i, bool (&seen)[4], ImportOptions& out,
                  std::string& error) {
    auto [name, value, has_inline_value] = split_option(args[i]);
    int slot = -1;
    for (int k = 0; k < 3; ++k)
        if (name == NUMBER_OPTIONS[k].name) slot = k;
    if (name == "-o") slot = 3;
    if (slot < 0) {
        error = "unknown option " + shown(name) + " (see kvirl-import --help)";
        return false;
    }
    // Tested before the value is looked for, so a repeated option is reported as such even when
    // its second value is missing or bad.
    if (seen[slot]) {
        error = name + " is given twice";
        return false;
    }
    seen[slot] = true;
    if (!has_inline_value) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        // Moves the caller's index, so that its loop does not take the value for a model. The
        // argument is taken whatever it looks like: after "-o", even "--" is a file name and does
        // not end the options.
        value = args[++i];
    }
    if (slot == 3) {
        // An empty output stands for standard output, so an empty name is refused here instead of
        // silently sending the figure there.
        if (value.empty()) {
            error = "-o needs a file name";
            return false;
        }
        out.output = value;
        return true;
    }
    const NumberOption& o = NUMBER_OPTIONS[slot];
    // The range applies to what is typed, not to the defaults: "--colour 0" is refused although 0
    // is the member's default, which leaves the materials' colours.
    if (!parse_bounded(value, o.low, o.high, out.*o.field)) {
        error = std::string(o.name) + " needs " + o.what + " from " + std::to_string(o.low) + " to " +
                std::to_string(o.high) + ", not " + shown(value);
        return false;
    }
    return true;
}

// Exactly one model, with a name.
bool choose_model(const std::vector<std::string>& models, ImportOptions& out, std::string& error) {
    if (models.empty()) {
        error = "no model file named (see kvirl-import --help)";
        return false;
    }
    if (models.size() > 1) {
        error = "one model file at a time, not " + shown(models[0]) + " and " + shown(models[1]);
        return false;
    }
    // An empty argument counts as a model in the caller's loop, so it gets this far and is refused
    // with its own message.
    out.model = models[0];
    if (out.model.empty()) {
        error = "the model's file name is empty";
        return false;
    }
    return true;
}

}  // namespace

// Starts from the defaults, looks for --help and --version, then sorts the arguments into options
// and models in one pass. The number of models is checked last, so a bad option is reported before
// a missing model. After a failure out may hold the options read so far.
bool parse_import_options(const std::vector<std::string>& args, ImportOptions& out,
                          ImportCommand& command, std::string& error) {
    out = ImportOptions();
    command = ImportCommand::CONVERT;
    if (answers_first(args, command)) return true;

    bool seen[4] = {false, false, false, false};
    std::vector<std::string> models;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument shorter than two characters is a model: "-" for standard input, or an empty
        // one. The length test also keeps arg[0] from being read in an empty string. Once "--" has
        // been passed, everything is a model, a second "--" included.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            models.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (!parse_option(args, i, seen, out, error)) {
            return false;
        }
    }
    return choose_model(models, out, error);
}
