// Frames made on a thread of their own; see terminal_frames.h.
#include "host/terminal/terminal_frames.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "pc/ega_adapter.h"

TerminalFrames::TerminalFrames(TerminalPicture& p) : picture(p), page(size_t(SCAN_WIDTH) * SCAN_HEIGHT) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read = fds[0];
        wake_write = fds[1];
    }
    // The signals the host waits for go to the thread that waits for them,
    // so that its poll wakes up: the worker blocks them.
    sigset_t block, before;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGQUIT, SIGPIPE, SIGCHLD, SIGALRM})
        sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &before);
    worker = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TerminalFrames::~TerminalFrames() {
    {
        std::lock_guard<std::mutex> g(lock);
        ending = true;
    }
    wake.notify_all();
    worker.join();
    if (wake_read >= 0) close(wake_read);
    if (wake_write >= 0) close(wake_write);
}

bool TerminalFrames::busy() const {
    std::lock_guard<std::mutex> g(lock);
    return state == WORKING;
}

bool TerminalFrames::start(const uint8_t* p, const TerminalSize* resize, bool forget) {
    {
        std::lock_guard<std::mutex> g(lock);
        if (state != IDLE) return false;
        picture.cancel(false);
        std::copy(p, p + page.size(), page.begin());
        resizing = resize != nullptr;
        if (resize) size = *resize;
        forgetting = forget;
        state = WORKING;
    }
    wake.notify_all();
    return true;
}

bool TerminalFrames::take(std::string& out) {
    if (wake_read >= 0) {
        char drain[16];
        while (read(wake_read, drain, sizeof drain) > 0) {
        }
    }
    std::lock_guard<std::mutex> g(lock);
    if (state != DONE) return false;
    out.swap(made);
    made.clear();
    state = IDLE;
    return true;
}

void TerminalFrames::wait() {
    picture.cancel(true);  // a large frame gives up at once rather than hold up the end
    std::unique_lock<std::mutex> g(lock);
    wake.wait(g, [this] { return state != WORKING; });
}

void TerminalFrames::run() {
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        wake.wait(g, [this] { return ending || state == WORKING; });
        if (ending) return;
        // The picture and the page are this thread's until DONE.
        const bool resize_now = resizing, forget_now = forgetting;
        const TerminalSize s = size;
        g.unlock();
        if (resize_now) picture.resize(s);
        if (forget_now) picture.forget();
        std::string out;
        picture.frame(page.data(), out);
        g.lock();
        made.swap(out);
        state = DONE;
        wake.notify_all();
        if (wake_write >= 0) {
            char one = 1;
            ssize_t ignored = write(wake_write, &one, 1);
            (void)ignored;
        }
    }
}
