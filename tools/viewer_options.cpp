// Parsing of kvirl's command line (see viewer_options.h).
#include "tools/viewer_options.h"

#include <cstring>

#include "figure/figure_table.h"
#include "tools/option_text.h"

// Reads kvirl's arguments into a ViewerCommandLine, and words the help text and the line for a
// figure that failed to load. parse_viewer_options goes from left to right and treats any word it
// does not know as a figure name, not as an error. Names given with --default-figure are kept
// apart until the end, since a figure named later makes them void. load_failure_message takes no
// part in the parsing: it works from the loader's note alone.
const char* viewer_help() {
    return "Usage: kvirl [OPTION]... [--] FIGURE [FIGURE [FIGURE]]\n"
           "       kvirl -h | --help | --version\n"
           "Turns one to three wireframe figures in 3-D on an emulated 640 x 350,\n"
           "16-colour EGA screen: in a window when there is a display, otherwise in\n"
           "the terminal it runs in. A figure file holds one record x,y,z,pen a line.\n"
           "A FIGURE may also be a 3-D model (OBJ, STL, PLY, glTF, Collada, 3DS ...,\n"
           "told by its extension, then by its content): kvirl-import turns it into a\n"
           "figure with its defaults. FIGURE - is read from standard input (the\n"
           "terminal's keys then come from /dev/tty); ./- names a file.\n"
           "Without FIGURE it prints the program's own usage text (in Norwegian).\n"
           "\n"
           "Keys (the speeds of the turning about x, y, z, shared by all figures):\n"
           "  Q W E   faster        A S D   slower\n"
           "  Z X C   reverse       V B N   stop\n"
           "  1 2 3   make figure 1, 2 or 3 stand still or turn again\n"
           "  Escape  end\n"
           "  F12     save the picture as kvirl-NNNN.png; Shift+F12 record kvirl-NNNN.gif;\n"
           "          Ctrl+F12 save its lines as kvirl-NNNN.svg\n"
           "  Alt+Enter  full screen (the window)\n"
           "  F11     the monitor look on or off (the window; remembered)\n"
           "\n"
           "Options (only before \"--\"; every other argument is a figure file):\n"
           "  -h, --help                print this text and end\n"
           "  --version                 print the version and end\n"
           "  --default-figure FIGURE   show FIGURE when no figure is named (up to 3)\n"
           "  --from-menu               started from the desktop menu: F12 and Shift+F12\n"
           "                            save into the Pictures folder (KVIRL in it)\n"
           "  --hosts                   print the hosts kvirl would try, in order, one a\n"
           "                            line on standard error (for scripts), and end\n"
           "  --                        every argument after it is a figure file\n"
           "\n"
           "Environment:\n"
           "  KVIRL_HOST      window or terminal: only that host (default: the window\n"
           "                  when a display is there (DISPLAY, WAYLAND_DISPLAY), else\n"
           "                  the terminal when standard input (with FIGURE -: /dev/tty)\n"
           "                  and standard output are terminals)\n"
           "  KVIRL_TERMINAL  symbols, sixels or kitty: how the terminal host draws\n"
           "  KVIRL_PRESENT   renderer, surface or texture: how the window presents\n"
           "  COLORTERM       truecolor or 24bit: the terminal takes 24-bit colours\n"
           "  TERM            the terminal's kind; dumb or unset: no terminal to draw in\n"
           "\n"
           "Exit status: 0 done (or Escape), 2 a bad option, 255 a fatal error\n"
           "(FEIL: ...; a model that cannot be imported gives Feil filformat), 3 the\n"
           "divide error. The program's messages are Norwegian; a file that cannot\n"
           "be loaded is also named on standard error, in English, with the reason.\n"
           "Manual: man kvirl (or man -l docs/kvirl.1 in the source tree);\n"
           "kvirl-record(1) runs the same viewer without a display; kvirl-import(1).\n";
}

bool parse_viewer_options(const std::vector<std::string>& args, ViewerCommandLine& out, std::string& error) {
    out = ViewerCommandLine();
    // Held aside because figures may still follow: --default-figure a b must give only b, while
    // --default-figure a alone gives a.
    std::vector<std::string> defaults;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Has to be the first test, so that after "--" even --help or a second "--" is a figure
        // name.
        if (options_done) {
            out.figures.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "-h" || arg == "--help") {
            // Returns at once: later words are not read, and the default figures are not put into
            // out. It replaces HOSTS if --hosts came earlier, but an error further left has
            // already ended the parsing.
            out.command = ViewerCommand::HELP;
            return true;
        } else if (arg == "--version") {
            out.command = ViewerCommand::VERSION;
            return true;
        } else if (arg == "--hosts") {
            // Carries on instead of returning, because the hosts depend on the figures, which may
            // come after this word. A later --help or --version still takes over the command.
            out.command = ViewerCommand::HOSTS;
        } else if (arg == "--from-menu") {
            out.from_menu = true;
        } else if (arg == "--default-figure" || arg.rfind("--default-figure=", 0) == 0) {
            // The condition above accepts the bare word or the word followed by "=". Something
            // like --default-figures fits neither and becomes a figure name.
            OptionWord word = split_option(arg);
            if (!word.has_inline_value) {
                if (i + 1 >= args.size()) {
                    error = "--default-figure needs a figure file";
                    return false;
                }
                // Steps past the value so that the loop does not read it again as an argument. Any
                // word is taken, even "--", which then does not end the options.
                word.value = args[++i];
            }
            // Placed after both ways of giving the value have met, so one rule covers them. An
            // empty argument on its own, in contrast, is passed on as a figure name.
            if (word.value.empty()) {
                error = "--default-figure needs a figure file, not an empty name";
                return false;
            }
            // Tested before the push, so MAX_FIGURES names are accepted and the next one fails.
            // Figures named directly are not counted here.
            if (defaults.size() == size_t(MAX_FIGURES)) {
                error = "--default-figure is given more than " + std::to_string(MAX_FIGURES) + " times";
                return false;
            }
            defaults.push_back(word.value);
        } else {
            out.figures.push_back(arg);
        }
    }
    // With neither figures nor defaults the list stays empty, which is how a request for the
    // program's own usage text is passed on.
    if (out.figures.empty()) out.figures = defaults;
    return true;
}

std::string load_failure_message(const LoadFailureNote& note, const char* program) {
    // Both tests come before the name is joined into the line, since a null pointer cannot be
    // appended to a string. Callers can therefore pass a note without a failure and get an empty
    // text.
    if (note.kind == LoadFailure::NONE || !note.file_name) return "";
    std::string reason;
    switch (note.kind) {
    case LoadFailure::OPEN:
    case LoadFailure::READ:
    // These three share the system's text for the number saved in the note, not the current errno,
    // which later calls may have changed. Assigning to reason copies the text, as strerror may
    // reuse its buffer. A wrong format has no such number and gets a fixed text.
    case LoadFailure::MEMORY: reason = std::strerror(note.error_number); break;
    case LoadFailure::FORMAT: reason = "not a figure file (each record is four integers x,y,z,pen)"; break;
    case LoadFailure::NONE: break;
    }
    // Wrapping program in a string first makes each + join strings. The line end is included here,
    // unlike in the parser's messages, so the result can be printed as it is.
    return std::string(program) + ": " + note.file_name + ": " + reason + "\n";
}
