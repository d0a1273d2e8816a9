// The terminal host's output never waits for the terminal: a queue of one
// frame written without blocking; and kvirl itself, on a terminal that
// stops reading (a stalled SSH link), goes on with its loop.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/terminal_output.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(TerminalOutput, WritesWhatTheTerminalTakesAndNeverBlocks) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    TerminalOutput out;
    out.attach(p[1]);
    EXPECT_TRUE(out.idle());
    const std::string frame(1 << 20, 'x');  // far more than a pipe holds
    out.queue(frame);
    auto t0 = Clock::now();
    EXPECT_TRUE(out.write_some());
    EXPECT_LT(seconds_since(t0), 0.5);
    EXPECT_FALSE(out.idle());
    EXPECT_TRUE(out.cut_off());
    EXPECT_FALSE(out.drain(50000000));  // nobody reads: 50 ms, then it gives up
    // The reader takes everything: the frame goes out whole, in order.
    std::string got;
    char buf[65536];
    while (!out.idle()) {
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
        ASSERT_TRUE(out.write_some());
    }
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    EXPECT_EQ(got, frame);
    EXPECT_EQ(out.bytes_written, frame.size());
    // The reader gone (as a terminal after a hang-up): gone, nothing kept.
    close(p[0]);
    signal(SIGPIPE, SIG_IGN);
    out.queue("more");
    EXPECT_FALSE(out.write_some());
    EXPECT_TRUE(out.gone());
    EXPECT_TRUE(out.idle());
    out.queue("still more");
    EXPECT_TRUE(out.idle());
    close(p[1]);
}

TEST(TerminalOutput, AHungUpTerminalIsGone) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(slave, F_SETFL, O_NONBLOCK);
    TerminalOutput out;
    out.attach(slave);
    close(master);  // the terminal emulator, or sshd, went away
    out.queue("frame");
    EXPECT_FALSE(out.write_some());  // EIO
    EXPECT_TRUE(out.gone());
    close(slave);
}

// kvirl in a terminal whose other side stops reading (a stalled link):
// started with KVIRL_HOST=terminal on the slave of a pty of 200 x 60,
// keys written to the master, which is read only when the test says.
struct StalledKvirl {
    int master = -1;
    pid_t pid = -1;
    std::string got;  // what was read from the terminal

    StalledKvirl(const std::vector<std::string>& figures, const std::string& cwd) {
        int slave = -1;
        winsize ws{};
        ws.ws_col = 200;
        ws.ws_row = 60;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
        pid = fork();
        if (pid == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(126);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master);
            close(slave);
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            setenv("TERM", "xterm-256color", 1);
            setenv("COLORTERM", "truecolor", 1);
            setenv("KVIRL_HOST", "terminal", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("KVIRL_TERMINAL");
            std::vector<char*> argv{const_cast<char*>(KVIRL_BINARY)};
            for (const std::string& f : figures) argv.push_back(const_cast<char*>(f.c_str()));
            argv.push_back(nullptr);
            execv(KVIRL_BINARY, argv.data());
            _exit(127);
        }
        close(slave);
    }
    ~StalledKvirl() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    void read_for(double seconds) {
        char buf[65536];
        auto t = Clock::now();
        while (seconds_since(t) < seconds) {
            pollfd pf{master, POLLIN, 0};
            if (poll(&pf, 1, 20) > 0) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) return;
                got.append(buf, size_t(n));
            }
        }
    }
    void type(const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }
    // Waits up to seconds for kvirl to end (reading the terminal meanwhile
    // if reading); its wait status, or -1.
    int ended(double seconds, bool reading) {
        auto t = Clock::now();
        int wstatus = 0;
        while (seconds_since(t) < seconds) {
            if (waitpid(pid, &wstatus, WNOHANG) == pid) {
                pid = -1;
                return wstatus;
            }
            if (reading) read_for(0.01);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

// The figures turn while nobody reads: the terminal's buffer fills, the
// viewer goes on all the same (its loop never waits for a write). Keys
// still arrive and act: F12 saves the screen while the terminal is
// stalled. SIGTERM ends the viewer; the bytes that put the terminal back
// wait their turn behind what it has not read, and once it reads again
// they arrive, followed by the screenshot's message, and kvirl ends with
// status 0.
TEST(TerminalHost, AStalledTerminalNeverStopsTheViewer) {
    TempDir dir;
    StalledKvirl k({std::string(KVIRL_SOURCE_DIR) + "/figures/big2100.txt"}, dir.path());
    ASSERT_GT(k.pid, 0);
    k.read_for(1.0);
    ASSERT_NE(k.got.find("\x1b[?1049h"), std::string::npos) << "kvirl did not take the alternate screen";
    k.type("wwwe");
    k.read_for(0.5);
    size_t frames = 0;
    for (size_t i = k.got.find("\x1b[?2026h"); i != std::string::npos; i = k.got.find("\x1b[?2026h", i + 1)) ++frames;
    EXPECT_GE(frames, 5u) << "the figure did not turn";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // not read: the buffer fills up
    k.type("\x1b[24~");
    const std::string shot = dir.path() + "/kvirl-0001.png";
    auto t = Clock::now();
    while (access(shot.c_str(), F_OK) != 0 && seconds_since(t) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(access(shot.c_str(), F_OK), 0) << "F12 was not taken while the terminal was stalled";
    kill(k.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int wstatus = k.ended(10, true);
    ASSERT_NE(wstatus, -1) << "kvirl did not end once the terminal read again";
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
    k.read_for(0.3);
    const size_t leave = k.got.rfind("\x1b[?25h\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << "the main screen is not put back";
    EXPECT_EQ(k.got.substr(leave + 14, 27), "kvirl: saved kvirl-0001.png");
}

// The divide error while the terminal is stalled: kvirl waits only to put
// the terminal back and write "Divide error" (its last words must not be
// lost), and ends with status 3 as soon as the terminal reads again. (The
// turning about z, which draws the frames, keeps the point at z = 0; only
// the turning about x brings it to the eye.)
TEST(TerminalHost, TheDivideErrorOnAStalledTerminal) {
    TempDir dir;
    std::string late = dir.write("late.txt", "-80,-80,0,0\n80,-80,0,14\n80,80,0,14\n0,360,0,-15\n");
    StalledKvirl k({std::string(KVIRL_SOURCE_DIR) + "/figures/big2100.txt", late}, dir.path());
    ASSERT_GT(k.pid, 0);
    k.read_for(1.0);
    k.type("eee");
    k.read_for(0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    k.type("qqqqq");  // 5 degrees a pass about x: the point reaches z = 349 after some 15 passes
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    int wstatus = k.ended(10, true);
    ASSERT_NE(wstatus, -1) << "kvirl did not end once the terminal read again";
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 3) << wstatus;
    k.read_for(0.3);
    const size_t leave = k.got.rfind("\x1b[?25h\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << "the main screen is not put back";
    EXPECT_EQ(k.got.substr(leave + 14, 12), "Divide error");
}

}  // namespace
