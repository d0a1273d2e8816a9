// What the command lines of kvirl-record and kvirl-import read the same
// way: an argument split into an option's name and an inline value, whole
// numbers within bounds, and values quoted for one-line messages.
#pragma once

#include <string>

// An argument as an option: "--name=value" is the name and its value;
// anything else (a short option, or a long one without "=") is all name.
struct OptionWord {
    std::string name;
    std::string value;
    bool has_inline_value = false;
};

OptionWord split_option(const std::string& arg);

// A whole number from low to high (0 <= low <= high) in plain decimal
// digits: no sign, no spaces, leading zeros allowed. Sets value and
// returns true, or returns false and leaves value alone.
bool parse_bounded(const std::string& text, int low, int high, int& value);

// text in double quotes as it may stand in a one-line message: bytes below
// 20h and 7Fh are shown as \xHH, so a value cannot break the line.
std::string shown(const std::string& text);
