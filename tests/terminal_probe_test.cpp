// The terminal's answers to the start-up queries, and the mode they choose
// with tmux and the environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_probe.h"

namespace {

// The cases fill this struct by position, so a field added or moved changes the meaning of the
// rows in PARSE_CASES. The fields after reads are what parse_answers must yield once the last read
// is in.
struct ParseCase {
    const char* name;
    std::vector<std::string> reads;  // what came, read by read
    bool answered, kitty, sixels;
    std::string version;
    // Width comes first here, while the reply carries height first: "\x1b[6;20;10t" must give
    // cell_w 10 and cell_h 20. Both are 0 when no usable size came.
    int cell_w, cell_h;
    std::string rest;                // what goes to the key reader
};

// The strings below are built from ST at start-up, in the order they are defined, so ST has to
// stay above them. It ends both the version reply and the image reply.
const std::string ST = "\x1b\\";
// The id 31 is part of the match: the same OK under i=3 must leave kitty false.
const std::string KITTY_OK = "\x1b_Gi=31;OK" + ST;
const std::string XTV_KITTY = "\x1bP>|kitty(0.26.5)" + ST;

// A 4 standing alone between semicolons in the DA1 reply means sixels, so "?63;1;2;4;6;9;15;22"
// sets it and "?64;44" doesn't. When adding rows, don't let a hex digit follow "\x1b" directly, as
// the compiler would take it into the escape; split the literal there.
const ParseCase PARSE_CASES[] = {
    {"kitty", {XTV_KITTY + KITTY_OK + "\x1b[6;20;10t\x1b[?62;c"}, true, true, false, "kitty(0.26.5)", 10, 20, ""},
    {"xterm with sixels", {"\x1bP>|XTerm(390)" + ST + "\x1b[6;17;9t\x1b[?63;1;2;4;6;9;15;22c"}, true, false, true,
     "XTerm(390)", 9, 17, ""},
    {"a plain terminal: DA1 only", {"\x1b[?1;2c"}, true, false, false, "", 0, 0, ""},
    {"kitty's error is not kitty", {"\x1b_Gi=31;ENOENT:no" + ST + "\x1b[?62c"}, true, false, false, "", 0, 0, ""},
    {"another image's answer is not ours", {"\x1b_Gi=3;OK" + ST + "\x1b[?62c"}, true, false, false, "", 0, 0, ""},
    {"DA1's 4 only as a parameter of its own", {"\x1b[?64;44c"}, true, false, false, "", 0, 0, ""},
    {"split across reads", {"\x1bP>|foot(1.1", "3)" + ST + "\x1b[?62", ";4c"}, true, false, true, "foot(1.13)", 0, 0, ""},
    {"keys typed before, between and after", {"q\x1b[A" + KITTY_OK + "w\x1b[?62cz"}, true, true, false, "", 0, 0,
     "q\x1b[Aw" "z"},
    {"nothing: not answered", {""}, false, false, false, "", 0, 0, ""},
    {"a reply broken off goes on to the key reader", {"\x1bP>|xte"}, false, false, false, "", 0, 0, "\x1bP>|xte"},
    {"a lone ESC (the Escape key) is kept", {"\x1b"}, false, false, false, "", 0, 0, "\x1b"},
    {"an absurd cell size is ignored", {"\x1b[6;0;10t\x1b[6;20;99999t\x1b[?1c"}, true, false, false, "", 0, 0, ""},
};

class ParseAnswers : public testing::TestWithParam<ParseCase> {};

// Only the result of the last parse is checked. For "split across reads" the first pass sees just
// "\x1bP>|foot(1.1" and the third sees the full text, which must give foot(1.13), sixels and an
// empty rest.
TEST_P(ParseAnswers, RepliesConsumedKeysKept) {
    const ParseCase& c = GetParam();
    std::string got;
    TerminalAnswers a;
    std::string rest;
    for (const std::string& r : c.reads) {  // as terminal_ask does: the whole so far, each read
        got += r;
        // Both outputs start afresh because the text is parsed again from its beginning. An
        // unfinished reply counts as rest, so what an earlier pass left there must not survive
        // into the pass that sees it complete.
        a = TerminalAnswers{};
        rest.clear();
        parse_answers(got, a, rest);
    }
    EXPECT_EQ(a.answered, c.answered);
    EXPECT_EQ(a.kitty, c.kitty);
    EXPECT_EQ(a.sixels, c.sixels);
    EXPECT_EQ(a.version, c.version);
    EXPECT_EQ(a.cell_w, c.cell_w);
    EXPECT_EQ(a.cell_h, c.cell_h);
    EXPECT_EQ(rest, c.rest);
}

// The case names become test names, which gtest wants unique and made of letters, digits and
// underscores: "kitty's error is not kitty" turns into kitty_s_error_is_not_kitty. Two names
// differing only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Replies, ParseAnswers, testing::ValuesIn(PARSE_CASES),
                         [](const testing::TestParamInfo<ParseCase>& p) {
                             std::string n;
                             // The cast keeps a negative char away from isalnum, for which it
                             // would be undefined behaviour.
                             for (const char* q = p.param.name; *q; ++q) n += std::isalnum(uint8_t(*q)) ? *q : '_';
                             return n;
                         });

