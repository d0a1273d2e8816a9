// Which host kvirl shows its screen on.
//
// kvirl takes the window when a display is there; otherwise the terminal
// when standard input and standard output are both a terminal and TERM is
// set and not "dumb"; otherwise there is no EGA, and the program stops
// with its adapter message. KVIRL_HOST=window or KVIRL_HOST=terminal asks
// for that host only (when it cannot start: no EGA).
//
// The choice is made on the program's first EGA information request,
// before any file is read: HostChooser asks its candidate hosts in order
// for their adapter and stays with the first that has one; a host that
// has none has shut down what it tried (SDL's video, say) by then.
#pragma once

#include <string>
#include <vector>

#include "pc/host.h"

enum class HostRequest { ANY, WINDOW, TERMINAL, UNKNOWN };

// The host asked for by the value of KVIRL_HOST (nullptr or empty: any).
HostRequest host_request(const char* kvirl_host);

// Whether a terminal can show the screen: both streams are terminals and
// TERM names a terminal that can move its cursor.
bool terminal_usable(bool stdin_is_terminal, bool stdout_is_terminal, const char* term);

enum class HostKind { WINDOW, TERMINAL };

// What the choice looks at: KVIRL_HOST and TERM (nullptr when unset), and
// whether the terminal's input and standard output are terminals.
struct HostFacts {
    const char* kvirl_host = nullptr;
    const char* term = nullptr;
    bool input_is_terminal = false;   // standard input; with the figure "-", /dev/tty
    bool output_is_terminal = false;  // standard output
};

struct HostDecision {
    std::vector<HostKind> hosts;  // to try, in order; none: no EGA
    std::string error;            // for a value KVIRL_HOST does not know: the line to print (no line end)
};

// The one decision kvirl takes: the window, then the terminal when it is
// usable; the one KVIRL_HOST names alone (the terminal only when usable);
// none, with a message, for a value KVIRL_HOST does not know. Whether the
// window can start is only known by trying, so it is tried whenever it may
// be.
HostDecision decide_hosts(const HostFacts& facts);

// The facts of this process. When the figure "-" takes standard input,
// the terminal is the controlling one (/dev/tty), which the terminal host
// then reads its keys from.
HostFacts host_facts_now(bool figure_from_standard_input);

// The name of a host as KVIRL_HOST spells it.
const char* host_name(HostKind kind);

class HostChooser : public PcHost {
public:
    // Candidates in the order they are tried; none may be nullptr.
    explicit HostChooser(std::vector<PcHost*> candidates) : hosts(std::move(candidates)) {}

    AdapterKind adapter() override;
    void screen_open() override { if (chosen) chosen->screen_open(); }
    void screen_close() override { if (chosen) chosen->screen_close(); }
    void keyboard_check() override { if (chosen) chosen->keyboard_check(); }
    void process_ending() override { if (chosen) chosen->process_ending(); }

    PcHost* chosen_host() const { return chosen; }

private:
    std::vector<PcHost*> hosts;
    PcHost* chosen = nullptr;
    bool decided = false;
};
