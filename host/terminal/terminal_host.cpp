// The terminal host: the emulated PC's screen in the terminal kvirl runs
// in (over SSH, in a console, without any display), its keys from there.
//
// - Adapter: a colour EGA with 256 KB when standard input and standard
//   output are a terminal and TERM names one that is not "dumb", no EGA
//   otherwise.
// - Screen: mode 10h switches the terminal to its alternate screen
//   (terminal_session.h) and draws the page there (terminal_picture.h);
//   another mode puts the terminal back as it was, with what was printed
//   before on screen again. So does every other way out: SIGINT, SIGTERM
//   and SIGHUP read as Escape, the divide-error trap calls process_ending,
//   and a process that dies of a signal restores it in the handler. A
//   resize (SIGWINCH) draws the picture anew at the new size; Ctrl+Z
//   leaves the screen, stops, and enters it again when continued.
// - Pace: one pass of the viewer's loop per tick of the 60 Hz clock. The
//   wait for the tick takes keys as they come and feeds the terminal as it
//   takes bytes. A frame is made only when the page changed, at most every
//   second pass (30 a second: a terminal shows no more, and the bytes are
//   halved), and only when the previous one is out; it is made on a thread
//   of its own (terminal_frames.h), so neither a slow terminal nor a large
//   image makes the loop wait: frames are dropped instead.
// - Keys: see terminal_keys.h. F12 saves a screenshot, Shift+F12 starts or
//   ends a recording (host/capture.h); their messages would spoil the
//   picture, so they are held while it is on screen and printed once the
//   main screen is back.
// - If the terminal goes away (reads or writes fail after a hang-up), the
//   viewer ends as with Escape; nothing more is written.
#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/frame_clock.h"
#include "host/host_choice.h"
#include "host/output_file.h"
#include "host/terminal/terminal_frames.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_picture.h"
#include "host/terminal/terminal_session.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"

extern char** environ;

namespace {

constexpr int64_t FRAME_INTERVAL_NS = 2 * FRAME_NS - FRAME_NS / 4;  // every second pass, some slack for jitter
constexpr int64_t LEAVE_WAIT_NS = 500000000;  // a frame on its way at the end: this long to finish it
constexpr size_t HELD_MAX = 65536;            // messages held while the picture is on screen

}  // namespace

struct TerminalHost::Impl {
    enum State : uint8_t { UNTRIED, READY, FAILED } state = UNTRIED;
    bool on_screen = false;            // mode 10h: the picture is in the alternate screen
    bool gone = false;                 // the terminal went away
    bool hold_messages = false;        // standard error is a terminal: hold what Capture says
    TerminalPicture* picture = nullptr;
    TerminalFrames* frames = nullptr;  // makes the frames from the picture, once the screen was opened
    TerminalOutput output;
    TerminalKeyReader keys;
    std::vector<TerminalKey> typed;
    FrameClock clock;
    Capture capture;
    TerminalSize size{0, 0, 0, 0};
    bool resize_next = false;          // the next page handed over goes with the new size
    bool forget_next = false;          // ... or with the screen's content forgotten
    bool redraw = false;               // hand over the next page even if it did not change
    int64_t last_frame = 0;            // when the last page was handed over
    std::string frame;                 // bytes of a frame done
    std::vector<uint8_t> handed;       // the last page handed over
    std::string held;                  // messages to print when the main screen is back
    uint8_t page[SCAN_WIDTH * SCAN_HEIGHT];  // the page on display at this check

    void take_signals();
    void suspend();
    void lost();
    void draw(int64_t now);
    void deliver();
    void stop_frames();
    void read_keys(int64_t now);
    void act(const TerminalKey& k);
    void wait_for_tick();
    void print_held();
    template <class F>
    void holding_messages(F f);
};

TerminalHost::TerminalHost() : impl(new Impl) {}

TerminalHost::~TerminalHost() {
    if (impl->on_screen) screen_close();
    delete impl->frames;
    delete impl->picture;
    delete impl;
}

