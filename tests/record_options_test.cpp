// kvirl-record's command line: every option, every KEYS escape, and every
// way of getting them wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/record_options.h"

namespace {

// Feeds argument lists to parse_record_options and checks either the RecordOptions it fills in or
// the message it leaves in error. Two tables carry most of the work: accepted command lines with
// the fields they must give, and refused ones with words their message must hold. The remaining
// tests take what the tables do not show well: repeated parsing into one object, the dash as an
// image name, where --help stops the reading, and control characters in messages. The parser is
// called in-process, so no figure is loaded and no image is written.
constexpr int NK = KEY_SCRIPT_NO_KEY;

// One accepted command line and the fields it must produce. Rows are filled by position, so a
// field added or moved here shifts the meaning of the rows in GOOD_CASES. The program's name is
// not part of args: the row with an empty list stands for a call without arguments.
struct GoodCase {
    const char* name;
    std::vector<std::string> args;
    int frames;
    // Written one entry per key for easy reading; the test turns the list into runs before
    // comparing, since that is how RecordOptions holds keys.
    std::vector<int> keys;
    // Empty means that the option was not given; the parser refuses an empty name, so the two
    // cannot be confused.
    std::string png, gif;
    bool aspect;
    AdapterKind adapter;
    std::vector<std::string> figures;
};

// Also the default: rows without --adapter expect this value.
const AdapterKind EGA256 = AdapterKind::COLOUR_256K;

// The edges matter most here. 2147483647 is the largest 32-bit int and must pass, while one more
// is in BAD_CASES. An option that needs a value takes the next word whatever it looks like, so
// --png --aspect names a file "--aspect" and leaves aspect false. Only the first -- is dropped; a
// second one is a figure name.
const GoodCase GOOD_CASES[] = {
    {"figures only", {"a.txt", "b.txt"}, 1, {}, "", "", false, EGA256, {"a.txt", "b.txt"}},
    {"no arguments", {}, 1, {}, "", "", false, EGA256, {}},
    {"options without figures", {"--png", "x.png"}, 1, {}, "x.png", "", false, EGA256, {}},
    {"every option",
     {"--frames", "12", "--keys", "QW", "--png", "p.png", "--gif", "g.gif", "--aspect", "--adapter",
      "mono", "f.txt"},
     12, {'Q', 'W'}, "p.png", "g.gif", true, AdapterKind::MONO, {"f.txt"}},
    {"values after =", {"--frames=3", "--keys=a", "--png=p.png", "--gif=g.gif", "--adapter=none", "f"},
     3, {'a'}, "p.png", "g.gif", false, AdapterKind::NONE, {"f"}},
    {"options after figures", {"f.txt", "--frames", "2"}, 2, {}, "", "", false, EGA256, {"f.txt"}},
    {"-- ends the options", {"--frames", "2", "--", "--aspect", "-x", "--"}, 2, {}, "", "", false,
     EGA256, {"--aspect", "-x", "--"}},
    {"a lone - is a figure", {"-"}, 1, {}, "", "", false, EGA256, {"-"}},
    {"largest frame count", {"--frames", "2147483647", "f"}, 2147483647, {}, "", "", false, EGA256, {"f"}},
    {"leading zeros", {"--frames", "007", "f"}, 7, {}, "", "", false, EGA256, {"f"}},
    {"keys may be empty", {"--keys", "", "f"}, 1, {}, "", "", false, EGA256, {"f"}},
    {"value may look like an option", {"--png", "--aspect", "f"}, 1, {}, "--aspect", "", false, EGA256,
     {"f"}},
    {"adapter ega192", {"--adapter", "ega192", "f"}, 1, {}, "", "", false, AdapterKind::COLOUR_192K, {"f"}},
    {"adapter ega128", {"--adapter", "ega128", "f"}, 1, {}, "", "", false, AdapterKind::COLOUR_128K, {"f"}},
    {"adapter ega64", {"--adapter", "ega64", "f"}, 1, {}, "", "", false, AdapterKind::COLOUR_64K, {"f"}},
    {"adapter ega256", {"--adapter", "ega256", "f"}, 1, {}, "", "", false, EGA256, {"f"}},
};

// All three parses share one RecordOptions on purpose. The last must bring monitor_look back to
// false after the second set it, and --look in two separate calls must not count as given twice.
TEST(RecordOptions, TakesTheSvgFile) {
    RecordOptions o;
    std::string error;
    ASSERT_TRUE(parse_record_options({"--svg=s.svg", "--png", "p.png", "f"}, o, error)) << error;
    EXPECT_EQ(o.svg, "s.svg");
    EXPECT_EQ(o.png, "p.png");
    EXPECT_FALSE(o.monitor_look);
    ASSERT_TRUE(parse_record_options({"--look=monitor", "f"}, o, error)) << error;
    EXPECT_TRUE(o.monitor_look);
    ASSERT_TRUE(parse_record_options({"--look", "plain", "f"}, o, error)) << error;
    EXPECT_FALSE(o.monitor_look);
}

TEST(RecordOptions, AcceptsEveryOptionAndPassesFiguresInOrder) {
    for (const GoodCase& c : GOOD_CASES) {
        // Names the row in a failure, since the expectations below look alike for every row.
        SCOPED_TRACE(c.name);
        // A fresh object per row, so that a value left by an earlier row cannot satisfy this one.
        RecordOptions o;
        std::string error;
        ASSERT_TRUE(parse_record_options(c.args, o, error)) << error;
        EXPECT_EQ(o.frames, c.frames);
        EXPECT_EQ(o.keys, key_runs_of(c.keys));
        EXPECT_EQ(o.png, c.png);
        EXPECT_EQ(o.gif, c.gif);
        EXPECT_EQ(o.aspect, c.aspect);
        EXPECT_EQ(o.adapter, c.adapter);
        EXPECT_EQ(o.figures, c.figures);
    }
}

// --keys is decoded by the key script (key_script_test.cpp has every
// escape); here only that the option hands its value over.
TEST(RecordOptions, KeysAreTheDecodedScript) {
    RecordOptions o;
    std::string error;
    // C++ halves the backslashes: the parser sees Q\.\e\x41, which is Q, a pass without a key,
    // Escape (0x1B) and the byte 0x41.
    ASSERT_TRUE(parse_record_options({"--keys", "Q\\.\\e\\x41", "f"}, o, error)) << error;
    EXPECT_EQ(o.keys, key_runs_of({'Q', NK, 0x1B, 0x41}));
}

struct BadCase {
    std::vector<std::string> args;
    const char* message_part;  // some words the one-line message must hold
};

// A repeated option is refused even when its two spellings differ, as in --png a --png=b. An
// equals sign after a switch is refused even with nothing behind it, as in --version=. The long
// row of nines exceeds 64 bits as well as int, so a conversion that wraps round would show up.
const BadCase BAD_CASES[] = {
    {{"--frames", "0", "f"}, "--frames"},
    {{"--frames", "-1", "f"}, "--frames"},
    {{"--frames", "+3", "f"}, "--frames"},
    {{"--frames", "3x", "f"}, "--frames"},
    {{"--frames", "", "f"}, "--frames"},
    {{"--frames", "2147483648", "f"}, "--frames"},
    {{"--frames", "99999999999999999999", "f"}, "--frames"},
    {{"--frames"}, "needs a value"},
    {{"f", "--keys"}, "needs a value"},
    {{"--png"}, "needs a value"},
    {{"--gif"}, "needs a value"},
    {{"--adapter"}, "needs a value"},
    {{"--png", "", "f"}, "needs a file name"},
    {{"--gif=", "f"}, "needs a file name"},
    {{"--adapter", "vga", "f"}, "--adapter"},
    {{"--adapter", "EGA256", "f"}, "--adapter"},
    {{"--aspect=yes", "f"}, "takes no value"},
    {{"--frames", "1", "--frames", "2", "f"}, "twice"},
    {{"--aspect", "--aspect", "f"}, "twice"},
    {{"--png", "a", "--png=b", "f"}, "twice"},
    {{"--png", "same", "--gif", "same", "f"}, "same file"},
    {{"--gif", "same", "--svg", "same", "f"}, "--gif and --svg name the same file"},
    {{"--svg"}, "needs a value"},
    {{"--look", "crt", "f"}, "--look must be plain or monitor, not \"crt\""},
    {{"--look", "Monitor", "f"}, "--look must be plain or monitor"},
    {{"--look=plain", "--look", "monitor", "f"}, "--look is given twice"},
    {{"--svg=", "f"}, "--svg needs a file name"},
    {{"--svg", "a", "--svg", "b", "f"}, "--svg is given twice"},
    {{"--help=yes"}, "takes no value"},
    {{"--version=", "f"}, "takes no value"},
    {{"-hx"}, "unknown option"},
    {{"--helpme", "f"}, "unknown option"},
    {{"--frames", "0", "--help"}, "--frames"},  // read in order: the error comes first
    {{"-x", "f"}, "unknown option"},
    {{"--Frames", "2", "f"}, "unknown option"},
    {{"--keys", "\\", "f"}, "backslash at the end"},
    {{"--keys", "QQ\\", "f"}, "backslash at the end"},
    {{"--keys", "\\q", "f"}, "unknown escape"},
    {{"--keys", "\\E", "f"}, "unknown escape"},
    {{"--keys", "\\n", "f"}, "unknown escape"},
    {{"--keys", "\\1", "f"}, "unknown escape"},
    {{"--keys", "\\x", "f"}, "two hex digits"},
    {{"--keys", "\\x4", "f"}, "two hex digits"},
    {{"--keys", "\\x4g", "f"}, "two hex digits"},
    {{"--keys", "\\xg4", "f"}, "two hex digits"},
    {{"--keys", "\\q", "f"}, "--keys: unknown escape \"\\q\""},  // the option named, the escape quoted
};

// "-" is standard output elsewhere; kvirl-record's standard output carries
// its messages, so no image option takes it (once it made a file named
// "-"). Every option the usage text shows with FILE is checked, so that an
// image option added later is held to it too.
TEST(RecordOptions, NoImageOptionTakesADash) {
    const std::string usage = RECORD_USAGE;
    std::vector<std::string> image_options;
    // Walks the bracketed items of the usage text. From "[--png FILE]" the item is the 10
    // characters "--png FILE", and cutting the last 5 leaves "--png".
    for (size_t at = usage.find("[--"); at != std::string::npos; at = usage.find("[--", at + 1)) {
        size_t end = usage.find(']', at);
        std::string item = usage.substr(at + 1, end - at - 1);
        // The size test comes first because the subtraction is unsigned and would wrap round for
        // an item shorter than 5 characters.
        if (item.size() > 5 && item.compare(item.size() - 5, 5, " FILE") == 0)
            image_options.push_back(item.substr(0, item.size() - 5));
    }
    // Without this, a change in the usage text's layout could leave the list empty and the loop
    // below would pass without checking anything.
    ASSERT_GE(image_options.size(), 2u) << "--png and --gif at least";
    for (const std::string& option : image_options) {
        // Both spellings of a value, as a word of its own and after the equals sign, must give the
        // same message.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{option, "-", "f"}, std::vector<std::string>{option + "=-", "f"}}) {
            SCOPED_TRACE(args[0]);
            RecordOptions o;
            std::string error;
            EXPECT_FALSE(parse_record_options(args, o, error));
            EXPECT_EQ(error, option + " needs a file name, not - (standard output carries kvirl-record's messages; "
                                      "./- is a file named -)");
        }
        // Only the bare dash is refused; a path that leads to a file of that name is still
        // accepted.
        RecordOptions o;
        std::string error;
        EXPECT_TRUE(parse_record_options({option, "./-", "f"}, o, error)) << option << ": " << error;
    }
}

