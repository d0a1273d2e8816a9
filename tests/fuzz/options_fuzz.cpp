// libFuzzer target of the three programs' command lines: kvirl-record's
// and kvirl-import's option parsers, and kvirl's one setting, the value of
// KVIRL_HOST.
//
// The input's first byte chooses the program; the rest are its arguments,
// separated by NUL bytes. Whatever the arguments, a parser either accepts
// them with every value in its documented range or refuses them with one
// line (no line end in it); kvirl-record's images are also checked against
// each other and the figures, as kvirl-record checks them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_choice.h"
#include "tools/import/import_options.h"
#include "tools/record_options.h"

namespace {

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "options_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

void check_refusal(bool ok, const std::string& error) {
    if (!ok && (error.empty() || error.find('\n') != std::string::npos)) fail("a refusal that is not one line", error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::string> args(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    std::string error;
    switch (data[0] % 3) {
    case 0: {
        RecordOptions o;
        bool ok = parse_record_options(args, o, error);
        check_refusal(ok, error);
        if (!ok || o.help || o.version) break;
        if (o.frames < 1) fail("frames out of range", std::to_string(o.frames));
        for (const KeyRun& run : o.keys)
            if (run.key < KEY_SCRIPT_NO_KEY || run.key > 255) fail("a key out of range", std::to_string(run.key));
        // Then, as kvirl-record does, the files themselves (by device and
        // inode, links followed): refused in one line, or two images apart.
        ok = record_files_distinct(o, error);
        check_refusal(ok, error);
        if (ok && !o.png.empty() && o.png == o.gif) fail("one file for both images", o.png);
        break;
    }
    case 1: {
        ImportOptions o;
        ImportCommand command;
        bool ok = parse_import_options(args, o, command, error);
        check_refusal(ok, error);
        if (!ok || command != ImportCommand::CONVERT) break;
        if (o.points < 1 || o.points > IMPORT_MAX_RECORDS) fail("points out of range", std::to_string(o.points));
        if (o.radius < 1 || o.radius > IMPORT_MAX_RADIUS) fail("radius out of range", std::to_string(o.radius));
        if (o.colour < 0 || o.colour > 15) fail("colour out of range", std::to_string(o.colour));
        if (o.model.empty()) fail("no model", "");
        break;
    }
    case 2: {
        HostRequest r = host_request(args[0].c_str());
        if (r != HostRequest::ANY && r != HostRequest::WINDOW && r != HostRequest::TERMINAL &&
            r != HostRequest::UNKNOWN)
            fail("a request out of range", args[0]);
        if (args[0].empty() && r != HostRequest::ANY) fail("an empty value that is not \"any\"", "");
        break;
    }
    }
    return 0;
}
