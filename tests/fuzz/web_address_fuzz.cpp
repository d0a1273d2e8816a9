// libFuzzer target of what the web page hands the program from its address.
//
// The page reads keys= and frames= from its query and the own figures'
// names from its fragment (#own=...), and calls the program's main with
//   --keys=KEYS --frames=FRAMES -- NAME...
// (page.js; each part only when the address has it), a name with "/" and
// NUL made "_" (page-more.js). The program parses that with kvirl-record's
// option parser (entry/kvirl_web.cpp). Whatever the address holds:
//   - a refusal is one line that still says something once the page's
//     "--" in front of it is taken off;
//   - an accepted run has exactly the address's names as its figures, in
//     order (a name such as "--png=x" stays a figure: nothing after "--"
//     is an option), sets no image file (the address cannot make the
//     program write one), and has the keys that the key script gives on
//     its own and the frames of the address (1 when it has none).
//
// The input: its first byte says which of keys= and frames= the address
// has (bits 0 and 1); the rest, split at NUL bytes, is the keys' value,
// the frames' value (each only when present), then the names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "tools/record_options.h"

namespace {

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "web_address_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool has_keys = data[0] & 1, has_frames = data[0] & 2;
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += char(data[i] == '/' ? '_' : data[i]);
    }
    size_t next = 0;
    std::string keys, frames;
    if (has_keys) keys = parts[next++];
    if (has_frames) frames = next < parts.size() ? parts[next++] : "";
    std::vector<std::string> names;
    for (; next < parts.size(); ++next)
        if (!parts[next].empty()) names.push_back(parts[next]);  // a figure without a name is left out

    std::vector<std::string> args;
    if (has_keys) args.push_back("--keys=" + keys);
    if (has_frames) args.push_back("--frames=" + frames);
    args.push_back("--");
    args.insert(args.end(), names.begin(), names.end());

    RecordOptions o;
    std::string error;
    if (!parse_record_options(args, o, error)) {
        if (error.find('\n') != std::string::npos) fail("a refusal that is not one line", error);
        std::string shown = error.rfind("--", 0) == 0 ? error.substr(2) : error;
        if (shown.empty()) fail("a refusal that says nothing", error);
        return 0;
    }
    if (o.help || o.version) fail("the address asked for help or the version", keys);
    if (o.figures != names) fail("the figures are not the address's names", std::to_string(o.figures.size()));
    if (!o.png.empty() || !o.gif.empty()) fail("the address set an image file", o.png + o.gif);
    KeyRuns alone;
    std::string alone_error;
    if (has_keys && (!parse_key_script(keys, alone, alone_error) || alone != o.keys))
        fail("the keys differ from the key script's own", keys);
    if (!has_keys && !o.keys.empty()) fail("keys without keys=", "");
    if (!has_frames && o.frames != 1) fail("frames without frames=", std::to_string(o.frames));
    if (o.frames < 1) fail("frames out of range", std::to_string(o.frames));
    return 0;
}