// The version and cell size keep their defaults, so a test that depends on the terminal's name
// sets the version itself.
TerminalAnswers answered(bool kitty, bool sixels) {
    TerminalAnswers a;
    a.answered = true;
    a.kitty = kitty;
    a.sixels = sixels;
    return a;
}

// The fields up to tmux are the inputs of choose_terminal_mode, the rest what it must give. A null
// forced means that no mode was asked for.
struct ModeCase {
    const char* name;
    std::vector<const char*> env;
    const char* forced;
    TerminalAnswers answers;
    TmuxPane tmux;
    TerminalPixels pixels;
    // This is about images going through tmux, not about being inside it: with symbols it is false
    // even where passthrough is on.
    bool through_tmux;
    bool warns;
};

const char* XTERM[] = {"TERM=xterm-256color", "COLORTERM=truecolor"};

TEST(ChooseTerminalMode, AnswersThenDatabaseForcedAndTmux) {
    const TmuxPane none{};
    // Both the name and the answer say kitty here, so getting symbols can only come from the
    // missing passthrough.
    const TmuxPane tmux_off{true, false, "xterm-kitty", "kitty(0.26.5)"};
    const TmuxPane tmux_on_kitty{true, true, "xterm-kitty", ""};
    // The next pane is known as kitty by its answer alone, the one above by its name alone; either
    // has to be enough.
    const TmuxPane tmux_on_kitty_by_answer{true, true, "xterm-256color", "kitty(0.26.5)"};
    // Neither string says kitty, so symbols are expected even when the answers claim sixels, and
    // only a forced value brings images.
    const TmuxPane tmux_on_plain{true, true, "xterm-256color", "XTerm(379)"};
    const std::vector<ModeCase> cases = {
        {"kitty answered", {XTERM[0], XTERM[1]}, nullptr, answered(true, true), none, TerminalPixels::KITTY, false, false},
        {"sixels answered", {XTERM[0], XTERM[1]}, nullptr, answered(false, true), none, TerminalPixels::SIXELS, false, false},
        {"plain answered, though the name says kitty", {"TERM=xterm-kitty"}, nullptr, answered(false, false), none,
         TerminalPixels::SYMBOLS, false, false},
        {"nothing answered: the database by name", {"TERM=xterm-kitty"}, nullptr, TerminalAnswers{}, none,
         TerminalPixels::KITTY, false, false},
        {"nothing answered, plain xterm: symbols", {XTERM[0]}, nullptr, TerminalAnswers{}, none, TerminalPixels::SYMBOLS,
         false, false},
        {"forced beats the answers", {XTERM[0]}, "sixels", answered(true, false), none, TerminalPixels::SIXELS, false, false},
        {"forced symbols beats kitty", {XTERM[0]}, "symbols", answered(true, false), none, TerminalPixels::SYMBOLS, false,
         false},
        {"an unknown forced value: a warning, the answers", {XTERM[0]}, "ascii", answered(false, true), none,
         TerminalPixels::SIXELS, false, true},
        {"tmux without passthrough: symbols", {"TERM=tmux-256color"}, nullptr, answered(false, true), tmux_off,
         TerminalPixels::SYMBOLS, false, false},
        {"tmux without passthrough, kitty forced: symbols and a warning", {"TERM=tmux-256color"}, "kitty",
         answered(false, false), tmux_off, TerminalPixels::SYMBOLS, false, true},
        {"tmux with passthrough in kitty", {"TERM=tmux-256color"}, nullptr, answered(false, false), tmux_on_kitty,
         TerminalPixels::KITTY, true, false},
        {"tmux with passthrough in kitty by its answer to tmux", {"TERM=tmux-256color"}, nullptr, answered(false, false),
         tmux_on_kitty_by_answer, TerminalPixels::KITTY, true, false},
        {"tmux with passthrough in a plain terminal", {"TERM=tmux-256color"}, nullptr, answered(false, true),
         tmux_on_plain, TerminalPixels::SYMBOLS, false, false},
        {"tmux with passthrough, sixels forced", {"TERM=tmux-256color"}, "sixels", answered(false, false), tmux_on_plain,
         TerminalPixels::SIXELS, true, false},
    };
    for (const ModeCase& c : cases) {
        // The environment is passed as a null-terminated array of char*, like environ, hence the
        // cast and the closing nullptr. The strings are literals and must not be written to.
        std::vector<char*> env;
        for (const char* e : c.env) env.push_back(const_cast<char*>(e));
        env.push_back(nullptr);
        // A new string for each case, so a warning from one row can't count for the next.
        std::string warning;
        TerminalMode m = choose_terminal_mode(env.data(), c.forced, c.answers, c.tmux, warning);
        EXPECT_EQ(int(m.pixels), int(c.pixels)) << c.name;
        EXPECT_EQ(m.tmux, c.through_tmux) << c.name;
        EXPECT_EQ(!warning.empty(), c.warns) << c.name << ": " << warning;
    }
}

