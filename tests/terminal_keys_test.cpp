// The terminal host's key reader: the bytes a terminal sends, read in
// pieces at given times, against the keys that come out. The 50 ms that
// tell the Escape key from an escape sequence are measured on the times
// passed in, so no clock is involved.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/terminal_keys.h"

namespace {

// The reader takes its times as int64_t counts of which a million make a millisecond, that is
// nanoseconds, while the tables below are written in milliseconds. Each time is multiplied by MS
// where it is passed in. The 64 bits are needed: 5000 * MS is 5,000,000,000, more than 32 bits
// hold.
constexpr int64_t MS = 1000000;

// One call of feed. How the bytes are divided among Reads is part of what a case tests, since a
// sequence or character may be cut at any byte.
struct Read {
    // A string made from a literal ends at the first NUL, so a NUL byte has to be given as
    // std::string(1, '\0').
    std::string bytes;
    // Counted from the start of the case, not from the read before. The reads are fed in list
    // order without sorting, so these must not go backwards.
    int64_t at_ms;
};

struct Case {
    const char* name;
    std::vector<Read> reads;
    // On the same scale as at_ms: with a last read at 60 and end_ms 100, expire comes 40 ms after
    // that read.
    int64_t end_ms;                   // expire is called at this time after the last read
    std::vector<TerminalKey> keys;    // everything that came out, in order
    // Left at 0, no reply is expected even for a read at time 0, so ESC P is then Alt+Shift+P at
    // once.
    int64_t replies_until_ms = 0;     // the probe's replies may come until then
};
// Later than the reads and end times of the cases that use it. The case that must outlast the time
// gives 2000 instead: its reply begins at 1900 and ends at 2300.
constexpr int64_t PROBING = 5000;     // replies expected for the whole case

// A key for the program. Code 0 stands for any key without a character, so an arrow, Alt with a
// letter and Ctrl+Space all compare as key(0).
TerminalKey key(uint8_t code) { return {TerminalKey::PUSH, code}; }
const TerminalKey SHOT{TerminalKey::SCREENSHOT, 0};
const TerminalKey REC{TerminalKey::RECORDING, 0};
const TerminalKey LINES{TerminalKey::LINES, 0};

// Turns keys into text, so that two lists are compared as strings and a failure prints both
// readably: 'q' followed by F12 becomes "71 F12 ". For the host's own keys only the action shows;
// their code is not compared.
std::string show(const std::vector<TerminalKey>& keys) {
    std::string s;
    for (const TerminalKey& k : keys) {
        // The longest text, "S-F12 ", needs 7 bytes with its closing NUL.
        char b[16];
        if (k.action == TerminalKey::SCREENSHOT) std::snprintf(b, sizeof b, "F12 ");
        else if (k.action == TerminalKey::RECORDING) std::snprintf(b, sizeof b, "S-F12 ");
        else if (k.action == TerminalKey::LINES) std::snprintf(b, sizeof b, "C-F12 ");
        else std::snprintf(b, sizeof b, "%02X ", k.code);
        s += b;
    }
    return s;
}

// Each case gets a new reader, so bytes left waiting by one case cannot reach the next. The calls
// append to the same out, which keeps the keys in the order they were recognised.
std::vector<TerminalKey> run(const Case& c) {
    TerminalKeyReader reader;
    // Must come before the first feed: the same ESC P is a key at once when no reply can come, but
    // has to wait while one can.
    reader.expect_replies(c.replies_until_ms * MS);
    std::vector<TerminalKey> out;
    // expire is not called between reads. For ESC at 0 and q at 60, feed itself must therefore
    // notice that the 50 ms are over and give Escape before it takes the q.
    for (const Read& r : c.reads)
        reader.feed(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), r.at_ms * MS, out);
    // Gives out what still waits if its time has come. The limit is inclusive: an ESC read at 0
    // comes out at 50, and not at 49.
    reader.expire(c.end_ms * MS, out);
    return out;
}

