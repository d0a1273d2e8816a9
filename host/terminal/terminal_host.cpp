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
//   halved), as host/frame_pacer.h decides; it is made on a thread of its
//   own (terminal_frames.h) while the one before it is still on its way,
//   and written once that one is out, so neither a slow terminal nor a
//   large image makes the loop wait: frames are dropped instead, and the
//   making of a frame and the link's time for the one before overlap.
// - Mode: at start the terminal is asked what it can do (terminal_probe.h,
//   250 ms at most); its answers, tmux and the environment choose symbols,
//   sixels or kitty images, and give the cell's size in pixels where the
//   terminal's size does not. Over a slow link the answers come later:
//   the picture starts in the mode the environment gives, the key reader
//   keeps the replies that come for PROBE_LATE_NS more, and once DA1's
//   answer is in (every answer is then) the mode is chosen again and the
//   picture drawn anew in it.
// - Keys: see terminal_keys.h. F12 saves a screenshot, Shift+F12 starts or
//   ends a recording (host/capture.h); their messages would spoil the
//   picture, so the host's message channel (host/messages.h) holds them
//   while it is on screen and prints them once the main screen is back.
// - If the terminal goes away (reads or writes fail after a hang-up), the
//   viewer ends as with Escape; nothing more is written.
#include "host/terminal/terminal_host.h"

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
#include "host/frame_pacer.h"
#include "host/host_choice.h"
#include "host/messages.h"
#include "media/output_file.h"
#include "host/terminal/terminal_frames.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_picture.h"
#include "host/terminal/terminal_probe.h"
#include "host/terminal/terminal_session.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"

extern char** environ;

namespace {

constexpr int64_t FRAME_INTERVAL_NS = 2 * FRAME_NS - FRAME_NS / 4;  // every second pass, some slack for jitter
constexpr int64_t LEAVE_WAIT_NS = 500000000;  // a frame on its way at the end: this long to finish it

}  // namespace

struct TerminalHost::Impl {
    enum State : uint8_t { UNTRIED, READY, FAILED } state = UNTRIED;
    bool on_screen = false;            // mode 10h: the picture is in the alternate screen
    bool gone = false;                 // the terminal went away
    bool hold_messages = false;        // standard error is a terminal: hold the messages while on screen
    TerminalPicture* picture = nullptr;
    TerminalFrames* frames = nullptr;  // makes the frames from the picture, once the screen was opened
    TerminalOutput output;
    TerminalKeyReader keys;
    std::vector<TerminalKey> typed;
    FrameClock clock;
    Messages messages;                 // what Capture tells the user
    Capture capture{messages};         // in the current folder: a terminal's kvirl is started from a shell
    TerminalSize size{0, 0, 0, 0};
    bool resize_next = false;          // the next page handed over goes with the new size
    bool forget_next = false;          // ... or with the screen's content forgotten
    FramePacer pacer{FRAME_INTERVAL_NS};  // when a page is handed over
    std::string frame;                 // bytes of a frame done
    std::string next_frame;            // a frame done while the last one is on its way: written once it is out
    std::vector<uint8_t> handed;       // the last page handed over
    std::string typed_ahead;           // keys typed while the terminal was asked, for the first check
    int cell_w = 0, cell_h = 0;        // the cell in pixels as the terminal answered (0: not)
    TerminalAnswers answers;           // what the terminal answered so far
    TmuxPane tmux;                     // the pane kvirl runs in, if in tmux
    bool probing = false;              // the answers are not all in: late ones are still taken
    int64_t probe_until = 0;           // ... until then
    std::string late_replies;          // the replies read since the probe's wait
    std::string notice;                // the warning at start, on the picture's last row
    uint8_t page[SCAN_WIDTH * SCAN_HEIGHT];  // the page on display at this check

