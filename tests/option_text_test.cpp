// The option parsing kvirl-record and kvirl-import share: "--name=value"
// split, whole numbers within bounds (up to INT_MAX, far past it, leading
// zeros), and values quoted so that a message stays one line.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tools/option_text.h"

namespace {

TEST(OptionText, SplitOption) {
    const struct {
        std::string arg, name, value;
        bool inline_value;
    } cases[] = {
        {"--frames=4", "--frames", "4", true},
        {"--keys=a=b", "--keys", "a=b", true},  // the first "=" splits
        {"--png=", "--png", "", true},          // an empty value is still a value
        {"--frames", "--frames", "", false},
        {"-o=f", "-o=f", "", false},            // short options take no "="
        {"-", "-", "", false},
        {"--", "--", "", false},
    };
    for (const auto& c : cases) {
        OptionWord w = split_option(c.arg);
        EXPECT_EQ(w.name, c.name) << c.arg;
        EXPECT_EQ(w.value, c.value) << c.arg;
        EXPECT_EQ(w.has_inline_value, c.inline_value) << c.arg;
    }
}

TEST(OptionText, ParseBounded) {
    const struct {
        std::string text;
        int low, high;
        bool ok;
        int value;
    } cases[] = {
        {"1", 1, 15, true, 1},
        {"15", 1, 15, true, 15},
        {"007", 1, 15, true, 7},
        {"0000000000000000000000007", 1, 15, true, 7},  // leading zeros never overflow
        {"2147483647", 1, INT_MAX, true, INT_MAX},
        {"0", 0, 0, true, 0},
        {"0", 1, 15, false, 0},
        {"16", 1, 15, false, 0},
        {"2147483648", 1, INT_MAX, false, 0},
        {"99999999999999999999999999", 1, INT_MAX, false, 0},
        {"", 1, 15, false, 0},
        {"+5", 1, 15, false, 0},
        {"-5", 1, 15, false, 0},
        {" 5", 1, 15, false, 0},
        {"5 ", 1, 15, false, 0},
        {"1e3", 1, 2100, false, 0},
        {"0x10", 1, 2100, false, 0},
    };
    for (const auto& c : cases) {
        int value = -1;
        EXPECT_EQ(parse_bounded(c.text, c.low, c.high, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -1) << '"' << c.text << "\": a refused value leaves the target alone";
    }
}

TEST(OptionText, ShownQuotesAndEscapesWhatWouldBreakTheLine) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"", "\"\""},
        {"a b.txt", "\"a b.txt\""},
        {"red\n", "\"red\\x0A\""},
        {std::string("a\0b", 3), "\"a\\x00b\""},
        {"\x1b[2J\r\t\x7f", "\"\\x1B[2J\\x0D\\x09\\x7F\""},
        {"bl\xc3\xa5" "b\xc3\xa6r", "\"bl\xc3\xa5" "b\xc3\xa6r\""},  // UTF-8 left as it is
        {"\"", "\"\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.shown);
}

}  // namespace