TEST(TerminalKeys, BytesToCodes) {
    // When adding a case, mind that a \x escape takes in every hex digit after it: "\x1b" "b;OK"
    // is written as two literals because "\x1bb" would be read as one number.
    const std::vector<Case> cases = {
        // Characters and control keys.
        {"letters and digits", {{"qW1", 0}}, 100, {key('q'), key('W'), key('1')}},
        {"Enter, Tab, Ctrl+A, Ctrl+Z, Ctrl+J", {{"\r\t\x01\x1a\n", 0}}, 100,
         {key(0x0D), key(0x09), key(0x01), key(0x1A), key(0x0A)}},
        {"Backspace as DEL and as BS", {{"\x7f\x08", 0}}, 100, {key(0x08), key(0x08)}},
        {"NUL (Ctrl+Space)", {{std::string(1, '\0'), 0}}, 100, {key(0)}},
        {"code page 865 letters", {{"æøåÆØÅ", 0}}, 100,
         {key(0x91), key(0x9B), key(0x86), key(0x92), key(0x9D), key(0x8F)}},
        {"characters outside code page 865", {{"€ж😀", 0}}, 100, {key(0), key(0), key(0)}},
        {"a character split across reads", {{"\xc3", 0}, {"\xa9", 5}}, 100, {key(0x82)}},
        {"a four-byte character in three reads", {{"\xf0\x9f", 0}, {"\x98", 3}, {"\x80q", 6}}, 100, {key(0), key('q')}},
        {"a stray continuation byte", {{"\x80q", 0}}, 100, {key(0), key('q')}},
        {"a character broken off by a letter", {{"\xc3q", 0}}, 100, {key(0), key('q')}},
        {"a character broken off by waiting", {{"\xc3", 0}, {"q", 70}}, 100, {key(0), key('q')}},
        {"an overlong encoding", {{"\xc0\xaf", 0}}, 100, {key(0), key(0)}},

        // The Escape key against escape sequences.
        {"a lone ESC, once 50 ms have passed", {{"\x1b", 0}}, 50, {key(0x1B)}},
        {"a lone ESC, not before", {{"\x1b", 0}}, 49, {}},
        {"ESC, then a letter 60 ms later: Escape and the letter", {{"\x1b", 0}, {"q", 60}}, 100,
         {key(0x1B), key('q')}},
        {"ESC and a letter within 50 ms: Alt with it", {{"\x1b", 0}, {"q", 10}}, 100, {key(0)}},
        {"Alt with a letter of several bytes", {{"\x1b\xc3\xb8", 0}}, 100, {key(0)}},
        {"two ESCs: two Escape keys", {{"\x1b\x1b", 0}}, 100, {key(0x1B), key(0x1B)}},
        {"Escape and an arrow in one read", {{"\x1b\x1b[A", 0}}, 100, {key(0x1B), key(0)}},

        // Keys without a character: one 0 each.
        {"arrows, normal and application mode", {{"\x1b[A\x1b[B\x1bOC\x1bOD", 0}}, 100,
         {key(0), key(0), key(0), key(0)}},
        {"an arrow split after ESC and after [", {{"\x1b", 0}, {"[", 5}, {"A", 20}}, 100, {key(0)}},
        {"Home, End, Insert, Delete, Page Up", {{"\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~", 0}}, 100,
         {key(0), key(0), key(0), key(0), key(0)}},
        {"F1 (SS3), F5, Ctrl+Up, the console's F1", {{"\x1bOP\x1b[15~\x1b[1;5A\x1b[[A", 0}}, 100,
         {key(0), key(0), key(0), key(0)}},
        {"an arrow between letters", {{"q\x1b[Aw", 0}}, 100, {key('q'), key(0), key('w')}},
        {"a sequence of 40 parameter bytes", {{"\x1b[" + std::string(40, '1') + "~", 0}}, 100, {key(0)}},
        {"a sequence broken off by a control byte", {{"\x1b[2\r", 0}}, 100, {key(0), key(0x0D)}},
        {"a sequence broken off by waiting", {{"\x1b[2", 0}, {"4~", 60}}, 100, {key(0), key('4'), key('~')}},
        {"ESC [ alone (Alt+[)", {{"\x1b[", 0}}, 50, {key(0)}},

        // The host's own keys.
        {"F12", {{"\x1b[24~", 0}}, 100, {SHOT}},
        {"F12 split across three reads", {{"\x1b", 0}, {"[2", 4}, {"4~", 9}}, 100, {SHOT}},
        {"Shift+F12", {{"\x1b[24;2~", 0}}, 100, {REC}},
        {"Shift+F12 as rxvt sends it", {{"\x1b[24$", 0}}, 100, {REC}},
        {"Ctrl+F12", {{"\x1b[24;5~", 0}}, 100, {LINES}},
        {"Ctrl+F12 as rxvt sends it", {{"\x1b[24^", 0}}, 100, {LINES}},
        {"Ctrl+Alt+F12 is no host key", {{"\x1b[24;7~", 0}}, 100, {key(0)}},
        {"Ctrl+F12, then F11, a longer number: not the host's", {{"\x1b[24;5~\x1b[23~\x1b[124~\x1b[4~", 0}}, 100,
         {LINES, key(0), key(0), key(0)}},
        {"F12 between letters", {{"a\x1b[24~b", 0}}, 100, {key('a'), SHOT, key('b')}},

        // The terminal's replies to the start-up queries: never keys.
        {"XTVERSION, kitty's answer, DA1, cell size between letters",
         {{"a\x1bP>|kitty(0.26.5)\x1b\\\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c\x1b[6;20;10tb", 0}}, 100, {key('a'), key('b')},
         PROBING},
        {"DA2 and a private mode report", {{"\x1b[>1;4000;0c\x1b[?2026;2$y", 0}}, 100, {}},
        {"DA1 and the cell size after the probe's time: still no keys", {{"\x1b[?63;1;2;4;6;9;15;22c\x1b[6;20;10t", 0}},
         100, {}},
        {"a reply ended by BEL", {{"\x1b_Gi=31;OK\x07q", 0}}, 100, {key('q')}, PROBING},
        {"a reply split across slow reads", {{"\x1bP>|xterm(3", 0}, {"90)", 400}, {"\x1b\\w", 900}}, 1000, {key('w')},
         PROBING},
        {"a reply cut off ends after a second of silence", {{"\x1bP>|xter", 0}, {"q", 1100}}, 1200, {key('q')},
         PROBING},
        {"an ESC inside a reply does not end it", {{"\x1b_Ga\x1b" "b;OK\x1b\\z", 0}}, 100, {key('z')}, PROBING},
        {"a reply begun while replies could come ends as one", {{"\x1bP>|xter", 1900}, {"m(390)\x1b\\q", 2300}}, 2400,
         {key('q')}, 2000},

        // Alt with the introducers of control strings: 0, like every Alt
        // key, and the keys after them stay keys.
        {"Alt+Shift+P, Alt+_, Alt+], Alt+^ when no reply can come", {{"\x1bPq\x1b_w\x1b]e\x1b^r", 0}}, 100,
         {key(0), key('q'), key(0), key('w'), key(0), key('e'), key(0), key('r')}},
        {"Alt+Shift+P alone, no reply can come: at once", {{"\x1bP", 0}}, 0, {key(0)}},
        {"Alt+Shift+P and a key while replies can come", {{"\x1bPq", 0}}, 100, {key(0), key('q')}, PROBING},
        {"Alt+_ and a key while replies can come", {{"\x1b_w", 0}}, 100, {key(0), key('w')}, PROBING},
        {"Alt+Shift+P alone while replies can come: within the 50 ms", {{"\x1bP", 0}}, 50, {key(0)}, PROBING},
        {"Alt+Shift+P alone while replies can come: not before", {{"\x1bP", 0}}, 49, {}, PROBING},
        {"Alt+_ then a key 60 ms later, replies possible", {{"\x1b_", 0}, {"q", 60}}, 100, {key(0), key('q')},
         PROBING},
        {"Alt+] and Alt+^ while replies can come", {{"\x1b]q\x1b^w", 0}}, 100,
         {key(0), key('q'), key(0), key('w')}, PROBING},
        {"Alt+Shift+P, Escape", {{"\x1bP\x1b", 0}}, 100, {key(0), key(0x1B)}, PROBING},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
    // which one failed.
    for (const Case& c : cases) EXPECT_EQ(show(run(c)), show(c.keys)) << c.name;
}

// The replies read go to the probe whole, in order; keys between them do not.
TEST(TerminalKeys, RepliesKeptForTheProbe) {
    TerminalKeyReader reader;
    // Covers both reads below, at 0 and at 300 ms.
    reader.expect_replies(1000 * MS);
    std::vector<TerminalKey> out;
    const std::string version = "\x1bP>|kitty(0.26.5)\x1b\\", kitty = "\x1b_Gi=31;OK\x1b\\",
                      cell = "\x1b[6;20;10t", da1 = "\x1b[?63;1;2;4;6;9;15;22c";
    // The first 9 bytes of version end after "kitty", so the first read stops inside the reply.
    // The arrow ESC [ A stands between two replies that also begin with ESC [, so the reader must
    // tell them apart by what follows.
    const std::string first = "a" + version.substr(0, 9), second = version.substr(9) + "b" + kitty + cell + "\x1b[A" + da1;
    reader.feed(reinterpret_cast<const uint8_t*>(first.data()), first.size(), 0, out);
    // The gap of 300 ms is far beyond the 50 ms for an Escape key; a reply already begun must
    // survive it.
    reader.feed(reinterpret_cast<const uint8_t*>(second.data()), second.size(), 300 * MS, out);
    // The 0 is the arrow. No expire is needed, as the last sequence is complete.
    EXPECT_EQ(show(out), show({key('a'), key('b'), key(0)}));
    // The replies are joined without separators, each with its introducer and ending, and the part
    // from the first read is included.
    EXPECT_EQ(reader.take_replies(), version + kitty + cell + da1);
    // Taking the replies empties the store, so none is handed over twice.
    EXPECT_EQ(reader.take_replies(), "");
}

TEST(TerminalKeys, DeadlineOnlyWhileSomethingWaits) {
    TerminalKeyReader reader;
    std::vector<TerminalKey> out;
    // INT64_MAX means that nothing waits.
    EXPECT_EQ(reader.deadline(), INT64_MAX);
    const uint8_t esc = 0x1B;
    // A start other than 0 shows that the deadline is counted from the time passed in: 7 + 50 =
    // 57.
    reader.feed(&esc, 1, 7 * MS, out);
    EXPECT_EQ(reader.deadline(), 57 * MS);  // 50 ms after the ESC was read
    const uint8_t rest[] = {'[', 'A'};
    // At 20 ms the ESC is still waiting, so these bytes complete an arrow and the deadline goes
    // away.
    reader.feed(rest, 2, 20 * MS, out);
    EXPECT_EQ(reader.deadline(), INT64_MAX);
    // One 0 for the arrow and no 1B before it: the ESC was used up by the sequence.
    EXPECT_EQ(show(out), show({key(0)}));
    // A waiting character has a deadline too.
    const uint8_t lead = 0xC3;
    // 0xC3 begins a character of two bytes. Its second byte may take the same 50 ms, hence 100 +
    // 50 = 150.
    reader.feed(&lead, 1, 100 * MS, out);
    EXPECT_EQ(reader.deadline(), 150 * MS);
}

}  // namespace
