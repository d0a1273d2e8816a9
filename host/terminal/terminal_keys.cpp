// The terminal's key bytes to BIOS character codes; see terminal_keys.h.
#include "host/terminal/terminal_keys.h"

#include <cstring>

#include "pc/code_page.h"

constexpr uint8_t ESC = 0x1B;

static TerminalKey push(uint8_t code) { return {TerminalKey::PUSH, code}; }

// Bytes in a UTF-8 character that begins with lead; 0 for a byte that
// cannot begin one (a continuation byte, C0, C1, F5h..FFh).
static int utf8_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void TerminalKeyReader::expire(int64_t now, std::vector<TerminalKey>& out) {
    if (state == STRING) {  // a reply cut off: it ends without a key
        if (now - started >= REPLY_SILENCE_NS) {
            state = GROUND;
            reply.clear();
        }
        return;
    }
    if (state == GROUND || now - started < ESCAPE_ALONE_NS) return;
    // Nothing came after the ESC: the Escape key. A sequence or a
    // character broken off, or ESC P / ESC _ alone (Alt with the key),
    // stands for a key without a code.
    out.push_back(push(state == ESCAPE ? ESC : 0));
    state = GROUND;
}

void TerminalKeyReader::feed(const uint8_t* data, size_t count, int64_t now, std::vector<TerminalKey>& out) {
    expire(now, out);
    for (size_t i = 0; i < count; ++i) take(data[i], now, out);
}

void TerminalKeyReader::keep_reply(const std::string& r) {
    if (replies.size() + r.size() <= MAX_REPLIES) replies += r;
}

// A byte between keys.
void TerminalKeyReader::ground(uint8_t b, int64_t now, std::vector<TerminalKey>& out) {
    if (b == ESC) {
        state = ESCAPE;
        started = now;
    } else if (b == 0x7F || b == 0x08) {
        out.push_back(push(0x08));  // Backspace, whichever byte the terminal sends for it
    } else if (b < 0x80) {
        out.push_back(push(b));     // ASCII, Enter 0Dh, Tab 09h, Ctrl+letter 01h..1Ah
    } else if (int n = utf8_length(b)) {
        state = UTF8;
        alt = false;
        started = now;
        needed = n;
        held = 1;
        bytes[0] = b;
    } else {
        out.push_back(push(0));     // a byte that begins no character
    }
}

// The byte after an ESC.
void TerminalKeyReader::escape(uint8_t b, int64_t now, std::vector<TerminalKey>& out) {
    if (b == '[') {
        state = CSI;
        held = 0;
    } else if (b == 'O') {
        state = SS3;
    } else if ((b == 'P' || b == '_') && now < replies_until) {
        state = INTRODUCED;        // a reply's string, or Alt with the key: the next byte tells
        introducer = b;
    } else if (b == ESC) {
        out.push_back(push(ESC));  // the first ESC stood alone; the second may begin anything
        started = now;
    } else if (int n = utf8_length(b)) {
        state = UTF8;              // Alt with a character of several bytes
        alt = true;
        needed = n;
        held = 1;
        bytes[0] = b;
    } else {
        out.push_back(push(0));    // Alt with a key (ESC P, ESC _, ESC ], ESC ^ too): no code of its own
        state = GROUND;
    }
}

// A byte of ESC [ ...
void TerminalKeyReader::csi(uint8_t b, int64_t now, std::vector<TerminalKey>& out) {
    if (b == '[' && held == 0) {
        state = CSI_ONE;
    } else if ((b >= 0x20 && b <= 0x3F && b != '$') || (b == '$' && held > 0 && bytes[0] == '?')) {
        // parameters, intermediates ($ too in a mode report: ESC [ ? n ; v $ y)
        if (held < MAX_HELD) bytes[held] = b;
        ++held;
    } else if (b >= 0x40 && b <= 0x7E) {
        end_csi(b, out);
    } else if (b == '$') {
        end_csi(b, out);           // rxvt ends shifted function keys with $
    } else {
        out.push_back(push(0));    // broken off by a control byte: that byte begins anew
        state = GROUND;
        ground(b, now, out);
    }
}

