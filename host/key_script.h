// The key script of a run without a user at the keyboard (kvirl-record,
// the tests, the web page's recorded runs): one key per pass of the
// viewer's loop, and the pass at which the user's Escape is read.
//
// KEYS, as kvirl-record's --keys and the page's keys= give it: every byte
// is the key of one pass, from pass 1; the escapes are \e (Escape, 1Bh),
// \0 (a key of code 0), \. (no key at that pass), \wN; (N passes without
// a key, N decimal from 1 to 2147483647), \\ (a backslash) and \xHH (two
// hex digits). Any other backslash, and a \w without its count or its
// ";", is an error.
//
// The script is kept as runs of passes with the same key, so that an hour
// of waiting (\w216000;) costs one entry, not one per pass.
//
// At pass k (counted from 1) the k-th key is pushed into the BIOS key
// buffer as if typed; at pass frame_limit the quit request is set instead
// (the user's Escape replaces any key due then). A key the program does
// not read in its pass waits in the buffer like a typed one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A pass of the script without a key.
constexpr int KEY_SCRIPT_NO_KEY = -1;
// The largest count of \wN;.
constexpr int64_t KEY_SCRIPT_MAX_WAIT = 2147483647;

// Passes with the same key: those after the previous run's end, up to and
// including end (passes counted from 1).
struct KeyRun {
    int key;      // a character code 0..255, or KEY_SCRIPT_NO_KEY
    int64_t end;  // the last pass of the run

    bool operator==(const KeyRun&) const = default;
};
using KeyRuns = std::vector<KeyRun>;

// Adds passes passes of key (passes >= 1) after the last run, joining a
// last run of the same key.
void key_runs_append(KeyRuns& runs, int key, int64_t passes);
// One key a pass, from pass 1.
KeyRuns key_runs_of(const std::vector<int>& keys);
// The passes the runs cover (the last run's end; 0 for none).
inline int64_t key_runs_passes(const KeyRuns& runs) { return runs.empty() ? 0 : runs.back().end; }
// The key due at pass, or KEY_SCRIPT_NO_KEY (none, or the runs ran out).
int key_runs_key_at(const KeyRuns& runs, int64_t pass);

struct KeyScript {
    KeyRuns runs;         // the keys from pass 1
    int frame_limit = 0;  // pass at which Escape is read; 0: never

    // Whether pass reads Escape instead of its key.
    bool ends_at(int pass) const { return frame_limit > 0 && pass >= frame_limit; }
    // The key due at pass, or KEY_SCRIPT_NO_KEY (none, or the script ran out).
    int key_at(int pass) const { return key_runs_key_at(runs, pass); }
    // What the host does at pass's keyboard check: the quit request or the key.
    void play(int pass) const;
};

// Decodes KEYS into runs. False with a one-line message (no line end, no
// option name: the caller says where the text came from) in error.
bool parse_key_script(const std::string& text, KeyRuns& runs, std::string& error);
