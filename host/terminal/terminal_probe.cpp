// The terminal asked at start; see terminal_probe.h.
#include "host/terminal/terminal_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/frame_clock.h"

// Finds out what kind of picture a terminal can show, by writing queries to it, reading the
// replies up to a deadline and turning them into a pixel mode. terminal_ask gathers the bytes and
// has parse_answers part replies from typed keys. The version text found that way helps tmux_pane
// decide whether tmux is in between, and tmux itself is then run to describe the pane.
// choose_terminal_mode weighs both results against the environment and a forced mode, so it comes
// last. Nothing is kept between calls: TerminalAnswers and TmuxPane carry all results.
const char TERMINAL_QUERIES[] =
    "\x1b[>0q"                                     // XTVERSION
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"   // kitty: could this 1 x 1 RGB image be shown?
    "\x1b[16t"                                     // the cell in pixels
    "\x1b[c";                                      // DA1, the sentinel

const char CONSOLE_QUERIES[] = "\x1b[c";

const char* terminal_queries(const char* term) {
    // Only the first five characters count, so a longer name that begins with linux also gets the
    // short query; a null term gets the full set.
    return term && std::strncmp(term, "linux", 5) == 0 ? CONSOLE_QUERIES : TERMINAL_QUERIES;
}

namespace {

constexpr uint8_t ESC = 0x1B;
// One deadline for tmux's whole answer, not for each read.
constexpr int64_t TMUX_WAIT_NS = NS_PER_SECOND;

const char* env_get(char** environment, const char* name) {
    const size_t n = std::strlen(name);
    // The '=' check right after the name keeps TMUX from matching TMUX_PANE=. The result points
    // into the environment block and is not a copy.
    for (char** e = environment; e && *e; ++e)
        if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
    return nullptr;
}

// An unknown name does not count as forced, so the terminal's answers still decide then.
bool forced_mode(const char* kvirl_terminal) {
    if (!kvirl_terminal) return false;
    return std::strcmp(kvirl_terminal, "symbols") == 0 || std::strcmp(kvirl_terminal, "sixels") == 0 ||
           std::strcmp(kvirl_terminal, "kitty") == 0;
}

// The numbers of a parameter string "62;4;22" (a leading ? or > skipped).
std::vector<int> numbers(const std::string& params) {
    std::vector<int> v;
    int n = 0;
    bool any = false;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
            any = true;
            // Clamped at each digit, so a long run of digits from the terminal cannot overflow the
            // int.
            if (n > 100000) n = 100000;
        } else if (c == ';') {
            v.push_back(any ? n : 0);
            n = 0;
            any = false;
        }
    }
    // The last number has no semicolon after it; an empty string therefore gives one 0, and
    // "4;;22" gives 4, 0, 22.
    v.push_back(any ? n : 0);
    return v;
}

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// What the terminal's name (its XTVERSION answer) says about its sixels:
// xterm, foot and WezTerm draw a sixel's transparent pixels as what was
// there; every other terminal (mlterm, which answers no XTVERSION, the
// unknown ones) gets patches that cover their cells whole. foot and
// Contour honour the pixel aspect ratio of the raster attributes.
void sixel_traits(const std::string& version, TerminalMode& m) {
    if (m.pixels != TerminalPixels::SIXELS) return;
    // The match is case-sensitive and on the start of the name; an empty version matches none, so
    // sixels_replace becomes true.
    m.sixels_replace = !(starts_with(version, "XTerm") || starts_with(version, "foot") || starts_with(version, "WezTerm"));
    m.sixel_aspect = starts_with(version, "foot") || starts_with(version, "contour");
}

}  // namespace

