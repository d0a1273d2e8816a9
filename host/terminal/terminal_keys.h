// Keys of the terminal host: the bytes a terminal sends for typed keys,
// turned into the BIOS character codes of the keyboard buffer.
//
// The terminal is in non-canonical mode without echo, so every key arrives
// as soon as it is typed, as the bytes the terminal sends for it:
// - text as UTF-8, each character through code page 865 (a character the
//   code page lacks gives 0);
// - Enter 0Dh, Tab 09h, Backspace 7Fh or 08h (both give 08h), Ctrl with a
//   letter 01h..1Ah, each as its byte;
// - keys without a character (arrows, function keys, Home, Insert ...) as
//   escape sequences: ESC [ ... final byte, ESC O x, ESC [ [ x. Each gives
//   one key of code 0, except F12 (ESC [ 2 4 ~), Ctrl+F12 (ESC [ 2 4 ; 5 ~,
//   or ESC [ 2 4 ^) and Shift+F12 (ESC [ 2 4 ; 2 ~, or ESC [ 2 4 $), the
//   screenshot, lines and recording keys, which the host keeps for itself;
// - the Escape key as a lone ESC. Since sequences begin with ESC too, an
//   ESC is the Escape key only when nothing follows it within 50 ms (or
//   another ESC follows). ESC and a character is Alt with that key: 0.
// - the terminal's replies to queries are no keys at all: ESC [ ? ...,
//   ESC [ > ..., and ESC [ ... c or ... t, which no key sends; and, while
//   the start-up probe's replies can still come (expect_replies), the
//   strings it asks for: ESC P > ... (XTVERSION) and ESC _ G ... (kitty)
//   up to ST (ESC \) or BEL, or until nothing more came for
//   REPLY_SILENCE_NS (a reply cut off). The replies read are kept for the
//   probe (take_replies).
// - Alt+Shift+P, Alt+_, Alt+] and Alt+^ send the introducers of control
//   strings (ESC P, ESC _, ESC ], ESC ^) and give 0 like every Alt key:
//   at once when no reply can come; while one can, once the byte after
//   them shows no reply begins (or nothing follows within the 50 ms), and
//   that byte is a key of its own. No key is swallowed.
//
// The reader is pure: bytes and the time they were read go in, keys come
// out; the 50 ms are measured on the times passed in, so tests need no
// clock and a sequence split across reads still reads as one key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

constexpr int64_t ESCAPE_ALONE_NS = 50000000;  // an ESC followed by nothing this long is the Escape key
constexpr int64_t REPLY_SILENCE_NS = 1000000000;  // a reply string broken off this long ago has ended

struct TerminalKey {
    enum Action : uint8_t {
        PUSH,        // code goes into the keyboard buffer
        SCREENSHOT,  // F12: the host saves the screen
        LINES,       // Ctrl+F12: the host saves its lines as SVG
        RECORDING,   // Shift+F12: the host starts or ends a recording
    } action;
    uint8_t code;  // PUSH: the BIOS character code

    bool operator==(const TerminalKey&) const = default;
};

class TerminalKeyReader {
public:
    // count bytes read from the terminal at time now (nanoseconds on a
    // monotonic clock). The keys they complete are appended to out, after
    // any key that ended by waiting (as expire does).
    void feed(const uint8_t* bytes, size_t count, int64_t now, std::vector<TerminalKey>& out);
    // The time is now: an ESC, or a sequence broken off, that has waited
    // ESCAPE_ALONE_NS since its ESC ends here (the Escape key, or a key of
    // code 0).
    void expire(int64_t now, std::vector<TerminalKey>& out);
    // When expire has something to end; INT64_MAX when nothing waits.
    int64_t deadline() const {
        return state == GROUND   ? std::numeric_limits<int64_t>::max()
               : state == STRING ? started + REPLY_SILENCE_NS
                                 : started + ESCAPE_ALONE_NS;
    }
    // Replies to the start-up probe may come until this time: control
    // strings are read as replies before it, as Alt keys from it on.
    void expect_replies(int64_t until) { replies_until = until; }
    // The replies read since the last call (each whole, as the terminal
    // sent it), for the probe; at most MAX_REPLIES bytes are kept.
    std::string take_replies() {
        std::string r;
        r.swap(replies);
        return r;
    }

private:
    enum State : uint8_t {
        GROUND,      // between keys
        ESCAPE,      // after an ESC
        CSI,         // after ESC [: parameter and intermediate bytes until the final byte
        CSI_ONE,     // after ESC [ [ (the Linux console's F1..F5): one byte more
        SS3,         // after ESC O: one byte more
        UTF8,        // inside a character of several bytes
        INTRODUCED,  // after ESC P or ESC _ while a reply can come: its next byte tells
        STRING,      // inside a reply string (after ESC P > or ESC _ G)
    };
    static constexpr int MAX_HELD = 64;      // bytes of a sequence kept (a reply of device attributes fits)
    static constexpr size_t MAX_REPLY = 4096;   // bytes of one reply string kept for the probe
    static constexpr size_t MAX_REPLIES = 16384;

    int64_t replies_until = 0;  // see expect_replies
    uint8_t introducer = 0;     // INTRODUCED: P or _
    std::string reply;          // the reply string being read
    std::string replies;        // the replies read, for take_replies

    State state = GROUND;
    bool alt = false;       // UTF8: the character follows an ESC (Alt with it gives 0)
    bool string_escape = false;  // STRING: the byte before was ESC
    int64_t started = 0;    // when the ESC (or the first byte of the character) was read
    int held = 0;           // bytes of the sequence or character so far (more than MAX_HELD are counted only)
    int needed = 0;         // UTF8: bytes the character has in all
    uint8_t bytes[MAX_HELD];  // CSI: the bytes after ESC [; UTF8: the character's bytes

    void take(uint8_t b, int64_t now, std::vector<TerminalKey>& out);
    void ground(uint8_t b, int64_t now, std::vector<TerminalKey>& out);
    void escape(uint8_t b, int64_t now, std::vector<TerminalKey>& out);
    void csi(uint8_t b, int64_t now, std::vector<TerminalKey>& out);
    void string_byte(uint8_t b);
    void utf8(uint8_t b, int64_t now, std::vector<TerminalKey>& out);
    void end_csi(uint8_t final_byte, std::vector<TerminalKey>& out);
    void keep_reply(const std::string& r);
};
