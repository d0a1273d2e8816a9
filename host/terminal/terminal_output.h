// The bytes on their way to the terminal, written without ever blocking
// the viewer's loop.
//
// A frame is queued only when the one before it has gone out, so a slow
// terminal (or a slow link to it) makes the host skip frames rather than
// fall behind: at most one frame is ever on its way. When the terminal
// goes away (a hang-up: writes fail with EIO), everything queued is
// dropped and nothing more is written.
#pragma once

#include <cstdint>
#include <string>

class TerminalOutput {
public:
    // The terminal's descriptor, opened with O_NONBLOCK.
    void attach(int descriptor) { fd = descriptor; }
    int descriptor() const { return fd; }

    // Everything queued has been written.
    bool idle() const { return sent == pending.size(); }
    // Part of what is queued has been written: cutting it off now would
    // leave an escape sequence unfinished.
    bool cut_off() const { return sent > 0 && !idle(); }
    // The terminal is gone; nothing is written any more.
    bool gone() const { return broken; }

    void queue(const std::string& bytes);
    // Writes as much as the terminal takes now. False once it is gone.
    bool write_some();
    // Writes for at most timeout_ns, waiting for the terminal as needed.
    // True when everything went out.
    bool drain(int64_t timeout_ns);
    // Forgets what is queued.
    void drop();

    uint64_t bytes_written = 0;  // in all, for tests and measurements

private:
    int fd = -1;
    std::string pending;
    size_t sent = 0;
    bool broken = false;
};