AdapterKind TerminalHost::adapter() {
    Impl& m = *impl;
    if (m.state == Impl::UNTRIED) {
        m.state = Impl::FAILED;
        if (terminal_usable(isatty(STDIN_FILENO), isatty(STDOUT_FILENO), std::getenv("TERM")) && terminal_open()) {
            m.state = Impl::READY;
            std::string warning;
            TerminalMode mode = terminal_mode(environ, std::getenv("KVIRL_TERMINAL"), warning);
            if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
            m.picture = new TerminalPicture(mode, environ);
            m.output.attach(terminal_output_descriptor());
            m.hold_messages = isatty(STDERR_FILENO);
        }
    }
    return m.state == Impl::READY ? AdapterKind::COLOUR_256K : AdapterKind::NONE;
}

void TerminalHost::screen_open() {
    Impl& m = *impl;
    if (m.state != Impl::READY || m.on_screen || m.gone) return;
    std::fflush(stdout);  // the messages before the switch stay on the main screen
    std::fflush(stderr);
    terminal_signals.resized = 0;
    terminal_enter(m.output);
    m.on_screen = true;
    if (!m.frames) m.frames = new TerminalFrames(*m.picture);
    m.size = terminal_size();
    m.resize_next = m.redraw = true;
    m.clock.start(monotonic_ns());
    m.last_frame = 0;
}

void TerminalHost::screen_close() {
    Impl& m = *impl;
    if (!m.on_screen) return;
    m.on_screen = false;
    m.stop_frames();
    terminal_leave(m.output, m.gone ? 0 : LEAVE_WAIT_NS);
    m.print_held();
    m.capture.stop_recording();  // says so on the main screen
}

void TerminalHost::process_ending() {
    // The divide error ends the process at once: only write(), unlink()
    // and tcsetattr() here, on bytes made beforehand.
    terminal_restore_now();
    remove_pending_output_files();  // a recording's hidden temporary file, where there is one
    Impl& m = *impl;
    if (!m.held.empty()) {
        ssize_t ignored = write(STDERR_FILENO, m.held.data(), m.held.size());
        (void)ignored;
    }
}

void TerminalHost::keyboard_check() {
    Impl& m = *impl;
    if (m.state != Impl::READY) return;
    m.take_signals();
    if (!m.on_screen) {  // nothing to show (the terminal went away): the pace alone
        if (!m.clock.running()) m.clock.start(monotonic_ns());
        sleep_until_ns(m.clock.deadline());
        m.clock.tick(monotonic_ns());
        return;
    }
    pc_ega_scan_out_indices(m.page);
    if (m.capture.recording()) m.holding_messages([&] { m.capture.frame(m.page); });
    m.draw(monotonic_ns());
    m.wait_for_tick();
}

// ---- the pieces -------------------------------------------------------------

void TerminalHost::Impl::take_signals() {
    if (terminal_signals.quit) {
        terminal_signals.quit = 0;
        pc_key_request_quit();
    }
    if (terminal_signals.suspend) {
        terminal_signals.suspend = 0;
        suspend();
    }
    if (terminal_signals.resumed) {
        // Stopped and continued by someone else: the shell may have had
        // the terminal meanwhile.
        terminal_signals.resumed = 0;
        if (!gone) {
            terminal_reenter(output);
            forget_next = redraw = true;
            terminal_signals.resized = 1;
        }
    }
    if (terminal_signals.resized) {
        terminal_signals.resized = 0;
        TerminalSize now = terminal_size();
        if (!(now == size)) {
            size = now;
            resize_next = redraw = true;
        }
    }
}

// Ctrl+Z: the terminal goes back to the shell while kvirl is stopped.
void TerminalHost::Impl::suspend() {
    if (gone) return;
    stop_frames();
    terminal_leave(output, LEAVE_WAIT_NS);
    print_held();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until continued
    terminal_enter(output);
    size = terminal_size();
    resize_next = redraw = true;
    clock.start(monotonic_ns());
}

void TerminalHost::Impl::lost() {
    if (gone) return;
    gone = true;
    output.drop();
    pc_key_request_quit();
}

