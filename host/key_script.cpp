// The key script: KEYS decoded into runs, and played one pass at a time.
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

void key_runs_append(KeyRuns& runs, int key, int64_t passes) {
    if (!runs.empty() && runs.back().key == key) {
        runs.back().end += passes;
        return;
    }
    runs.push_back({key, key_runs_passes(runs) + passes});
}

KeyRuns key_runs_of(const std::vector<int>& keys) {
    KeyRuns runs;
    for (int key : keys) key_runs_append(runs, key, 1);
    return runs;
}

int key_runs_key_at(const KeyRuns& runs, int64_t pass) {
    if (pass < 1 || pass > key_runs_passes(runs)) return KEY_SCRIPT_NO_KEY;
    // The first run that ends at or after pass.
    size_t low = 0, high = runs.size() - 1;
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (runs[middle].end < pass) low = middle + 1;
        else high = middle;
    }
    return runs[low].key;
}

void KeyScript::play(int pass) const {
    if (ends_at(pass)) {
        pc_key_request_quit();  // the user's Escape replaces any key due at this pass
        return;
    }
    const int key = key_at(pass);
    if (key != KEY_SCRIPT_NO_KEY) pc_key_push(uint8_t(key));
}

namespace {

const char ESCAPES[] = "(the escapes are \\e \\0 \\. \\wN; \\\\ and \\xHH)";
const char WAIT_FORM[] = "\\w needs a count from 1 to 2147483647 and a \";\" (\\w600; is 600 passes without a key)";

// The count of \wN; from text[i] on (just after the w): i is left on its
// ";". False with the message in error.
bool parse_wait(const std::string& text, size_t& i, int64_t& count, std::string& error) {
    size_t digits = i;
    count = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        if (count <= KEY_SCRIPT_MAX_WAIT) count = count * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits == i || digits >= text.size() || text[digits] != ';') {
        error = WAIT_FORM;
        return false;
    }
    if (count < 1 || count > KEY_SCRIPT_MAX_WAIT) {
        const std::string shown = digits - i > 12 ? text.substr(i, 12) + "..." : text.substr(i, digits - i);
        error = "\\w" + shown + "; is not a count from 1 to 2147483647";
        return false;
    }
    i = digits;
    return true;
}

}  // namespace

bool parse_key_script(const std::string& text, KeyRuns& runs, std::string& error) {
    runs.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '\\') {
            key_runs_append(runs, c, 1);
            continue;
        }
        if (i + 1 >= text.size()) {
            error = "a backslash at the end (write \\\\ for a backslash key)";
            return false;
        }
        char e = text[++i];
        switch (e) {
        case 'e': key_runs_append(runs, 0x1B, 1); break;
        case '0': key_runs_append(runs, 0, 1); break;
        case '.': key_runs_append(runs, KEY_SCRIPT_NO_KEY, 1); break;
        case '\\': key_runs_append(runs, '\\', 1); break;
        case 'w': {
            int64_t count = 0;
            ++i;
            if (!parse_wait(text, i, count, error)) return false;
            key_runs_append(runs, KEY_SCRIPT_NO_KEY, count);
            break;
        }
        case 'x': {
            int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "\\x needs two hex digits (\\x00 to \\xFF)";
                return false;
            }
            key_runs_append(runs, high * 16 + low, 1);
            i += 2;
            break;
        }
        default:
            error = "unknown escape \"\\" + shown_byte(e) + "\" " + ESCAPES;
            return false;
        }
    }
    return true;
}
