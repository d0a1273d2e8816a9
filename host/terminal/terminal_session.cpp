// The terminal's modes, screens and signals; see terminal_session.h.
#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/terminal/terminal_output.h"

TerminalSignals terminal_signals;

namespace {

// Alternate screen (saving the cursor), cursor hidden, no autowrap (so the
// last column can be written without scrolling).
const char ENTER[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// First CAN and ST, which end an escape sequence, sixel or kitty image
// that a cut-off frame left open (and do nothing otherwise); then
// attributes, the picture cleared (a terminal without an alternate screen,
// or one that keeps some of it after a resize, shows nothing of it then),
// synchronised update off, autowrap, cursor, main screen.
const char LEAVE[] = "\x18\x1b\\\x1b[0m\x1b[H\x1b[2J\x1b[?2026l\x1b[?7h\x1b[?25h\x1b[?1049l";

const int FATAL_SIGNALS[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int FATAL_COUNT = int(sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]);

int out_fd = -1;                     // our own descriptor on the terminal, non-blocking
termios saved_modes;                 // the terminal's modes as kvirl found them
termios viewer_modes;                // the modes while the picture is on screen
volatile sig_atomic_t entered = 0;   // the alternate screen and the viewer's modes are in force
struct sigaction fatal_before[FATAL_COUNT];
struct sigaction tstp_before, cont_before, pipe_before;
bool tstp_ours = false;              // SIGTSTP was at its default: ours while entered
bool pipe_ours = false;

void on_quit(int) { terminal_signals.quit = 1; }
void on_resize(int) { terminal_signals.resized = 1; }
void on_suspend(int) { terminal_signals.suspend = 1; }
void on_resume(int) { terminal_signals.resumed = 1; }

// The terminal back first, then the signal's own course: the handling it
// had before (the default: end, perhaps with a core dump) meets it again
// as soon as this handler returns.
void on_fatal(int sig) {
    terminal_restore_now();
    for (int i = 0; i < FATAL_COUNT; ++i)
        if (FATAL_SIGNALS[i] == sig) sigaction(sig, &fatal_before[i], nullptr);
    raise(sig);
}

// Sets handler for sig unless the signal is ignored (as in a job started
// in the background, or under nohup); before gets what was there.
bool take_signal(int sig, void (*handler)(int), struct sigaction* before = nullptr) {
    struct sigaction old;
    sigaction(sig, nullptr, &old);
    if (before) *before = old;
    if (old.sa_handler == SIG_IGN) return false;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
    return true;
}

void restore_at_exit() { terminal_restore_now(); }

// An own descriptor on the terminal that standard output is: setting
// O_NONBLOCK on it leaves the one kvirl shares with its shell alone.
int open_own(int fd) {
    const char* name = ttyname(fd);
    int own = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (own < 0) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    return own;
}

// Writes n bytes, waiting while the terminal is full: the bytes that put
// it back must not be lost behind a frame it has not read yet (a slow or
// stalled link), and the process ends anyway. A terminal that has gone
// fails the write at once (EIO), so nothing waits for it.
void write_now(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(out_fd, p, n);
        if (w > 0) {
            p += w;
            n -= size_t(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pf{out_fd, POLLOUT, 0};
            if (poll(&pf, 1, -1) < 0 && errno != EINTR) return;
            if (pf.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        } else {
            return;  // the terminal is gone
        }
    }
}
}  // namespace

bool terminal_open() {
    if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) return false;
    out_fd = open_own(STDOUT_FILENO);
    if (out_fd < 0) return false;
    viewer_modes = saved_modes;
    viewer_modes.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | IEXTEN));
    viewer_modes.c_lflag |= ISIG;
    viewer_modes.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
    viewer_modes.c_cc[VMIN] = 0;   // a read returns at once, with what has come
    viewer_modes.c_cc[VTIME] = 0;
    take_signal(SIGINT, on_quit);
    take_signal(SIGTERM, on_quit);
    take_signal(SIGHUP, on_quit);
    take_signal(SIGWINCH, on_resize);
    std::atexit(restore_at_exit);
    return true;
}

int terminal_output_descriptor() { return out_fd; }

TerminalSize terminal_size() {
    winsize ws;
    std::memset(&ws, 0, sizeof ws);
    if (ioctl(out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {80, 24, 0, 0};
    return {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

void terminal_enter(TerminalOutput& output) {
    tcsetattr(STDIN_FILENO, TCSANOW, &viewer_modes);
    entered = 1;
    output.queue(ENTER);
    output.write_some();
    for (int i = 0; i < FATAL_COUNT; ++i) take_signal(FATAL_SIGNALS[i], on_fatal, &fatal_before[i]);
    tstp_ours = take_signal(SIGTSTP, on_suspend, &tstp_before);
    take_signal(SIGCONT, on_resume, &cont_before);
    // Writes to a terminal that went away fail (EIO); none may end kvirl.
    sigaction(SIGPIPE, nullptr, &pipe_before);
    pipe_ours = pipe_before.sa_handler == SIG_DFL;
    if (pipe_ours) signal(SIGPIPE, SIG_IGN);
}

void terminal_reenter(TerminalOutput& output) {
    tcsetattr(STDIN_FILENO, TCSANOW, &viewer_modes);
    entered = 1;
    output.queue(ENTER);
    output.write_some();
}

void terminal_leave(TerminalOutput& output, int64_t wait_ns) {
    if (!entered) return;
    if (!output.gone()) output.drain(wait_ns);
    output.drop();  // cut off, if it had to be: LEAVE ends what it left open
    terminal_restore_now();
    for (int i = 0; i < FATAL_COUNT; ++i) sigaction(FATAL_SIGNALS[i], &fatal_before[i], nullptr);
    if (tstp_ours) sigaction(SIGTSTP, &tstp_before, nullptr);
    sigaction(SIGCONT, &cont_before, nullptr);
    if (pipe_ours) sigaction(SIGPIPE, &pipe_before, nullptr);
}

void terminal_restore_now() {
    if (!entered) return;
    entered = 0;
    const int saved_errno = errno;
    write_now(LEAVE, sizeof LEAVE - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    errno = saved_errno;
}
