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
#include <utility>
#include <vector>

#include "app/kvirl_main.h"
#include "figure/figure_table.h"
#include "figure/loader.h"
#include "figure/render.h"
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

// The program's state and the PC's as at their start, for a run after a
// run (the host stays attached, its window open).
void free_program_state() {
    pc_power_on();
    figure_table_clear();
    render_reset();
    load_failure_reset();
}

}  // namespace

int main(int argc, char** argv) {
    static ViewerCommandLine command_line;  // outlives main: the exit handler reads its names
    std::string error;
    if (!parse_viewer_options(std::vector<std::string>(argv + 1, argv + argc), command_line, error)) {
        std::fprintf(stderr, "kvirl: %s (see kvirl --help)\n", error.c_str());
        return 2;
    }
    if (command_line.command == ViewerCommand::HELP || command_line.command == ViewerCommand::VERSION) {
        std::fputs(command_line.command == ViewerCommand::HELP ? viewer_help() : "kvirl " KVIRL_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The program's argv: its own name, then the figure names.
    std::vector<char*> program_args{argv[0]};
    for (std::string& name : command_line.figures) program_args.push_back(name.data());
    program_args.push_back(nullptr);
    const HostDecision decision = decide_hosts(host_facts_now(figures_read_standard_input(command_line.figures)));
    if (!decision.error.empty()) std::fprintf(stderr, "kvirl: %s\n", decision.error.c_str());
    if (command_line.command == ViewerCommand::HOSTS) {
        // For scripts: the hosts in order on standard error, so that
        // standard input and output stay what the terminal test looks at.
        for (HostKind kind : decision.hosts) std::fprintf(stderr, "%s\n", host_name(kind));
        return 0;
    }
    std::atexit(tell_load_failure);
    // "-" and models (tools/figure_files.h); with "-" the terminal is /dev/tty.
    figure_files_begin("kvirl", command_line.figures, true);

    const CaptureFolder folder = capture_folder_of_environment(command_line.from_menu);
    pc_power_on();
    SdlHost window(folder);
    TerminalHost terminal;  // started from a shell: its files go into the current folder
    std::vector<PcHost*> candidates;
    for (HostKind kind : decision.hosts)
        candidates.push_back(kind == HostKind::WINDOW ? static_cast<PcHost*>(&window) : &terminal);
    // Files dropped onto the window: checked while the run goes on, then
    // the program runs again on them in the same window.
    window.on_drop(figures_would_load);
    HostChooser host(candidates);
    pc_attach_host(&host);
    int status = kvirl_main(int(program_args.size() - 1), program_args.data());
    for (std::vector<std::string> next; status == 0 && !(next = window.take_restart()).empty();) {
        free_program_state();
        command_line.figures = std::move(next);
        program_args.assign(1, argv[0]);
        for (std::string& name : command_line.figures) program_args.push_back(name.data());
        program_args.push_back(nullptr);
        status = kvirl_main(int(program_args.size() - 1), program_args.data());
    }
    pc_attach_host(nullptr);
    return status;
}
