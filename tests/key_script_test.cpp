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

// The runs written out, one key a pass (for short scripts).
std::vector<int> per_pass(const KeyRuns& runs) {
    std::vector<int> keys;
    for (int64_t pass = 1; pass <= key_runs_passes(runs); ++pass) keys.push_back(key_runs_key_at(runs, pass));
    return keys;
}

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
    {"\\w1;", {NK}},
    {"\\w3;Q", {NK, NK, NK, 'Q'}},
    {"Q\\w2;W\\.\\w1;E", {'Q', NK, NK, 'W', NK, NK, 'E'}},
    {"\\w007;", {NK, NK, NK, NK, NK, NK, NK}},  // decimal, leading zeros and all
    {"\\w2;\\w2;", {NK, NK, NK, NK}},
    {"\\\\w2;", {'\\', 'w', '2', ';'}},  // an escaped backslash, then plain keys
    {"w5;", {'w', '5', ';'}},
};

TEST(KeyScript, DecodesEveryEscape) {
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.text);
        KeyRuns runs = key_runs_of({'z'});  // what was there before is replaced
        std::string error;
        ASSERT_TRUE(parse_key_script(c.text, runs, error)) << error;
        EXPECT_EQ(per_pass(runs), c.keys);
    }
}

// \wN; is one run however large N is: the script's memory does not grow
// with the wait, and the keys after it come at their passes.
TEST(KeyScript, LongWaitsAreRunsNotPasses) {
    const struct {
        const char* text;
        size_t runs;
        std::vector<std::pair<int64_t, int>> keys;  // pass, key due
    } cases[] = {
        {"\\w2147483647;", 1, {{1, NK}, {2147483647, NK}, {2147483648, NK}}},
        {"\\w2147483647;Q", 2, {{2147483647, NK}, {2147483648, 'Q'}, {2147483649, NK}}},
        {"\\w2147483647;\\w2147483647;\\.W", 2, {{4294967294, NK}, {4294967295, NK}, {4294967296, 'W'}}},
        {"QQ\\w216000;QW", 4, {{1, 'Q'}, {2, 'Q'}, {3, NK}, {216002, NK}, {216003, 'Q'}, {216004, 'W'}}},
        {"\\w3600;Q\\w3600;Q\\w3600;W", 6, {{3601, 'Q'}, {7202, 'Q'}, {10803, 'W'}, {10804, NK}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        KeyRuns runs;
        std::string error;
        ASSERT_TRUE(parse_key_script(c.text, runs, error)) << error;
        EXPECT_EQ(runs.size(), c.runs);
        for (auto [pass, key] : c.keys) EXPECT_EQ(key_runs_key_at(runs, pass), key) << "pass " << pass;
    }
}

const char WAIT_FORM[] = "\\w needs a count from 1 to 2147483647 and a \";\" (\\w600; is 600 passes without a key)";

struct BadCase {
    const char* name;
    std::string text;
    const char* message;  // the whole one-line message
};

const BadCase BAD_CASES[] = {
    {"lone backslash", "\\", "a backslash at the end (write \\\\ for a backslash key)"},
    {"backslash after keys", "QQ\\", "a backslash at the end (write \\\\ for a backslash key)"},
    {"unknown letter", "\\q", "unknown escape \"\\q\" (the escapes are \\e \\0 \\. \\wN; \\\\ and \\xHH)"},
    {"escapes are lower case", "\\E", "unknown escape \"\\E\" (the escapes are \\e \\0 \\. \\wN; \\\\ and \\xHH)"},
    {"no digits but 0", "\\1", "unknown escape \"\\1\" (the escapes are \\e \\0 \\. \\wN; \\\\ and \\xHH)"},
    {"a line end cannot break the message", "\\\n",
     "unknown escape \"\\\\x0A\" (the escapes are \\e \\0 \\. \\wN; \\\\ and \\xHH)"},
    {"a byte above 7Fh is shown as it is", "\\\xc3",
     "unknown escape \"\\\xc3\" (the escapes are \\e \\0 \\. \\wN; \\\\ and \\xHH)"},
    {"\\x at the end", "\\x", "\\x needs two hex digits (\\x00 to \\xFF)"},
    {"one hex digit", "\\x4", "\\x needs two hex digits (\\x00 to \\xFF)"},
    {"second not hex", "\\x4g", "\\x needs two hex digits (\\x00 to \\xFF)"},
    {"first not hex", "\\xg4", "\\x needs two hex digits (\\x00 to \\xFF)"},
    {"\\w at the end", "\\w", WAIT_FORM},
    {"\\w without a count", "\\w;", WAIT_FORM},
    {"\\w without its ;", "\\w12", WAIT_FORM},
    {"\\w with a key for its ;", "\\w12Q", WAIT_FORM},
    {"\\w with a sign", "\\w-1;", WAIT_FORM},
    {"\\w with a blank", "\\w 5;", WAIT_FORM},
    {"a zero wait", "\\w0;", "\\w0; is not a count from 1 to 2147483647"},
    {"2^31", "\\w2147483648;", "\\w2147483648; is not a count from 1 to 2147483647"},
    {"a count past any integer", "\\w99999999999999999999999;",
     "\\w999999999999...; is not a count from 1 to 2147483647"},
};

TEST(KeyScript, EveryErrorIsOneLine) {
    for (const BadCase& c : BAD_CASES) {
        SCOPED_TRACE(c.name);
        KeyRuns runs;
        std::string error;
        EXPECT_FALSE(parse_key_script(c.text, runs, error));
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
        {"keys then nothing", {key_runs_of({'a', NK, 0}), 0}, {'a', NK, 0, NK, NK}},
        {"the limit replaces the key due", {key_runs_of({'a', 'b', 'c'}), 2}, {'a', -2, -2}},
        {"limit at pass 1", {key_runs_of({'a'}), 1}, {-2, -2}},
        {"limit after the keys ran out", {key_runs_of({'a'}), 3}, {'a', NK, -2, -2}},
        {"a wait then a key", {{{NK, 2}, {'q', 3}}, 0}, {NK, NK, 'q', NK}},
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
    const KeyScript script = {key_runs_of({'a', NK, 0x1B, 'b'}), 4};
    std::vector<int> read;
    for (int pass = 1; pass <= 4; ++pass) {
        script.play(pass);
        BiosRegs r = call16(0x01);
        read.push_back(r.zero_flag ? NK : call16(0x00).al);
    }
    EXPECT_EQ(read, (std::vector<int>{'a', NK, 0x1B, 0x1B}));  // 'b' is due at pass 4: the Escape instead
}

}  // namespace
