// The key script of a run without a user at the keyboard (kvirl-record,
// the tests, the web page's recorded runs): one key per pass of the
// viewer's loop, and the pass at which the user's Escape is read.
//
// KEYS, as kvirl-record's --keys and the page's keys= give it: every byte
// is the key of one pass, from pass 1; the escapes are \e (Escape, 1Bh),
// \0 (a key of code 0), \. (no key at that pass), \\ (a backslash) and
// \xHH (two hex digits). Any other backslash is an error.
//
// At pass k (counted from 1) the k-th key is pushed into the BIOS key
// buffer as if typed; at pass frame_limit the quit request is set instead
// (the user's Escape replaces any key due then). A key the program does
// not read in its pass waits in the buffer like a typed one.
#pragma once

#include <string>
#include <vector>

// A pass of the script without a key.
constexpr int KEY_SCRIPT_NO_KEY = -1;

struct KeyScript {
    std::vector<int> keys;  // key of pass k at index k - 1: a character code 0..255, or KEY_SCRIPT_NO_KEY
    int frame_limit = 0;    // pass at which Escape is read; 0: never

    // Whether pass reads Escape instead of its key.
    bool ends_at(int pass) const { return frame_limit > 0 && pass >= frame_limit; }
    // The key due at pass, or KEY_SCRIPT_NO_KEY (none, or the script ran out).
    int key_at(int pass) const;
    // What the host does at pass's keyboard check: the quit request or the key.
    void play(int pass) const;
};

// Decodes KEYS into keys. False with a one-line message (no line end, no
// option name: the caller says where the text came from) in error.
bool parse_key_script(const std::string& text, std::vector<int>& keys, std::string& error);