    TerminalSize measured();
    bool told_clamped = false;         // a pixel size beyond MAX_PICTURE_PX was told
    void take_signals();
    void suspend();
    void lost();
    void draw(int64_t now);
    void deliver();
    void stop_frames();
    void read_keys(int64_t now);
    void act(const TerminalKey& k);
    void wait_for_tick();
    void hold_messages_on_screen();
    void print_held();
    void take_late_answers();
    void change_mode(const TerminalMode& mode);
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
            m.answers = terminal_ask(STDIN_FILENO, terminal_output_descriptor(), terminal_queries(std::getenv("TERM")),
                                     PROBE_WAIT_NS, m.typed_ahead);
            m.tmux = tmux_pane(environ, m.answers.version);
            TerminalMode mode = choose_terminal_mode(environ, std::getenv("KVIRL_TERMINAL"), m.answers, m.tmux, warning);
            m.cell_w = m.answers.cell_w;
            m.cell_h = m.answers.cell_h;
            m.probing = !m.answers.answered;
            m.probe_until = m.probing ? monotonic_ns() + PROBE_LATE_NS : 0;
            m.keys.expect_replies(m.probe_until);
            // Said on the main screen, where it stays once the viewer
            // ends, and on the picture's last row while it is up.
            const std::string own = "kvirl: ";
            if (warning.rfind(own, 0) == 0) warning.erase(0, own.size());
            if (!warning.empty()) {
                m.messages.say(warning);
                m.notice = own + warning;
            }
            m.picture = new TerminalPicture(mode, environ);
            m.picture->set_notice(m.notice);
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
    m.capture.watch_lines();  // for Ctrl+F12
    m.hold_messages_on_screen();
    if (!m.frames) m.frames = new TerminalFrames(*m.picture);
    m.size = m.measured();
    m.resize_next = true;
    m.pacer.restart();
    m.clock.start(monotonic_ns());
}

void TerminalHost::screen_close() {
    Impl& m = *impl;
    if (!m.on_screen) return;
    m.on_screen = false;
    m.stop_frames();
    terminal_leave(m.output, m.gone ? 0 : LEAVE_WAIT_NS);
    m.print_held();
    m.capture.stop_recording();  // says so on the main screen
    m.capture.unwatch_lines();
}

void TerminalHost::process_ending() {
    // The divide error ends the process at once: only write(), unlink()
    // and tcsetattr() here, on bytes made beforehand.
    terminal_restore_now();
    remove_pending_output_files();  // a recording's hidden temporary file, where there is one
    impl->messages.write_held_now(STDERR_FILENO);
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
    if (!m.typed_ahead.empty()) {  // keys typed while the terminal was asked
        m.typed.clear();
        m.keys.feed(reinterpret_cast<const uint8_t*>(m.typed_ahead.data()), m.typed_ahead.size(), monotonic_ns(), m.typed);
        m.typed_ahead.clear();
        for (const TerminalKey& k : m.typed) m.act(k);
    }
    m.take_late_answers();
    pc_ega_scan_out_indices(m.page);
    if (m.capture.recording()) m.capture.frame(m.page);
    m.draw(monotonic_ns());
    m.wait_for_tick();
}

// ---- the pieces -------------------------------------------------------------

// Answers that came after the probe's wait: once DA1's is in, the mode is
// chosen again with all of them, and the picture changes to it.
void TerminalHost::Impl::take_late_answers() {
    if (!probing) return;
    late_replies += keys.take_replies();
    TerminalAnswers late;
    std::string rest;
    if (!parse_answers(late_replies, late, rest)) {
        if (monotonic_ns() >= probe_until) {  // no more will come
            probing = false;
            late_replies.clear();
        }
        return;
    }
    probing = false;
    late_replies.clear();
    keys.expect_replies(0);
    if (!late.version.empty()) answers.version = late.version;
    answers.kitty = answers.kitty || late.kitty;
    answers.sixels = answers.sixels || late.sixels;
    answers.answered = true;
    if (late.cell_w > 0 && late.cell_h > 0) {
        answers.cell_w = cell_w = late.cell_w;
        answers.cell_h = cell_h = late.cell_h;
    }
    std::string ignored;  // a warning was said at start already
    const TerminalMode mode = choose_terminal_mode(environ, std::getenv("KVIRL_TERMINAL"), answers, tmux, ignored);
    if (!(mode == picture->mode())) change_mode(mode);
    if (on_screen) {
        size = measured();
        resize_next = true;
        pacer.ask_redraw();
    }
}

