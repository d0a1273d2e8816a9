// Entry point of kvirl: the PC with the host the user can see (see
// host/host_choice.h), then the program.
//
// The desktop entry starts `kvirl --from-menu FIGURE...`: that first
// argument is this entry's, not the program's (it goes no further), and
// sends the window's F12 and Shift+F12 files to the Pictures folder
// (host/capture_folder.h) instead of the current one. (The menu starts no
// terminal: the terminal host saves into the current folder always.)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/kvirl_main.h"
#include "host/capture_folder.h"
#include "host/host_choice.h"
#include "host/terminal/terminal_host.h"
#include "host/window/sdl_host.h"
#include "pc/bios.h"

int main(int argc, char** argv) {
    const bool from_menu = argc > 1 && std::strcmp(argv[1], "--from-menu") == 0;
    if (from_menu) {
        argv[1] = argv[0];  // the program sees its name and the figures only
        ++argv;
        --argc;
    }
    const CaptureFolder folder = capture_folder_of_environment(from_menu);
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
    int status = kvirl_main(argc, argv);
    pc_attach_host(nullptr);
    return status;
}