// How sixels are drawn follows the terminal's name (its XTVERSION answer,
// or inside tmux the one it gave tmux); the pane's place goes with
// images through tmux.
TEST(ChooseTerminalMode, SixelsByTheTerminalsNameAndThePanesPlace) {
    struct Case {
        const char* version;
        bool replaces, aspect;
    };
    // An unknown name gets the same result as an empty one, replacing without aspect; the other
    // rows are the names that depart from this.
    const std::vector<Case> cases = {
        {"XTerm(379)", false, false},
        {"", true, false},  // mlterm answers no XTVERSION
        {"foot(1.13.1)", false, true},
        {"WezTerm 20230712", false, false},
        {"contour 0.3.12", true, true},
        {"some terminal(1.0)", true, false},
    };
    char* env[] = {const_cast<char*>(XTERM[0]), nullptr};
    for (const Case& c : cases) {
        TerminalAnswers a = answered(false, true);
        a.version = c.version;
        std::string warning;
        TerminalMode m = choose_terminal_mode(env, nullptr, a, TmuxPane{}, warning);
        // The two flags below matter only with sixels, so a wrong mode ends the whole test here.
        ASSERT_EQ(int(m.pixels), int(TerminalPixels::SIXELS)) << c.version;
        EXPECT_EQ(m.sixels_replace, c.replaces) << c.version;
        EXPECT_EQ(m.sixel_aspect, c.aspect) << c.version;
        EXPECT_EQ(m.pane_x + m.pane_y, 0);
    }
    // The last two values are the pane's place, x 51 and y 16. Sixels are forced in the call below
    // because this terminal would otherwise get symbols through tmux.
    TmuxPane pane{true, true, "xterm-256color", "XTerm(379)", 51, 16};
    std::string warning;
    TerminalMode m = choose_terminal_mode(env, "sixels", answered(false, false), pane, warning);
    EXPECT_TRUE(m.tmux);
    // The answers passed in have an empty version, which alone would give true as in the table
    // above, so false shows that the pane's name was used.
    EXPECT_FALSE(m.sixels_replace) << "xterm's name as tmux heard it";
    EXPECT_EQ(m.pane_x, 51);
    EXPECT_EQ(m.pane_y, 16);
    m = choose_terminal_mode(env, nullptr, answered(false, false), TmuxPane{true, false, "xterm", "", 51, 16}, warning);
    EXPECT_EQ(m.pane_x + m.pane_y, 0) << "symbols need no place";
}

TEST(TerminalQueries, DA1LastAndTheConsoleAskedNoImages) {
    for (const char* term : {"xterm-256color", "xterm-kitty", "tmux-256color", "foot"}) {
        const std::string q = terminal_queries(term);
        // The DA1 query is three bytes long and find returns its first occurrence, so this proves
        // both that it ends the string and that it appears only once. Its reply then follows those
        // to the earlier queries.
        EXPECT_EQ(q.find("\x1b[c"), q.size() - 3) << term << ": DA1 last, the sentinel";
        EXPECT_NE(q.find("\x1b_G"), std::string::npos) << term;
    }
    EXPECT_STREQ(terminal_queries("linux"), "\x1b[c");
    // Wrapping one side in std::string compares the text rather than two pointers. Without a TERM
    // the full set is asked.
    EXPECT_EQ(terminal_queries(nullptr), std::string(TERMINAL_QUERIES));
}

TEST(TmuxPane, OutsideTmuxNothingIsRun) {
    // There is no TMUX entry here, so only the version answer given as second argument can reveal
    // tmux.
    char* env[] = {const_cast<char*>("TERM=xterm"), nullptr};
    TmuxPane t = tmux_pane(env, "XTerm(390)");
    EXPECT_FALSE(t.inside);
    EXPECT_FALSE(t.passthrough);
    // tmux's own answer to XTVERSION says so even without TMUX (over SSH
    // from inside tmux): inside, no passthrough known.
    t = tmux_pane(env, "tmux 3.3a");
    EXPECT_TRUE(t.inside);
    EXPECT_FALSE(t.passthrough);
}

}  // namespace
