// The parts of option parsing that kvirl-record and kvirl-import share
// (see option_text.h).
#include "tools/option_text.h"

// Only the first "=" splits: "--a=b=c" gives "--a" and "b=c". "--a=" has an inline value that is
// empty.
OptionWord split_option(const std::string& arg) {
    OptionWord w;
    size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        w.name = arg.substr(0, eq);
        w.value = arg.substr(eq + 1);
        w.has_inline_value = true;
    } else {
        w.name = arg;
    }
    return w;
}

bool parse_bounded(const std::string& text, int low, int high, int& value) {
    if (text.empty()) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > high) return false;  // also keeps v far from overflowing
    }
    // Tested only after the last digit, because a prefix may be too small: with low 10, "12"
    // passes through 1.
    if (v < low) return false;
    value = int(v);
    return true;
}

std::string shown(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string s = "\"";
    // Unsigned, so bytes from 80h up pass unchanged instead of counting as negative and below 20h.
    // A newline becomes \x0A.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            s += "\\x";
            s += HEX[c >> 4];
            s += HEX[c & 15];
        } else {
            s += char(c);
        }
    }
    return s + "\"";
}
