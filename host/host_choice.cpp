// The choice between kvirl's hosts.
#include "host/host_choice.h"

#include <cstring>

HostRequest host_request(const char* value) {
    if (!value || !*value) return HostRequest::ANY;
    if (std::strcmp(value, "window") == 0) return HostRequest::WINDOW;
    if (std::strcmp(value, "terminal") == 0) return HostRequest::TERMINAL;
    return HostRequest::UNKNOWN;
}

bool terminal_usable(bool stdin_is_terminal, bool stdout_is_terminal, const char* term) {
    return stdin_is_terminal && stdout_is_terminal && term && *term && std::strcmp(term, "dumb") != 0;
}

std::vector<HostKind> host_candidates(HostRequest request, bool terminal_is_usable) {
    std::vector<HostKind> kinds;
    if (request == HostRequest::ANY || request == HostRequest::WINDOW) kinds.push_back(HostKind::WINDOW);
    if ((request == HostRequest::ANY || request == HostRequest::TERMINAL) && terminal_is_usable)
        kinds.push_back(HostKind::TERMINAL);
    return kinds;
}

AdapterKind HostChooser::adapter() {
    if (!decided) {
        decided = true;
        for (PcHost* h : hosts) {
            if (h->adapter() != AdapterKind::NONE) {
                chosen = h;
                break;
            }
        }
    }
    return chosen ? chosen->adapter() : AdapterKind::NONE;
}