// A row passes when either step refuses it. The && runs record_files_distinct only after a
// successful parse, so error holds the message of the step that failed.
TEST(RecordOptions, EveryErrorGivesOneLine) {
    for (const BadCase& c : BAD_CASES) {
        std::string joined;
        // The brackets keep an empty argument visible in the trace, as in [--png] [] [f].
        for (const auto& a : c.args) joined += "[" + a + "] ";
        SCOPED_TRACE(joined);
        RecordOptions o;
        std::string error;
        // As kvirl-record reads them: the options, then their files.
        EXPECT_FALSE(parse_record_options(c.args, o, error) && record_files_distinct(o, error));
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
        // No line end at all is allowed, not even a final one.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// --help and --version end the parsing where they stand; after "--" they
// are figure names like any other.
TEST(RecordOptions, HelpAndVersionEndTheParsing) {
    // In the --bogus row the unknown option and the bad escape stand after --help and must go
    // unread, while f.txt before it is kept. With --version --help the first one wins, so help
    // stays false.
    const struct {
        std::vector<std::string> args;
        bool help, version;
        std::vector<std::string> figures;
    } cases[] = {
        {{"--help"}, true, false, {}},
        {{"-h"}, true, false, {}},
        {{"--version"}, false, true, {}},
        {{"f.txt", "--frames", "3", "--help", "--bogus", "--keys", "\\q"}, true, false, {"f.txt"}},
        {{"--version", "--help"}, false, true, {}},
        {{"--", "--help", "--version"}, false, false, {"--help", "--version"}},
        {{"--", "-h"}, false, false, {"-h"}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "] ";
        SCOPED_TRACE(joined);
        RecordOptions o;
        std::string error;
        // Success here does not mean that a recording was asked for: a caller has to look at help
        // and version before using the rest.
        ASSERT_TRUE(parse_record_options(c.args, o, error)) << error;
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.figures, c.figures);
    }
}

// Values are quoted in messages, so a line feed inside one could split the line. The value 1, LF,
// 2 must appear as the text 1\x0A2, and an unknown option's name gets the same check for a raw
// line feed.
TEST(RecordOptions, MessagesStayOnOneLineWhateverTheValue) {
    RecordOptions o;
    std::string error;
    EXPECT_FALSE(parse_record_options({"--frames", "1\n2", "f"}, o, error));
    EXPECT_NE(error.find("1\\x0A2"), std::string::npos) << error;
    EXPECT_FALSE(parse_record_options({"--bad\noption", "f"}, o, error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