// The picture in another mode: the frame in the making is dropped, the
// next one clears the screen and draws all of it.
void TerminalHost::Impl::change_mode(const TerminalMode& mode) {
    stop_frames();
    delete frames;
    frames = nullptr;
    delete picture;
    picture = new TerminalPicture(mode, environ);
    picture->set_notice(notice);
    if (on_screen) frames = new TerminalFrames(*picture);
}

// The terminal's size; its pixels from the cell's size the terminal
// answered when the size itself does not tell them.
// A size beyond MAX_PICTURE_PX pixels is clamped to it (the picture
// never takes more), and the user is told once.
TerminalSize TerminalHost::Impl::measured() {
    TerminalSize s = terminal_size();
    if ((s.width_px <= 0 || s.height_px <= 0) && cell_w > 0 && cell_h > 0) {
        s.width_px = s.cols * cell_w;
        s.height_px = s.rows * cell_h;
    }
    if (s.width_px > MAX_PICTURE_PX || s.height_px > MAX_PICTURE_PX) {
        if (!told_clamped)
            messages.say("the terminal says it has " + std::to_string(s.width_px) + " x " + std::to_string(s.height_px) +
                         " pixels: the picture takes " + std::to_string(MAX_PICTURE_PX) + " x " +
                         std::to_string(MAX_PICTURE_PX) + " at most");
        told_clamped = true;
        s.width_px = std::min(s.width_px, MAX_PICTURE_PX);
        s.height_px = std::min(s.height_px, MAX_PICTURE_PX);
    }
    return s;
}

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
            forget_next = true;
            pacer.ask_redraw();
            terminal_signals.resized = 1;
        }
    }
    if (terminal_signals.resized) {
        terminal_signals.resized = 0;
        TerminalSize now = measured();
        if (!(now == size)) {
            size = now;
            resize_next = true;
            pacer.ask_redraw();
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
    hold_messages_on_screen();
    size = measured();
    resize_next = true;
    pacer.restart();
    clock.start(monotonic_ns());
}

void TerminalHost::Impl::lost() {
    if (gone) return;
    gone = true;
    output.drop();
    pc_key_request_quit();
}

// A frame done goes to the terminal once the one before it is out; until
// then it waits (one frame at most: no page is handed over meanwhile).
void TerminalHost::Impl::deliver() {
    if (frames && next_frame.empty() && frames->take(frame)) next_frame.swap(frame);
    if (gone) {
        next_frame.clear();
        return;
    }
    if (next_frame.empty() || !output.idle()) return;
    output.queue(next_frame);
    next_frame.clear();
    if (!output.write_some()) lost();
}

// The frame in the making is not wanted any more: the screen is left.
void TerminalHost::Impl::stop_frames() {
    if (!frames) return;
    frames->wait();
    frames->take(frame);
    next_frame.clear();
}

// Hands the page over when the pacer says so: the picture changed (or a
// resize or re-entry asks for it), the frame before is out of the making
// and queued (it may still be on its way: the next one is made meanwhile
// and written when it is out), and every second pass at most.
void TerminalHost::Impl::draw(int64_t now) {
    deliver();
    if (gone) return;
    const bool out = !frames->busy() && next_frame.empty();
    const bool changed = handed.size() != sizeof page || !std::equal(handed.begin(), handed.end(), page);
    if (pacer.decide(now, out, changed) != FramePacer::DRAW) return;
    frames->start(page, resize_next ? &size : nullptr, forget_next);  // not busy: it takes the page
    handed.assign(page, page + sizeof page);
    resize_next = forget_next = false;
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
    case TerminalKey::SCREENSHOT: capture.screenshot(page); break;
    case TerminalKey::LINES: capture.save_lines(); break;
    case TerminalKey::RECORDING: capture.toggle_recording(); break;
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
            else deliver();  // the last frame out: the next one, if it is done
        }
        if (fds[2].revents & POLLIN) deliver();
    }
    clock.tick(monotonic_ns());
}

// While the picture is on the terminal, a message on standard error
// would spoil it (when standard error is that terminal): the channel
// keeps them until the main screen is back.
void TerminalHost::Impl::hold_messages_on_screen() {
    if (hold_messages) messages.hold();
}

void TerminalHost::Impl::print_held() { messages.release(); }