// Adds to a and rest without clearing them, so a caller that parses the same bytes again must
// reset both first.
bool parse_answers(const std::string& s, TerminalAnswers& a, std::string& rest) {
    size_t i = 0;
    while (i < s.size()) {
        if (uint8_t(s[i]) != ESC) {
            rest += s[i++];
            continue;
        }
        if (i + 1 >= s.size()) {  // an ESC last: a reply begun, or the Escape key
            rest.append(s, i, std::string::npos);
            break;
        }
        const char kind = s[i + 1];
        if (kind == 'P' || kind == '_') {  // DCS or APC, up to ST or BEL
            // after stays 0 until a terminator is found; a real value is at least 3, so 0 can
            // stand for not found. end marks where the body stops, after where parsing goes on,
            // one byte later for BEL and two for ST.
            size_t end = i + 2, after = 0;
            for (; end < s.size(); ++end) {
                if (s[end] == '\x07') {
                    after = end + 1;
                    break;
                }
                if (uint8_t(s[end]) == ESC && end + 1 < s.size() && s[end + 1] == '\\') {
                    after = end + 2;
                    break;
                }
            }
            if (after == 0) {  // not complete yet
                // Everything from the ESC on is kept, so the reply can be parsed whole when more
                // bytes have been added.
                rest.append(s, i, std::string::npos);
                break;
            }
            const std::string body = s.substr(i + 2, end - i - 2);
            if (kind == 'P' && body.compare(0, 2, ">|") == 0) a.version = body.substr(2);
            if (kind == '_' && body.compare(0, 1, "G") == 0) {
                const size_t semi = body.find(';');
                // The keys are wrapped in commas so that i=31 matches only as a whole key:
                // "Gi=31;OK" gives ",i=31,", while i=310 would not match.
                const std::string keys = "," + body.substr(1, semi == std::string::npos ? std::string::npos : semi - 1) + ",";
                if (semi != std::string::npos && body.compare(semi + 1, 2, "OK") == 0 && keys.find(",i=31,") != std::string::npos)
                    a.kitty = true;
            }
            i = after;
            continue;
        }
        if (kind == '[') {
            size_t end = i + 2;
            while (end < s.size() && uint8_t(s[end]) >= 0x20 && uint8_t(s[end]) <= 0x3F) ++end;
            // No final byte yet: the sequence is kept whole, like an unfinished DCS.
            if (end >= s.size()) {
                rest.append(s, i, std::string::npos);
                break;
            }
            const char final_byte = s[end];
            const std::string params = s.substr(i + 2, end - i - 2);
            const bool da = final_byte == 'c' && !params.empty() && (params[0] == '?' || params[0] == '>');
            const bool size = final_byte == 't' && params.compare(0, 2, "6;") == 0;
            if (da && params[0] == '?') {
                std::vector<int> v = numbers(params);
                // The first number is skipped because it names the terminal's class, not a
                // feature: "?62;4;22" gives 62, 4, 22, and the 4 at index 1 sets sixels.
                for (size_t k = 1; k < v.size(); ++k) a.sixels = a.sixels || v[k] == 4;
                a.answered = true;
            } else if (size) {
                std::vector<int> v = numbers(params);
                // Height comes before width: "6;16;8" sets cell_h 16 and cell_w 8. Sizes outside 1
                // to 999 leave both as they were, but the reply is still consumed.
                if (v.size() == 3 && v[1] > 0 && v[2] > 0 && v[1] < 1000 && v[2] < 1000) {
                    a.cell_h = v[1];
                    a.cell_w = v[2];
                }
            } else if (!da) {
                rest.append(s, i, end + 1 - i);  // a key's sequence
            }
            i = end + 1;
            continue;
        }
        rest += s[i++];  // ESC with something else: the key reader's
    }
    return a.answered;
}

TerminalMode choose_terminal_mode(char** environment, const char* kvirl_terminal, const TerminalAnswers& answers,
                                  const TmuxPane& tmux, std::string& warning) {
    TerminalMode m = terminal_mode(environment, kvirl_terminal, warning);
    const bool forced = forced_mode(kvirl_terminal);
    if (tmux.inside) {
        // The terminal's own answers are not looked at inside tmux, since they would be tmux's.
        if (!tmux.passthrough) {
            if (forced && m.pixels != TerminalPixels::SYMBOLS)
                warning = std::string("kvirl: tmux passes no images here (allow-passthrough is off): symbols instead of ") +
                          kvirl_terminal;
            m.pixels = TerminalPixels::SYMBOLS;
            return m;
        }
        if (!forced) {
            // The terminal tmux runs in, by its name in chafa's database.
            std::vector<std::string> owned;
            // The same environment with TERM replaced, so that terminal_mode judges the outer
            // terminal. env holds bare pointers; owned keeps the new TERM string alive during the
            // call.
            std::vector<char*> env;
            for (char** e = environment; e && *e; ++e)
                if (std::strncmp(*e, "TERM=", 5) != 0) env.push_back(*e);
            owned.push_back("TERM=" + (tmux.client_term.empty() ? std::string("dumb") : tmux.client_term));
            env.push_back(owned.back().data());
            env.push_back(nullptr);
            std::string ignored;
            m.pixels = tmux.client_type.compare(0, 5, "kitty") == 0 ? TerminalPixels::KITTY
                                                                  : terminal_mode(env.data(), nullptr, ignored).pixels;
        }
        m.tmux = m.pixels != TerminalPixels::SYMBOLS;
        if (m.tmux) {
            m.pane_x = tmux.pane_left;
            m.pane_y = tmux.pane_top;
        }
        sixel_traits(tmux.client_type, m);
        return m;
    }
    // Without DA1 the mode from terminal_mode stands, even if some other reply came.
    if (!forced && answers.answered)
        m.pixels = answers.kitty ? TerminalPixels::KITTY : answers.sixels ? TerminalPixels::SIXELS : TerminalPixels::SYMBOLS;
    sixel_traits(answers.version, m);
    return m;
}

