// The key script: KEYS decoded (every escape, every way of getting one
// wrong), and what it plays at each pass, seen through the BIOS as the
// program sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_script.h"
#include "pc/bios.h"
#include "pc/host.h"
#include "support/pc_calls.h"

namespace {

constexpr int NK = KEY_SCRIPT_NO_KEY;

struct KeyCase {
    const char* text;
    std::vector<int> keys;
};

const KeyCase KEY_CASES[] = {
    {"", {}},
    {"QqA", {'Q', 'q', 'A'}},
    {"\\e", {0x1B}},
    {"\\0", {0}},
    {"\\.", {NK}},
    {"\\\\", {'\\'}},
    {"\\x41\\x1b\\xFF\\x00", {0x41, 0x1B, 0xFF, 0}},
    {"\\.\\.Q\\eW", {NK, NK, 'Q', 0x1B, 'W'}},
    {"\\x4142", {0x41, '4', '2'}},  // exactly two hex digits
    {"\xc3\xb8", {0xC3, 0xB8}},     // each byte is one key
    {"1 2", {'1', ' ', '2'}},
};

TEST(KeyScript, DecodesEveryEscape) {
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.text);
        std::vector<int> keys = {'z'};  // what was there before is replaced
        std::string error;
        ASSERT_TRUE(parse_key_script(c.text, keys, error)) << error;
        EXPECT_EQ(keys, c.keys);
    }
}

struct BadCase {
    const char* name;
    std::string text;
    const char* message;  // the whole one-line message
};

const BadCase BAD_CASES[] = {
    {"lone backslash", "\\", "a backslash at the end (write \\\\ for a backslash key)"},
    {"backslash after keys", "QQ\\", "a backslash at the end (write \\\\ for a backslash key)"},
    {"unknown letter", "\\q", "unknown escape \"\\q\" (the escapes are \\e \\0 \\. \\\\ and \\xHH)"},
    {"escapes are lower case", "\\E", "unknown escape \"\\E\" (the escapes are \\e \\0 \\. \\\\ and \\xHH)"},
    {"no digits but 0", "\\1", "unknown escape \"\\1\" (the escapes are \\e \\0 \\. \\\\ and \\xHH)"},
    {"a line end cannot break the message", "\\\n",
     "unknown escape \"\\\\x0A\" (the escapes are \\e \\0 \\. \\\\ and \\xHH)"},
    {"a byte above 7Fh is shown as it is", "\\\xc3",
     "unknown escape \"\\\xc3\" (the escapes are \\e \\0 \\. \\\\ and \\xHH)"},
    {"\\x at the end", "\\x", "\\x needs two hex digits (\\x00 to \\xFF)"},
    {"one hex digit", "\\x4", "\\x needs two hex digits (\\x00 to \\xFF)"},
    {"second not hex", "\\x4g", "\\x needs two hex digits (\\x00 to \\xFF)"},
    {"first not hex", "\\xg4", "\\x needs two hex digits (\\x00 to \\xFF)"},
};

TEST(KeyScript, EveryErrorIsOneLine) {
    for (const BadCase& c : BAD_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<int> keys;
        std::string error;
        EXPECT_FALSE(parse_key_script(c.text, keys, error));
        EXPECT_EQ(error, c.message);
    }
}

// What each pass of a script gives: its key, nothing, or the Escape of the
// frame limit, which replaces the key due then and every pass after it.
TEST(KeyScript, KeyOfEachPassAndTheEndAtTheFrameLimit) {
    const struct {
        const char* name;
        KeyScript script;
        std::vector<int> keys;  // key_at for passes 1.., -2 where ends_at
    } cases[] = {
        {"no script, no limit", {{}, 0}, {NK, NK, NK}},
        {"keys then nothing", {{'a', NK, 0}, 0}, {'a', NK, 0, NK, NK}},
        {"the limit replaces the key due", {{'a', 'b', 'c'}, 2}, {'a', -2, -2}},
        {"limit at pass 1", {{'a'}, 1}, {-2, -2}},
        {"limit after the keys ran out", {{'a'}, 3}, {'a', NK, -2, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> seen;
        for (int pass = 1; pass <= int(c.keys.size()); ++pass)
            seen.push_back(c.script.ends_at(pass) ? -2 : c.script.key_at(pass));
        EXPECT_EQ(seen, c.keys);
    }
}

// play: the key into the BIOS buffer, or the quit request, which the next
// read takes as Escape.
TEST(KeyScript, PlaysIntoTheBiosKeyBuffer) {
    pc_power_on();
    const KeyScript script = {{'a', NK, 0x1B, 'b'}, 4};
    std::vector<int> read;
    for (int pass = 1; pass <= 4; ++pass) {
        script.play(pass);
        BiosRegs r = call16(0x01);
        read.push_back(r.zero_flag ? NK : call16(0x00).al);
    }
    EXPECT_EQ(read, (std::vector<int>{'a', NK, 0x1B, 0x1B}));  // 'b' is due at pass 4: the Escape instead
}

}  // namespace
