// libFuzzer target of kvirl-record's key script (--keys): any text.
//
// Accepted, every key is a character code 0..255 or "no key"; refused,
// the message is one line. A script that was accepted is accepted again
// with the same keys (the parser keeps no state between calls).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/record_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<int> keys, again;
    std::string error;
    bool ok = parse_key_script(text, keys, error);
    bool bad = false;
    if (ok) {
        for (int k : keys) bad = bad || k < KEY_SCRIPT_NO_KEY || k > 255;
        std::string error2;
        bad = bad || !parse_key_script(text, again, error2) || again != keys;
        bad = bad || keys.size() > text.size();
    } else {
        bad = error.empty() || error.find('\n') != std::string::npos;
    }
    if (bad) {
        std::fprintf(stderr, "key_script_fuzz: accepted %d, %zu keys, error \"%s\"\n", int(ok), keys.size(), error.c_str());
        std::abort();
    }
    return 0;
}