TerminalAnswers terminal_ask(int in_fd, int out_fd, const char* queries, int64_t wait_ns, std::string& typed) {
    TerminalAnswers answers;
    termios before;
    // Not a terminal: nothing is sent, and the empty answers leave the choice to the environment.
    if (tcgetattr(in_fd, &before) != 0) return answers;
    termios quiet = before;  // the replies neither echoed nor held back for a line
    quiet.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL));
    // Reads return at once with what is there; the waiting is left to poll, which knows the
    // deadline.
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(in_fd, TCSANOW, &quiet);

    const int64_t deadline = monotonic_ns() + wait_ns;
    auto wait_for = [&](int fd, short events) {
        const int64_t left = deadline - monotonic_ns();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        // Rounded up to whole milliseconds: 1500000 ns waits 2 ms, and a rest below 1 ms does not
        // become a zero timeout that spins.
        int r = poll(&p, 1, int((left + 999999) / 1000000));
        return r > 0 && (p.revents & events);
    };
    const char* q = queries;
    size_t n = std::strlen(queries);
    while (n > 0) {
        ssize_t w = write(out_fd, q, n);
        if (w > 0) {
            q += w;
            n -= size_t(w);
        } else if (w < 0 && errno == EINTR) {
            // The descriptor may be non-blocking: a full terminal is waited for within the same
            // deadline that the replies have.
            continue;
        } else if (!(w < 0 && errno == EAGAIN && wait_for(out_fd, POLLOUT))) {
            break;
        }
    }
    std::string got, rest;
    // Replies are awaited only if the queries went out whole, as the sentinel is at their end.
    while (n == 0 && wait_for(in_fd, POLLIN)) {
        char buf[512];
        ssize_t r = read(in_fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got.append(buf, size_t(r));
        // All bytes so far are parsed afresh, because a reply may be split between two reads.
        answers = TerminalAnswers{};
        rest.clear();
        if (parse_answers(got, answers, rest)) break;
    }
    answers = TerminalAnswers{};
    rest.clear();
    parse_answers(got, answers, rest);
    // Appended once, after the loop, so that bytes parsed several times reach typed only once.
    typed += rest;
    tcsetattr(in_fd, TCSANOW, &before);
    return answers;
}

TmuxPane tmux_pane(char** environment, const std::string& version) {
    TmuxPane t;
    const char* socket = env_get(environment, "TMUX");
    t.inside = (socket && *socket) || version.compare(0, 5, "tmux ") == 0;
    // With no TMUX value tmux is not asked; passthrough stays false, which makes the mode symbols.
    if (!t.inside || !socket || !*socket) return t;
    // Only a pane id such as %12 is passed on as the target.
    const char* pane = env_get(environment, "TMUX_PANE");
    bool pane_ok = pane && pane[0] == '%' && pane[1];
    for (const char* p = pane_ok ? pane + 1 : ""; *p; ++p) pane_ok = pane_ok && *p >= '0' && *p <= '9';
    // argv points into this string, so it must live until the spawn.
    std::string target = pane_ok ? pane : "";
    std::vector<char*> argv = {const_cast<char*>("tmux"), const_cast<char*>("display-message"),
                               const_cast<char*>("-p")};
    if (pane_ok) {
        argv.push_back(const_cast<char*>("-t"));
        argv.push_back(target.data());
    }
    // The order here is the order the fields are taken apart below.
    argv.push_back(const_cast<char*>("#{allow-passthrough}|#{pane_left}|#{pane_top}|#{client_termname}|#{client_termtype}"));
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return t;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or the read below would never see the end of tmux's
    // output.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return t;
    }
    std::string answer;
    const int64_t deadline = monotonic_ns() + TMUX_WAIT_NS;
    for (;;) {
        const int64_t left = deadline - monotonic_ns();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(left / 1000000) + 1) <= 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buf[256];
        ssize_t r = read(fds[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        // Reading goes on past the cap with the bytes dropped, so tmux does not block on a full
        // pipe.
        if (answer.size() < 4096) answer.append(buf, size_t(r));
    }
    close(fds[0]);
    int status = 0;
    // A tmux still running is killed, then waited for, so that no zombie stays behind.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    const size_t bar = answer.find('|');
    if (bar == std::string::npos) return t;
    const std::string allow = answer.substr(0, bar);
    t.passthrough = allow == "on" || allow == "all" || allow == "1";
    // The pane's place, then the client's name and type (which may hold |).
    std::string fields = answer.substr(bar + 1);
    // Each call takes the next field off the front, so the calls below must keep the order of the
    // format.
    auto field = [&fields]() {
        const size_t b = fields.find('|');
        std::string f = fields.substr(0, b);
        fields = b == std::string::npos ? "" : fields.substr(b + 1);
        return f;
    };
    auto cell = [](const std::string& f) {
        int v = 0;
        for (char c : f) {
            // A non-digit or too large a number gives 0; the check comes before the
            // multiplication, so v cannot overflow.
            if (c < '0' || c > '9' || v > 10000) return 0;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    t.pane_left = cell(field());
    t.pane_top = cell(field());
    t.client_term = field();
    t.client_type = fields;
    return t;
}
