// The choice between kvirl's hosts.
#include "host/host_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Turns the environment and the state of the terminal into an ordered list of hosts, and later
// settles on one of them. host_facts_now gathers the facts, decide_hosts judges them without
// asking the system anything, and HostChooser walks its candidates at the first adapter request.
HostRequest host_request(const char* value) {
    if (!value || !*value) return HostRequest::ANY;
    if (std::strcmp(value, "window") == 0) return HostRequest::WINDOW;
    if (std::strcmp(value, "terminal") == 0) return HostRequest::TERMINAL;
    return HostRequest::UNKNOWN;
}

bool terminal_usable(bool stdin_is_terminal, bool stdout_is_terminal, const char* term) {
    return stdin_is_terminal && stdout_is_terminal && term && *term && std::strcmp(term, "dumb") != 0;
}

HostDecision decide_hosts(const HostFacts& facts) {
    HostDecision decision;
    const HostRequest request = host_request(facts.kvirl_host);
    if (request == HostRequest::UNKNOWN) {
        decision.error = std::string("KVIRL_HOST is \"window\" or \"terminal\", not \"") + facts.kvirl_host + "\"";
        return decision;
    }
    const bool usable = terminal_usable(facts.input_is_terminal, facts.output_is_terminal, facts.term);
    // With no request and a usable terminal both tests pass, giving window, then terminal. A
    // request for the terminal with TERM "dumb" passes neither: the list stays empty, and so does
    // the error.
    if (request != HostRequest::TERMINAL) decision.hosts.push_back(HostKind::WINDOW);
    if (request != HostRequest::WINDOW && usable) decision.hosts.push_back(HostKind::TERMINAL);
    return decision;
}

HostFacts host_facts_now(bool figure_from_standard_input) {
    HostFacts facts;
    facts.kvirl_host = std::getenv("KVIRL_HOST");
    facts.term = std::getenv("TERM");
    facts.output_is_terminal = isatty(STDOUT_FILENO) == 1;
    if (!figure_from_standard_input) {
        facts.input_is_terminal = isatty(STDIN_FILENO) == 1;
    } else {
        // O_NOCTTY keeps the open from making this the controlling terminal.
        const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        facts.input_is_terminal = tty >= 0 && isatty(tty) == 1;
        if (tty >= 0) close(tty);
    }
    return facts;
}

const char* host_name(HostKind kind) { return kind == HostKind::WINDOW ? "window" : "terminal"; }

AdapterKind HostChooser::adapter() {
    if (!decided) {
        // Set before the search, so a search that finds nothing is remembered too and later calls
        // answer NONE without trying the candidates again.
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
