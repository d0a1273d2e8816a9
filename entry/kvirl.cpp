// Entry point of kvirl: the PC with the host the user can see (see
// host/host_choice.h), then the program.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/kvirl.h"
#include "host/host_choice.h"
#include "host/terminal/terminal_host.h"
#include "host/window/sdl_host.h"
#include "pc/bios.h"

int main(int argc, char** argv) {
    pc_power_on();
    SdlHost window;
    TerminalHost terminal;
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
