// Non-blocking output to the terminal; see terminal_output.h.
#include "host/terminal/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/frame_clock.h"

// Bytes still unsent keep their place: new ones go behind them, and sent stays a valid offset into
// pending.
void TerminalOutput::queue(const std::string& bytes) {
    if (broken) return;
    if (idle()) {
        pending.clear();
        sent = 0;
    }
    pending += bytes;
}

// Both are reset together, so idle() holds afterwards (0 == 0).
void TerminalOutput::drop() {
    pending.clear();
    sent = 0;
}

bool TerminalOutput::write_some() {
    while (!broken && !idle()) {
        // A write may take only part: of 8000 bytes it takes 5000, then the next pass offers the
        // other 3000.
        ssize_t n = write(fd, pending.data() + sent, pending.size() - sent);
        if (n > 0) {
            sent += size_t(n);
            bytes_written += uint64_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;  // full: the rest later
        broken = true;  // EIO after a hang-up, or no terminal at all
        drop();
    }
    if (idle()) drop();
    return !broken;
}

// False also when time runs out; the rest then stays queued, and gone() tells the two cases apart.
bool TerminalOutput::drain(int64_t timeout_ns) {
    const int64_t until = monotonic_ns() + timeout_ns;
    for (;;) {
        if (!write_some()) return false;
        if (idle()) return true;
        int64_t left = until - monotonic_ns();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        // Rounded up: with 0.4 ms left, a wait of 0 would make the loop spin.
        int ms = int(left / 1000000) + 1;
        if (poll(&p, 1, ms) < 0 && errno != EINTR) return false;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            broken = true;
            drop();
            return false;
        }
    }
}
