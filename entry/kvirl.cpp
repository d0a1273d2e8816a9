// Entry point of kvirl: its own options (--help, --version, "--"), the PC
// with the host the user can see (see host/host_choice.h), then the
// program on the figure names.
//
// The desktop entry starts `kvirl --from-menu --default-figure ... -- %F`:
// --from-menu sends the window's F12 and Shift+F12 files to the Pictures
// folder (host/capture_folder.h) instead of the current one. (The menu
// starts no terminal: the terminal host saves into the current folder
// always.)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kvirl_main.h"
#include "figure/loader.h"
#include "host/capture_folder.h"
#include "host/host_choice.h"
#include "host/terminal/terminal_host.h"
#include "host/window/sdl_host.h"
#include "pc/bios.h"
#include "tools/figure_files.h"
#include "tools/viewer_options.h"

#ifndef KVIRL_VERSION
#define KVIRL_VERSION "unknown"
#endif

namespace {

// At exit after a fatal error of the loader: the program's message on
// standard output names no file, so say which one and why, in English, on
// standard error (the program's own output stays as it is).
void tell_load_failure() {
    const std::string line = refused_file_line();
    if (line.empty()) return;
    std::fflush(stdout);  // the program's message first, where both reach one terminal
    std::fputs(line.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    static ViewerCommandLine command_line;  // outlives main: the exit handler reads its names
    std::string error;
    if (!parse_viewer_options(std::vector<std::string>(argv + 1, argv + argc), command_line, error)) {
        std::fprintf(stderr, "kvirl: %s (see kvirl --help)\n", error.c_str());
        return 2;
    }
    if (command_line.command != ViewerCommand::RUN) {
        std::fputs(command_line.command == ViewerCommand::HELP ? viewer_help() : "kvirl " KVIRL_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The program's argv: its own name, then the figure names.
    std::vector<char*> program_args{argv[0]};
    for (std::string& name : command_line.figures) program_args.push_back(name.data());
    program_args.push_back(nullptr);
    std::atexit(tell_load_failure);
    // "-" and models (tools/figure_files.h); with "-" the terminal is /dev/tty.
    figure_files_begin("kvirl", command_line.figures, true);

    const CaptureFolder folder = capture_folder_of_environment(command_line.from_menu);
    pc_power_on();
    SdlHost window(folder);
    TerminalHost terminal;  // started from a shell: its files go into the current folder
    std::vector<PcHost*> candidates;
    const char* asked = std::getenv("KVIRL_HOST");
    switch (host_request(asked)) {
    case HostRequest::ANY: candidates = {&window, &terminal}; break;
    case HostRequest::WINDOW: candidates = {&window}; break;
    case HostRequest::TERMINAL: candidates = {&terminal}; break;
    case HostRequest::UNKNOWN:
        std::fprintf(stderr, "kvirl: KVIRL_HOST is \"window\" or \"terminal\", not \"%s\"\n", asked);
        break;
    }
    HostChooser host(candidates);
    pc_attach_host(&host);
    int status = kvirl_main(int(program_args.size() - 1), program_args.data());
    pc_attach_host(nullptr);
    return status;
}
