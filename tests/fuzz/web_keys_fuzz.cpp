// libFuzzer target of the web page's key map: any key value (any bytes,
// UTF-8 or not, of any length) with any modifiers.
//
// The first byte gives the modifier bits, the rest is the key value up to
// its first NUL. Every event gives an action of the four, a code only
// where the program takes the key, and the same answer when asked again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/web/web_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned modifiers = data[0] & 31;
    const std::string key(reinterpret_cast<const char*>(data + 1), size - 1);  // c_str() stops at a NUL
    WebKeyDown d = web_key_down(key.c_str(), modifiers);
    WebKeyDown again = web_key_down(key.c_str(), modifiers);
    bool bad = d.action != WebKeyDown::IGNORE && d.action != WebKeyDown::TAKE && d.action != WebKeyDown::SHARE &&
               d.action != WebKeyDown::FULL_SCREEN;
    bad = bad || ((d.action == WebKeyDown::IGNORE || d.action == WebKeyDown::FULL_SCREEN || d.action == WebKeyDown::SHARE) && d.code != 0);
    bad = bad || again.action != d.action || again.code != d.code;
    if (bad) {
        std::fprintf(stderr, "web_keys_fuzz: action %d code %d for modifiers %u\n", int(d.action), int(d.code), modifiers);
        std::abort();
    }
    return 0;
}
