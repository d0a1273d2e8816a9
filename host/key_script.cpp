// The key script: KEYS decoded, and played one pass at a time.
#include "host/key_script.h"

#include <cstdint>

#include "pc/bios.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte of the text as it may stand in a one-line message: a control
// character (below 20h, 7Fh) as \xHH, so that it cannot break the line.
std::string shown_byte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) return std::string(1, c);
    static const char HEX[] = "0123456789ABCDEF";
    return std::string("\\x") + HEX[u >> 4] + HEX[u & 15];
}

}  // namespace

int KeyScript::key_at(int pass) const {
    if (pass < 1 || size_t(pass - 1) >= keys.size()) return KEY_SCRIPT_NO_KEY;
    return keys[size_t(pass - 1)];
}

void KeyScript::play(int pass) const {
    if (ends_at(pass)) {
        pc_key_request_quit();  // the user's Escape replaces any key due at this pass
        return;
    }
    const int key = key_at(pass);
    if (key != KEY_SCRIPT_NO_KEY) pc_key_push(uint8_t(key));
}

bool parse_key_script(const std::string& text, std::vector<int>& keys, std::string& error) {
    keys.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '\\') {
            keys.push_back(c);
            continue;
        }
        if (i + 1 >= text.size()) {
            error = "a backslash at the end (write \\\\ for a backslash key)";
            return false;
        }
        char e = text[++i];
        switch (e) {
        case 'e': keys.push_back(0x1B); break;
        case '0': keys.push_back(0); break;
        case '.': keys.push_back(KEY_SCRIPT_NO_KEY); break;
        case '\\': keys.push_back('\\'); break;
        case 'x': {
            int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "\\x needs two hex digits (\\x00 to \\xFF)";
                return false;
            }
            keys.push_back(high * 16 + low);
            i += 2;
            break;
        }
        default:
            error = "unknown escape \"\\" + shown_byte(e) + "\" (the escapes are \\e \\0 \\. \\\\ and \\xHH)";
            return false;
        }
    }
    return true;
}
