// kvirl-terminal-link: kvirl in a terminal at the end of a slow link, in
// each mode (symbols, sixels, kitty), for the cube and for three figures
// of 2100 points, at 1 and 10 Mbit/s.
//
//   kvirl-terminal-link [--seconds S] [--kvirl PATH]
//
// kvirl runs on a pseudo-terminal of 100 x 30 cells of 10 x 20 pixels
// (KVIRL_TERMINAL chooses the mode; the replies to the probe say which
// terminal it is for sixels: xterm or mlterm); this program is the terminal and the
// link: it reads the pseudo-terminal no faster than the rate (a token
// bucket refilled every millisecond, at most 4 KB held), so kvirl's writes
// wait as they would behind an SSH connection. The figures are set turning
// with the keys Q Q W W W E; after a second of that, S seconds (default 5)
// are measured: frames per second (the frames that reached the terminal,
// each ends its synchronised update) and bytes per frame.
//
// A second table measures the start: from the queries kvirl sends to the
// switch to the alternate screen, for a terminal that answers at once
// and for one that answers nothing (the probe's wait, 250 ms at most).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/scenes.h"
#include "host/frame_clock.h"

namespace {

const char SYNC_END[] = "\x1b[?2026l";
const char ALT_SCREEN[] = "\x1b[?1049h";
const char DA1_QUERY[] = "\x1b[c";
const char DA1_PLAIN[] = "\x1b[?1;2c";
// xterm with sixels names itself (its sixels keep what transparent pixels
// cover); mlterm answers DA1 alone (its sixels replace what their cells
// held: patches of whole cells).
const char XTERM_REPLIES[] = "\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c";
const char MLTERM_REPLIES[] = "\x1b[?63;1;2;3;4;6;7;15;18;22;29c";
constexpr size_t BUCKET_MAX = 4096;

struct Run {
    double frames_per_second = 0;
    double bytes_per_frame = 0;
    double start_ms = -1;  // queries to the alternate screen
    bool ok = false;
};

// Counts occurrences of a marker in a stream read piece by piece.
struct Counter {
    std::string marker, tail;
    long count = 0;
    void feed(const char* p, size_t n) {
        std::string s = tail + std::string(p, n);
        for (size_t i = s.find(marker); i != std::string::npos; i = s.find(marker, i + 1)) ++count;
        tail = s.size() >= marker.size() ? s.substr(s.size() - (marker.size() - 1)) : s;
    }
};

Run run(const std::string& kvirl, const std::vector<std::string>& files, const char* mode, double mbit, double seconds,
        bool answer, const char* replies = DA1_PLAIN) {
    Run r;
    winsize ws{30, 100, 1000, 600};
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        std::perror("kvirl-terminal-link: forkpty");
        return r;
    }
    if (pid == 0) {
        unsetenv("TMUX");
        unsetenv("TMUX_PANE");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("KVIRL_HOST", "terminal", 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("COLORTERM", "truecolor", 1);
        setenv("KVIRL_TERMINAL", mode, 1);
        std::vector<char*> argv = {const_cast<char*>(kvirl.c_str())};
        for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const double bytes_per_ns = mbit * 1e6 / 8 / 1e9;
    double bucket = 0;
    int64_t last_fill = monotonic_ns();
    Counter frames{SYNC_END, "", 0}, alt{ALT_SCREEN, "", 0}, query{DA1_QUERY, "", 0};
    int64_t query_at = 0, alt_at = 0;
    bool answered = false;
    uint64_t bytes = 0;
    enum Phase { STARTING, WARMING, MEASURING, ENDING } phase = STARTING;
    int64_t phase_end = monotonic_ns() + 30 * NS_PER_SECOND;
    long frames_at_start = 0;
    uint64_t bytes_at_start = 0;
    int64_t measure_from = 0;
    char buf[65536];
    for (;;) {
        const int64_t now = monotonic_ns();
        bucket = std::min(double(BUCKET_MAX), bucket + double(now - last_fill) * bytes_per_ns);
        last_fill = now;
        if (phase == STARTING && alt.count > 0 && frames.count > 0) {
            const char keys[] = "QQWWWE";
            ssize_t w = write(master, keys, sizeof keys - 1);
            (void)w;
            phase = WARMING;
            phase_end = now + NS_PER_SECOND;
        } else if (phase == WARMING && now >= phase_end) {
            phase = MEASURING;
            frames_at_start = frames.count;
            bytes_at_start = bytes;
            measure_from = now;
            phase_end = now + int64_t(seconds * 1e9);
        } else if (phase == MEASURING && now >= phase_end) {
            const double s = double(now - measure_from) / 1e9;
            const long n = frames.count - frames_at_start;
            r.frames_per_second = double(n) / s;
            r.bytes_per_frame = n > 0 ? double(bytes - bytes_at_start) / double(n) : 0;
            const char esc = 0x1B;
            ssize_t w = write(master, &esc, 1);
            (void)w;
            phase = ENDING;
            phase_end = now + 20 * NS_PER_SECOND;
        } else if (now >= phase_end) {
            kill(pid, SIGKILL);
            break;
        }
        // At the link's rate while measuring; at once before and after.
        size_t allowed = sizeof buf;
        if (phase == WARMING || phase == MEASURING) allowed = size_t(bucket);
        if (allowed == 0) {
            timespec t{0, 1000000};
            nanosleep(&t, nullptr);
            continue;
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 1) <= 0) continue;
        ssize_t n = read(master, buf, std::min(allowed, sizeof buf));
        if (n <= 0) break;  // EIO: kvirl ended
        if (phase == WARMING || phase == MEASURING) bucket -= double(n);
        bytes += uint64_t(n);
        frames.feed(buf, size_t(n));
        const long alts = alt.count, queries = query.count;
        alt.feed(buf, size_t(n));
        query.feed(buf, size_t(n));
        if (queries == 0 && query.count > 0) {
            query_at = monotonic_ns();
            if (answer && !answered) {
                ssize_t w = write(master, replies, std::strlen(replies));
                (void)w;
                answered = true;
            }
        }
        if (alts == 0 && alt.count > 0) alt_at = monotonic_ns();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    if (query_at && alt_at) r.start_ms = double(alt_at - query_at) / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && phase == ENDING;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    std::string kvirl = KVIRL_BINARY;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--kvirl") == 0 && i + 1 < argc) {
            kvirl = argv[++i];
        } else {
            std::fprintf(stderr, "usage: kvirl-terminal-link [--seconds S] [--kvirl PATH]\n");
            return 2;
        }
    }
    if (seconds <= 0) seconds = 0.1;
    std::string dir = "/tmp/kvirl-terminal-link-XXXXXX";
    if (const char* t = std::getenv("TMPDIR")) dir = std::string(t) + "/kvirl-terminal-link-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("kvirl-terminal-link: mkdtemp");
        return 1;
    }
    const std::vector<std::string> cube = {dir + "/cube.txt"};
    const std::vector<std::string> three = {dir + "/large0.txt", dir + "/large1.txt", dir + "/large2.txt"};
    write_figure_file(cube[0], make_cube());
    for (int k = 0; k < 3; ++k) write_figure_file(three[size_t(k)], make_large(k));

    struct LinkScene {
        const char* name;
        const std::vector<std::string>* files;
    };
    const LinkScene scenes[] = {{"cube", &cube}, {"three figures of 2100 points", &three}};
    int failures = 0;
    std::printf("100 x 30 cells of 10 x 20 pixels, the figures turning; %.1f s measured a run\n\n", seconds);
    std::printf("| scene | mode | link | frames/s | bytes/frame |\n|---|---|---:|---:|---:|\n");
    struct Mode {
        const char* name;
        const char* kvirl_terminal;
        const char* replies;
    };
    const Mode modes[] = {{"symbols", "symbols", DA1_PLAIN},
                          {"sixels (xterm)", "sixels", XTERM_REPLIES},
                          {"sixels, whole cells (mlterm)", "sixels", MLTERM_REPLIES},
                          {"kitty", "kitty", DA1_PLAIN}};
    for (const LinkScene& sc : scenes)
        for (const Mode& mode : modes)
            for (double mbit : {1.0, 10.0}) {
                Run r = run(kvirl, *sc.files, mode.kvirl_terminal, mbit, seconds, true, mode.replies);
                if (!r.ok) ++failures;
                std::printf("| %s | %s | %.0f Mbit/s | %.1f | %.0f |%s\n", sc.name, mode.name, mbit, r.frames_per_second,
                            r.bytes_per_frame, r.ok ? "" : " RUN FAILED");
                std::fflush(stdout);
            }
    std::printf("\nThe start: from the queries to the alternate screen (the cube, symbols)\n\n");
    std::printf("| terminal | ms |\n|---|---:|\n");
    for (bool answer : {true, false}) {
        Run r = run(kvirl, cube, "symbols", 10, 0.1, answer);
        if (!r.ok) ++failures;
        std::printf("| %s | %.0f |%s\n", answer ? "answers DA1 at once" : "answers nothing", r.start_ms,
                    r.ok ? "" : " RUN FAILED");
    }
    for (const std::string& f : cube) unlink(f.c_str());
    for (const std::string& f : three) unlink(f.c_str());
    rmdir(dir.c_str());
    return failures ? 1 : 0;
}
