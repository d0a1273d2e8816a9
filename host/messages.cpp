// The host's message channel: lines to standard error, held while a
// picture covers the terminal, the last one kept for a window's title.
#include "host/messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "host/frame_clock.h"

// Passes all text through out, which picks the held buffer, the sink or standard error. say first
// ends an open progress line, and notes text and time even while holding, so recent and
// status_title keep working behind a picture.
Messages::Messages(std::string name, Sink to) : program(std::move(name)), sink(std::move(to)) {}

void Messages::out(const std::string& bytes) {
    if (held_back) {
        // A piece that does not fit is dropped whole; a shorter one after it may still fit.
        if (kept.size() + bytes.size() <= HELD_MAX) kept += bytes;
        return;
    }
    if (sink) {
        sink(bytes);
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

void Messages::say(const std::string& text, int64_t now) {
    end_progress();
    out(program + ": " + text + "\n");
    last = text;
    last_at = now;
}

void Messages::say(const std::string& text) { say(text, monotonic_ns()); }

void Messages::progress(const std::string& text) {
    if (held_back) return;
    out("\r" + program + ": " + text);
    progress_open = true;
}

void Messages::end_progress() {
    if (!progress_open) return;
    progress_open = false;
    out("\n");
}

void Messages::hold() { held_back = true; }

void Messages::release() {
    // Cleared before out is called, which would otherwise put the bytes back into kept.
    held_back = false;
    if (kept.empty()) return;
    std::string bytes;
    bytes.swap(kept);
    out(bytes);
}

void Messages::write_held_now(int fd) const {
    size_t done = 0;
    while (done < kept.size()) {
        ssize_t n = write(fd, kept.data() + done, kept.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // write may take only part of the bytes; the next turn goes on from there.
        done += size_t(n);
    }
}

std::string Messages::recent(int64_t now) const {
    // A message exactly 3 seconds old is already gone, and a clock behind last_at shows none.
    if (last.empty() || now - last_at >= MESSAGE_SHOWN_NS || now < last_at) return "";
    return last;
}

std::string status_title(const std::string& name, const Messages& messages, int64_t now, bool recording) {
    std::string message = messages.recent(now);
    if (!message.empty()) return name + " - " + message;
    if (recording) return name + " - recording";
    return name;
}
