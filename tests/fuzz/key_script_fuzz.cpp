// libFuzzer target of the key script (kvirl-record's --keys, the page's
// keys=): any text, the repeat form \wN; among the rest.
//
// Accepted, the script is runs of passes whose ends rise, whose keys are
// character codes 0..255 or "no key", no two neighbours with the same key,
// at most one run a byte of the text whatever the counts (memory does not
// grow with N), and at most 2147483647 passes a byte. Written back as a
// script (a wait as \wN;, split where N passes 2^31 - 1, a key as \xHH)
// it is accepted again with the same runs, and played, each run's first
// and last pass give its key, the pass after the script none. Refused,
// the message is one line. The parser keeps no state between calls.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/key_script.h"

namespace {

std::string written_back(const KeyRuns& runs) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string text;
    int64_t start = 1;
    for (const KeyRun& run : runs) {
        int64_t passes = run.end - start + 1;
        start = run.end + 1;
        if (run.key == KEY_SCRIPT_NO_KEY) {
            for (; passes > 0; passes -= KEY_SCRIPT_MAX_WAIT)
                text += "\\w" + std::to_string(passes < KEY_SCRIPT_MAX_WAIT ? passes : KEY_SCRIPT_MAX_WAIT) + ";";
            continue;
        }
        for (; passes > 0; --passes) text += std::string("\\x") + HEX[run.key >> 4] + HEX[run.key & 15];
    }
    return text;
}

bool runs_are_sound(const KeyRuns& runs, size_t text_bytes) {
    if (runs.size() > text_bytes) return false;
    if (key_runs_passes(runs) > int64_t(text_bytes) * KEY_SCRIPT_MAX_WAIT) return false;
    int64_t start = 1;
    for (size_t i = 0; i < runs.size(); ++i) {
        const KeyRun& run = runs[i];
        if (run.key < KEY_SCRIPT_NO_KEY || run.key > 255 || run.end < start) return false;
        if (i > 0 && runs[i - 1].key == run.key) return false;
        if (key_runs_key_at(runs, start) != run.key || key_runs_key_at(runs, run.end) != run.key) return false;
        start = run.end + 1;
    }
    return key_runs_key_at(runs, start) == KEY_SCRIPT_NO_KEY && key_runs_key_at(runs, 0) == KEY_SCRIPT_NO_KEY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeyRuns runs, again;
    std::string error;
    bool ok = parse_key_script(text, runs, error);
    bool bad = false;
    if (ok) {
        std::string error2;
        bad = !runs_are_sound(runs, text.size());
        bad = bad || !parse_key_script(text, again, error2) || again != runs;
        // Written back: at most four bytes for each byte of the text and
        // fifteen for each run.
        if (!bad) bad = !parse_key_script(written_back(runs), again, error2) || again != runs;
        KeyScript script{runs, 0};
        bad = bad || script.ends_at(1) || script.key_at(1) != key_runs_key_at(runs, 1);
    } else {
        bad = error.empty() || error.find('\n') != std::string::npos;
    }
    if (bad) {
        std::fprintf(stderr, "key_script_fuzz: accepted %d, %zu runs, error \"%s\"\n", int(ok), runs.size(), error.c_str());
        std::abort();
    }
    return 0;
}
