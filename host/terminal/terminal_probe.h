// Asking the terminal what it can do, once at start.
//
// The queries go out together: XTVERSION (ESC [ > 0 q: the terminal's name
// and version), the kitty graphics query (a 1 x 1 image that is only
// checked, id 31), the cell's size in pixels (ESC [ 16 t) and last the
// primary device attributes (DA1, ESC [ c), which every terminal answers:
// its reply is the sentinel, nothing comes after it. The wait ends with
// DA1 or after PROBE_WAIT_NS at most, whichever is first; a terminal that
// answers nothing costs that wait once. Answers that come later (a link
// with a long round trip) are taken by the key reader for PROBE_LATE_NS
// more, and the host changes to the mode they choose once DA1's is in
// (terminal_host.cpp).
//
// The answers choose the pixel mode: kitty when the graphics query was
// answered OK, else sixels when DA1 lists 4, else symbols. When nothing
// answered, chafa's database and the environment decide as before
// (terminal_mode), and KVIRL_TERMINAL forces a mode whatever the answers.
//
// Inside tmux, the answers are tmux's own: images go to the terminal tmux
// runs in through tmux's passthrough, and only where the pane allows it
// (allow-passthrough on); the mode is then kitty where that terminal told
// tmux it is kitty (client_termtype, its XTVERSION answer), else the one
// chafa's database gives for its name (client_termname), or the one forced. Without
// passthrough, symbols (a forced image mode says it is not possible).
//
// Replies are consumed here; bytes the user typed meanwhile are kept for
// the key reader, and a reply that comes late is dropped there
// (terminal_keys.h), so no reply ever reads as a key.
#pragma once

#include <cstdint>
#include <string>

#include "host/terminal/terminal_picture.h"

constexpr int64_t PROBE_WAIT_NS = 250000000;  // the most the start waits for the terminal's answers
constexpr int64_t PROBE_LATE_NS = 3000000000;  // answers that come this much later still count (slow links)

// The queries, in the order they are sent.
extern const char TERMINAL_QUERIES[];
// The Linux console prints what follows an APC (ESC _) as text and has no
// images: it is asked DA1 alone.
extern const char CONSOLE_QUERIES[];
// The queries for the terminal TERM names.
const char* terminal_queries(const char* term);

struct TerminalAnswers {
    bool answered = false;   // DA1 came: every answer before it is in
    std::string version;     // XTVERSION's text ("" when not answered)
    bool kitty = false;      // the graphics query was answered OK
    bool sixels = false;     // DA1 lists 4
    int cell_w = 0, cell_h = 0;  // the cell in pixels (CSI 16 t); 0: not answered
};

// Parses bytes the terminal sent after the queries. Complete replies fill
// answers; every other byte (keys typed meanwhile, a reply not complete
// yet) is appended to rest in order. True once DA1 came.
bool parse_answers(const std::string& bytes, TerminalAnswers& answers, std::string& rest);

// What tmux says about the pane kvirl runs in.
struct TmuxPane {
    bool inside = false;       // kvirl runs in tmux
    bool passthrough = false;  // allow-passthrough is on (or "all")
    std::string client_term;   // the TERM of the terminal tmux runs in ("" unknown)
    std::string client_type;   // that terminal's answer to tmux's XTVERSION ("" unknown)
    int pane_left = 0, pane_top = 0;  // the pane's top-left cell in tmux's window
};

// The mode from the answers (answers.answered false: nothing came), tmux
// and the environment (see above). warning gets a line for the user when
// kvirl_terminal names no mode or asks for images tmux does not pass.
TerminalMode choose_terminal_mode(char** environment, const char* kvirl_terminal, const TerminalAnswers& answers,
                                  const TmuxPane& tmux, std::string& warning);

// Sends the queries on out_fd and reads the answers from in_fd (a
// terminal, in non-canonical mode without echo meanwhile), waiting at
// most wait_ns. Bytes that are no answer go to typed.
TerminalAnswers terminal_ask(int in_fd, int out_fd, const char* queries, int64_t wait_ns, std::string& typed);

// Asks tmux about the pane (TMUX and TMUX_PANE from the environment; tmux
// itself run with fixed arguments, its answer waited for 1 s at most).
// inside is also true when XTVERSION's answer names tmux.
TmuxPane tmux_pane(char** environment, const std::string& version);