// A frame done goes to the terminal.
void TerminalHost::Impl::deliver() {
    if (!frames || !frames->take(frame)) return;
    if (gone || frame.empty()) return;
    output.queue(frame);
    if (!output.write_some()) lost();
}

// The frame in the making is not wanted any more: the screen is left.
void TerminalHost::Impl::stop_frames() {
    if (!frames) return;
    frames->wait();
    frames->take(frame);
}

// Hands the page over when the terminal is ready for a frame and the page
// changed since the last one.
void TerminalHost::Impl::draw(int64_t now) {
    deliver();
    if (gone || frames->busy() || !output.idle() || now - last_frame < FRAME_INTERVAL_NS) return;
    if (!redraw && handed.size() == sizeof page && std::equal(handed.begin(), handed.end(), page)) return;
    if (!frames->start(page, resize_next ? &size : nullptr, forget_next)) return;
    handed.assign(page, page + sizeof page);
    resize_next = forget_next = redraw = false;
    last_frame = now;
}

void TerminalHost::Impl::read_keys(int64_t now) {
    uint8_t bytes[256];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n > 0) {
            keys.feed(bytes, size_t(n), now, typed);
            if (size_t(n) < sizeof bytes) break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) lost();  // EIO: hung up
            break;
        }
    }
}

void TerminalHost::Impl::act(const TerminalKey& k) {
    switch (k.action) {
    case TerminalKey::PUSH: pc_key_push(k.code); break;
    case TerminalKey::SCREENSHOT: holding_messages([&] { capture.screenshot(page); }); break;
    case TerminalKey::RECORDING: holding_messages([&] { capture.toggle_recording(); }); break;
    }
}

// Sleeps until the tick, reading keys and writing output as the terminal
// allows, then sets the next deadline.
void TerminalHost::Impl::wait_for_tick() {
    for (;;) {
        int64_t now = monotonic_ns();
        typed.clear();
        keys.expire(now, typed);
        for (const TerminalKey& k : typed) act(k);
        if (now >= clock.deadline()) break;
        int64_t until = std::min(clock.deadline(), keys.deadline());
        if (until <= now) continue;
        pollfd fds[3] = {{gone ? -1 : STDIN_FILENO, POLLIN, 0},
                         {gone || output.idle() ? -1 : output.descriptor(), POLLOUT, 0},
                         {frames->wake_descriptor(), POLLIN, 0}};
        timespec wait{time_t((until - now) / NS_PER_SECOND), long((until - now) % NS_PER_SECOND)};
        int ready = ppoll(fds, 3, &wait, nullptr);
        if (ready < 0 && errno != EINTR) {
            sleep_until_ns(until);
            continue;
        }
        if (ready < 0) {  // a signal
            take_signals();
            continue;
        }
        now = monotonic_ns();
        typed.clear();
        if (fds[0].revents & POLLIN) read_keys(now);
        for (const TerminalKey& k : typed) act(k);
        // A terminal that hung up stays readable (reads give 0) and
        // writable (writes fail): POLLHUP or POLLERR tells it is gone.
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR | POLLNVAL)) {
            lost();
        } else if (fds[1].revents & POLLOUT) {
            if (!output.write_some()) lost();
        }
        if (fds[2].revents & POLLIN) deliver();
    }
    clock.tick(monotonic_ns());
}

// Capture's messages go to standard error; while the picture is on the
// terminal they are caught in a pipe and kept for later.
template <class F>
void TerminalHost::Impl::holding_messages(F f) {
    if (!hold_messages) {
        f();
        return;
    }
    std::fflush(stderr);
    int pipe_fds[2];
    int saved = dup(STDERR_FILENO);
    if (saved < 0 || pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (saved >= 0) close(saved);
        f();
        return;
    }
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[1]);
    f();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
        if (held.size() < HELD_MAX) held.append(buf, size_t(n));
    close(pipe_fds[0]);
}

void TerminalHost::Impl::print_held() {
    if (held.empty()) return;
    std::fwrite(held.data(), 1, held.size(), stderr);
    std::fflush(stderr);
    held.clear();
}
