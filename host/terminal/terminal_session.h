// The terminal as the terminal host holds it: its modes, its alternate
// screen, and the signals that concern it.
//
// - Opening it (when kvirl chooses its host, before any file is read)
//   saves the terminal's modes, opens a descriptor of its own on the
//   terminal for output (non-blocking there only, so the shell's standard
//   output is left as it was), and sets the handlers of SIGINT, SIGTERM
//   and SIGHUP (each a request to leave, read as Escape) and SIGWINCH.
//   Signals that were ignored when kvirl started stay ignored.
// - Entering switches to the alternate screen, hides the cursor, turns off
//   autowrap and sets non-canonical mode without echo, signals on (so
//   Ctrl+C is SIGINT) and reads that never wait; Ctrl+S and Ctrl+Q are keys
//   there, not flow control, and Enter comes as 0Dh. While entered,
//   SIGTSTP (Ctrl+Z) asks the host to leave and stop, SIGCONT to enter
//   again, and the signals that end a process abnormally (SIGQUIT,
//   SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL) put the terminal back before
//   they take their course.
// - Leaving puts back the saved modes exactly, shows the cursor and
//   returns to the main screen, where what was printed before is seen
//   again. terminal_restore_now does it with precomputed bytes, write()
//   and tcsetattr() alone, so that a signal handler and the divide-error
//   trap (which ends the process at once) can call it. Those bytes wait
//   their turn behind what a slow terminal has not read yet (they are the
//   last the process writes but for its messages, which would wait the
//   same); a terminal that is gone takes nothing, and nothing waits.
#pragma once

#include <csignal>

#include "host/terminal/terminal_picture.h"

class TerminalOutput;

// Set by the handlers; the host takes and clears them at its checks.
struct TerminalSignals {
    volatile sig_atomic_t quit;     // SIGINT, SIGTERM, SIGHUP
    volatile sig_atomic_t resized;  // SIGWINCH
    volatile sig_atomic_t suspend;  // SIGTSTP
    volatile sig_atomic_t resumed;  // SIGCONT
};
extern TerminalSignals terminal_signals;

// True when the terminal is ready for the host (see above). Called once.
bool terminal_open();
// The descriptor output goes to (-1 before terminal_open).
int terminal_output_descriptor();
// The terminal's size now (80 x 24 when it does not say).
TerminalSize terminal_size();

// Enters: the modes are set at once, the bytes that switch the screen are
// queued on output.
void terminal_enter(TerminalOutput& output);
// Leaves: what is on its way goes out first (for at most wait_ns, then it
// is cut off), then the screen and modes are put back.
void terminal_leave(TerminalOutput& output, int64_t wait_ns);
// Sets the modes again after the process was stopped and continued (the
// shell may have changed them meanwhile) and queues the screen switch.
void terminal_reenter(TerminalOutput& output);
// Puts the terminal back at once if it is entered. Async-signal-safe.
void terminal_restore_now();
