// Command line of kvirl on Linux, read before the program starts:
//
//   kvirl [--from-menu] [--default-figure FIGURE]... [--hosts] [--] [FIGURE...]
//   kvirl -h | --help | --version
//
// Only these words are options, and only before "--": --help (or -h) and
// --version answer whatever else stands there; "--" ends the options and is
// dropped; --default-figure FIGURE (up to three times) names a figure to
// show when no figure is named (the desktop entry's samples, so that "Open
// with" a file shows that file alone); --from-menu says that the desktop
// menu started kvirl, so that the window's F12 and Shift+F12 files go to
// the Pictures folder (host/capture_folder.h); --hosts prints the hosts kvirl
// would try for the figures named (one a line, on standard error) and ends,
// for scripts such as scripts/run. Every other argument is a figure
// name, passed to the program in order, as the program always took them:
// a name that begins with "-" is a name too.
#pragma once

#include <string>
#include <vector>

#include "figure/loader.h"

enum class ViewerCommand { RUN, HELP, VERSION, HOSTS };

struct ViewerCommandLine {
    ViewerCommand command = ViewerCommand::RUN;
    std::vector<std::string> figures;  // the program's arguments; empty: its usage text
    bool from_menu = false;            // started by the desktop entry (--from-menu)
};

// Parses the arguments after the program's name. Returns true with out
// filled, or false with a one-line message (no line end) in error.
bool parse_viewer_options(const std::vector<std::string>& args, ViewerCommandLine& out, std::string& error);

// The English text of --help, ending with a line end.
const char* viewer_help();

// The line kvirl adds on standard error when the loader gave up: the file
// and the reason, "kvirl: NAME: No such file or directory\n"; empty when
// the note holds no failure. program is the line's first word.
std::string load_failure_message(const LoadFailureNote& note, const char* program = "kvirl");
