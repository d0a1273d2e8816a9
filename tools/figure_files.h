// The figure arguments of kvirl and kvirl-record that are not figure files
// as the program reads them: "-" and 3-D models.
//
// - "-" is standard input, read whole when the loader comes to it (a file
//   named "-" is "./-"); every "-" of one run gives the same bytes.
// - A model (told by its extension, then by its content: model_format.h)
//   is turned into a figure by kvirl-import with its defaults, run as a
//   child process with fixed arguments (`kvirl-import -o - -- NAME`, or
//   `-- -` with the bytes of standard input), from the folder the running
//   binary stands in: no shell, no search of PATH. kvirl-import reads the
//   model in a child of its own under limits, so no model can take the
//   viewer down. The figure it writes is what the loader then reads.
//
// Everything else goes to the loader untouched, opened exactly as the
// loader opens it. The work is done when the loader opens the file (after
// the adapter check, in the order of the arguments), so the program's
// messages and their order stay its own: a model that cannot be imported
// reads to the loader as an empty file, "Feil filformat" and status 255,
// and the English line on standard error names the file and the reason.
#pragma once

#include <string>
#include <vector>

// Puts the loader's opener in place for program ("kvirl", "kvirl-record":
// the first word of its lines). When figures holds "-", standard input is
// moved aside for the figure and, with terminal_from_tty, /dev/tty (the
// controlling terminal; /dev/null without one) takes its place, so that a
// terminal host tests for a terminal and reads its keys there.
void figure_files_begin(const char* program, const std::vector<std::string>& figures, bool terminal_from_tty);

// The English line for the file the loader gave up on, as
// "kvirl: duck.dae: <why>\n"; empty when the loader did not give up.
std::string refused_file_line();

// Whether the viewer would load figures (files dropped onto the window):
// kvirl-record beside this binary runs on them for one frame. False with
// "NAME: reason" (no line end) in refusal.
bool figures_would_load(const std::vector<std::string>& figures, std::string& refusal);

// Whether the figure names contain "-" (standard input).
bool figures_read_standard_input(const std::vector<std::string>& figures);
