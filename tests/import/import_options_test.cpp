// kvirl-import's command line: what each accepted form sets, and the one
// message of each refused one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/import/import_options.h"

namespace {

// One accepted command line and all it should set. Fields for options that are not given hold the
// defaults, so each row also checks that an option leaves the others alone. args must not be
// empty, as its first entry labels the failures.
struct Accepted {
    std::vector<std::string> args;
    // Colour 0 is what results when --colour is not given; as a typed value it is refused, the
    // option's range being 1 to 15.
    int points, radius, colour;
    std::string output, model;
};

// Long options take their value as the next argument or after "=", and may stand before or after
// the model. Numbers are read in base ten whatever their leading zeros: "0000000000012" gives 12,
// where an octal reading would give 10. The default of 2099 points is one below the largest value
// accepted, 2100.
const Accepted ACCEPTED[] = {
    {{"m.obj"}, 2099, IMPORT_DEFAULT_RADIUS, 0, "", "m.obj"},
    {{"--points", "1", "m.obj"}, 1, IMPORT_DEFAULT_RADIUS, 0, "", "m.obj"},
    {{"--points=2100", "m.obj"}, 2100, IMPORT_DEFAULT_RADIUS, 0, "", "m.obj"},
    {{"m.obj", "--radius", "348"}, 2099, 348, 0, "", "m.obj"},
    {{"--radius=1", "--colour", "15", "m.obj"}, 2099, 1, 15, "", "m.obj"},
    {{"--colour=1", "-o", "f.txt", "m.obj"}, 2099, IMPORT_DEFAULT_RADIUS, 1, "f.txt", "m.obj"},
    {{"-o", "-", "m.obj"}, 2099, IMPORT_DEFAULT_RADIUS, 0, "-", "m.obj"},             // standard output
    {{"--", "-model.obj"}, 2099, IMPORT_DEFAULT_RADIUS, 0, "", "-model.obj"},          // a name beginning with "-"
    {{"-o", "f", "--", "--points"}, 2099, IMPORT_DEFAULT_RADIUS, 0, "f", "--points"},  // after --, no options
    {{"-"}, 2099, IMPORT_DEFAULT_RADIUS, 0, "", "-"},
    {{"--points", "007", "m"}, 7, IMPORT_DEFAULT_RADIUS, 0, "", "m"},
    {{"--radius", "0000000000012", "m"}, 2099, 12, 0, "", "m"},  // leading zeros, however many
};

TEST(ImportOptions, AcceptedFormsSetWhatTheySay) {
    for (const Accepted& a : ACCEPTED) {
        // Fresh options for every row, so that nothing set by an earlier row can pass for a
        // default.
        ImportOptions o;
        // Declared without a value, so the check for CONVERT below depends on parse_import_options
        // setting it on success.
        ImportCommand command;
        std::string error;
        ASSERT_TRUE(parse_import_options(a.args, o, command, error)) << a.args[0] << ": " << error;
        EXPECT_EQ(command, ImportCommand::CONVERT);
        EXPECT_EQ(o.points, a.points) << a.args[0];
        EXPECT_EQ(o.radius, a.radius) << a.args[0];
        EXPECT_EQ(o.colour, a.colour) << a.args[0];
        EXPECT_EQ(o.output, a.output) << a.args[0];
        EXPECT_EQ(o.model, a.model) << a.args[0];
    }
}

// One refused command line and its whole message, compared for equality and not just by its
// beginning.
struct Refused {
    std::vector<std::string> args;
    std::string message;
};

// The numeric rows sit just outside each range (0 and 2101 for points, 0 and 349 for radius, 0 and
// 16 for colour). A number of twenty digits, too large for 64 bits, must get the same range
// message rather than wrap into a valid value. An argument after an option is its value even with
// a leading "-", as "-5" shows, and "--points 5" alone leaves no model. The short -o has no "="
// form.
const Refused REFUSED[] = {
    {{}, "no model file named (see kvirl-import --help)"},
    {{"--points", "5"}, "no model file named (see kvirl-import --help)"},
    {{"a.obj", "b.obj"}, "one model file at a time, not \"a.obj\" and \"b.obj\""},
    {{""}, "the model's file name is empty"},
    {{"--points", "0", "m"}, "--points needs a whole number of records from 1 to 2100, not \"0\""},
    {{"--points", "2101", "m"}, "--points needs a whole number of records from 1 to 2100, not \"2101\""},
    {{"--points", "-5", "m"}, "--points needs a whole number of records from 1 to 2100, not \"-5\""},
    {{"--points", "1e3", "m"}, "--points needs a whole number of records from 1 to 2100, not \"1e3\""},
    {{"--points=", "m"}, "--points needs a whole number of records from 1 to 2100, not \"\""},
    {{"--points", "99999999999999999999", "m"},
     "--points needs a whole number of records from 1 to 2100, not \"99999999999999999999\""},
    {{"--radius", "349", "m"}, "--radius needs a whole distance from 1 to 348, not \"349\""},
    {{"--radius", "0", "m"}, "--radius needs a whole distance from 1 to 348, not \"0\""},
    {{"--colour", "0", "m"}, "--colour needs a palette colour from 1 to 15, not \"0\""},
    {{"--colour", "16", "m"}, "--colour needs a palette colour from 1 to 15, not \"16\""},
    {{"--colour", "red\n", "m"}, "--colour needs a palette colour from 1 to 15, not \"red\\x0A\""},
    {{"--points", "5", "--points", "6", "m"}, "--points is given twice"},
    {{"-o", "a", "-o", "b", "m"}, "-o is given twice"},
    {{"m", "-o"}, "-o needs a value"},
    {{"m", "--radius"}, "--radius needs a value"},
    {{"-o", "", "m"}, "-o needs a file name"},
    {{"--frames", "3", "m"}, "unknown option \"--frames\" (see kvirl-import --help)"},
    {{"-x", "m"}, "unknown option \"-x\" (see kvirl-import --help)"},
    {{"-o=f", "m"}, "unknown option \"-o=f\" (see kvirl-import --help)"},
};

TEST(ImportOptions, RefusedFormsGiveOneLine) {
    for (const Refused& r : REFUSED) {
        ImportOptions o;
        ImportCommand command;
        std::string error;
        // The first row has no arguments at all, so args[0] may only be read after the empty
        // check.
        EXPECT_FALSE(parse_import_options(r.args, o, command, error)) << (r.args.empty() ? "" : r.args[0]);
        EXPECT_EQ(error, r.message);
        // The message must stay on one line even when it quotes the user's text: the line break in
        // "red\n" comes back as the four characters \x0A.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Help and version are found even where the rest would be refused, such as "--points 0" or two
// models. Between the two, the one given first wins.
TEST(ImportOptions, HelpAndVersionWinOverEverythingBeforeTheSeparator) {
    const struct {
        std::vector<std::string> args;
        ImportCommand command;
    } cases[] = {
        {{"--help"}, ImportCommand::HELP},
        {{"m.obj", "-h"}, ImportCommand::HELP},
        {{"--points", "0", "--help"}, ImportCommand::HELP},
        {{"a", "b", "--version"}, ImportCommand::VERSION},
        {{"--version", "--help"}, ImportCommand::VERSION},
    };
    for (const auto& c : cases) {
        ImportOptions o;
        ImportCommand command;
        std::string error;
        ASSERT_TRUE(parse_import_options(c.args, o, command, error)) << error;
        EXPECT_EQ(command, c.command);
    }
    // After "--" it is a model's name.
    ImportOptions o;
    // A new command, again without a value, so the result cannot be left over from the loop.
    ImportCommand command;
    std::string error;
    // The separator itself is dropped, and what follows is taken as a name although it spells an
    // option.
    ASSERT_TRUE(parse_import_options({"--", "--help"}, o, command, error));
    EXPECT_EQ(command, ImportCommand::CONVERT);
    EXPECT_EQ(o.model, "--help");
}

}  // namespace