// A byte of a reply string; BEL or ST ends it.
void TerminalKeyReader::string_byte(uint8_t b) {
    if (reply.size() < MAX_REPLY) reply += char(b);
    if (b == 0x07 || (string_escape && b == '\\')) {
        state = GROUND;
        if (reply.size() < MAX_REPLY) keep_reply(reply);
        reply.clear();
    } else {
        string_escape = b == ESC;
    }
}

// A byte of a character of several bytes.
void TerminalKeyReader::utf8(uint8_t b, int64_t now, std::vector<TerminalKey>& out) {
    if ((b & 0xC0) != 0x80) {
        out.push_back(push(0));    // the character broke off: its bytes give one 0
        state = GROUND;
        ground(b, now, out);
        return;
    }
    bytes[held++] = b;
    if (held < needed) return;
    state = GROUND;
    if (alt) {
        out.push_back(push(0));
        return;
    }
    char text[5] = {};
    std::memcpy(text, bytes, size_t(held));
    const char* p = text;
    out.push_back(push(pc_code_page_865(pc_utf8_next(p))));
}

void TerminalKeyReader::take(uint8_t b, int64_t now, std::vector<TerminalKey>& out) {
    switch (state) {
    case GROUND: ground(b, now, out); return;
    case ESCAPE: escape(b, now, out); return;
    case CSI: csi(b, now, out); return;
    case INTRODUCED:
        // XTVERSION's reply is ESC P > |..., the kitty query's ESC _ G ...:
        // anything else after the introducer was Alt with it, then a key.
        if ((introducer == 'P' && b == '>') || (introducer == '_' && b == 'G')) {
            state = STRING;
            string_escape = false;
            started = now;
            reply.assign(1, char(ESC));
            reply += char(introducer);
            reply += char(b);
        } else {
            out.push_back(push(0));
            state = GROUND;
            ground(b, now, out);
        }
        return;
    case STRING:
        started = now;
        string_byte(b);
        return;
    case CSI_ONE:
    case SS3:
        // F1..F4, keypad and cursor keys in application mode: one key of
        // code 0; a control byte instead breaks the sequence off and
        // begins anew.
        state = GROUND;
        out.push_back(push(0));
        if (b < 0x20 || b > 0x7E) ground(b, now, out);
        return;
    case UTF8: utf8(b, now, out); return;
    }
}

// A sequence ESC [ bytes final_byte: F12 and Shift+F12 are the host's
// own, every other key of this form has no character code.
void TerminalKeyReader::end_csi(uint8_t final_byte, std::vector<TerminalKey>& out) {
    state = GROUND;
    auto is = [&](const char* params) {
        size_t n = std::strlen(params);
        return size_t(held) == n && std::memcmp(bytes, params, n) == 0;
    };
    // Replies to the terminal's queries (device attributes, cell size,
    // private modes ...) are no keys: ESC [ ? ..., ESC [ > ..., or ending
    // in c or t, which no key sends.
    if ((held > 0 && (bytes[0] == '?' || bytes[0] == '>')) || final_byte == 'c' || final_byte == 't') {
        if (held <= MAX_HELD) {  // kept for the probe: device attributes, the cell's size
            std::string r = "\x1b[";
            r.append(reinterpret_cast<const char*>(bytes), size_t(held));
            r += char(final_byte);
            keep_reply(r);
        }
        return;
    }
    if (final_byte == '~' && is("24")) {
        out.push_back({TerminalKey::SCREENSHOT, 0});
    } else if ((final_byte == '~' && is("24;5")) || (final_byte == '^' && is("24"))) {
        out.push_back({TerminalKey::LINES, 0});
    } else if ((final_byte == '~' && is("24;2")) || (final_byte == '$' && is("24"))) {
        out.push_back({TerminalKey::RECORDING, 0});
    } else {
        out.push_back(push(0));
    }
}
