// libFuzzer target of the key script (kvirl-record's --keys, the page's
// keys=): any text.
//
// Accepted, every key is a character code 0..255 or "no key"; refused,
// the message is one line. A script that was accepted is accepted again
// with the same keys (the parser keeps no state between calls), and
// played, pass k gives the k-th key and no key once the script ran out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/key_script.h"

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
        KeyScript script{keys, 0};
        for (size_t pass = 1; pass <= keys.size() + 1; ++pass) {
            const int due = pass <= keys.size() ? keys[pass - 1] : KEY_SCRIPT_NO_KEY;
            bad = bad || script.key_at(int(pass)) != due || script.ends_at(int(pass));
        }
    } else {
        bad = error.empty() || error.find('\n') != std::string::npos;
    }
    if (bad) {
        std::fprintf(stderr, "key_script_fuzz: accepted %d, %zu keys, error \"%s\"\n", int(ok), keys.size(), error.c_str());
        std::abort();
    }
    return 0;
}
