// Tests of kvirl's own command line (tools/viewer_options): which words are
// options, what reaches the program as figure names, the errors; and the
// English line on standard error for each way the loader gives up, with
// the program's message on standard output unchanged.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure/figure_table.h"
#include "figure/loader.h"
#include "support/test_support.h"
#include "tools/viewer_options.h"

namespace {

using Args = std::vector<std::string>;

// One command line and the result expected of it. The text in what labels the row in a failure
// message.
struct ParseCase {
    const char* what;
    Args args;
    ViewerCommand command;
    // Compared only in rows whose command is RUN.
    Args figures;
};

// Runs each row through parse_viewer_options and expects success from all of them; command lines
// that must be refused stand in the Errors test.
TEST(ViewerOptions, WhatIsAnOptionAndWhatIsAFigure) {
    // In the first default-figure row both spellings, a separate word and the = form, add a name,
    // and the closing -- leaves no named figure, so g.txt and c.txt become the figures. With
    // mine.txt named, before or after the default, g.txt is dropped and mine.txt stands alone.
    const std::vector<ParseCase> cases = {
        {"nothing: the program's usage text", {}, ViewerCommand::RUN, {}},
        {"figure names in order", {"a.txt", "b.txt", "c.txt"}, ViewerCommand::RUN, {"a.txt", "b.txt", "c.txt"}},
        {"a fourth name still reaches the program", {"a", "b", "c", "d"}, ViewerCommand::RUN, {"a", "b", "c", "d"}},
        {"--help", {"--help"}, ViewerCommand::HELP, {}},
        {"-h", {"-h"}, ViewerCommand::HELP, {}},
        {"--help after a figure", {"a.txt", "--help"}, ViewerCommand::HELP, {}},
        {"--version", {"--version"}, ViewerCommand::VERSION, {}},
        {"-- ends the options", {"--", "--help", "-h"}, ViewerCommand::RUN, {"--help", "-h"}},
        {"only the first -- is dropped", {"a", "--", "--", "b"}, ViewerCommand::RUN, {"a", "--", "b"}},
        {"other dashed words are figure names, as always",
         {"-x", "--frames", "-"}, ViewerCommand::RUN, {"-x", "--frames", "-"}},
        {"--help= is a figure name", {"--help=1"}, ViewerCommand::RUN, {"--help=1"}},
        {"--hosts keeps the figures it is asked about", {"--hosts", "-", "a.txt"}, ViewerCommand::HOSTS, {"-", "a.txt"}},
        {"--hosts after -- is a figure", {"--", "--hosts"}, ViewerCommand::RUN, {"--hosts"}},
        {"default figures when none is named",
         {"--default-figure", "g.txt", "--default-figure=c.txt", "--"}, ViewerCommand::RUN, {"g.txt", "c.txt"}},
        {"default figures give way to named ones (Open with)",
         {"--default-figure", "g.txt", "--", "mine.txt"}, ViewerCommand::RUN, {"mine.txt"}},
        {"a named figure before the defaults wins too",
         {"mine.txt", "--default-figure", "g.txt"}, ViewerCommand::RUN, {"mine.txt"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for every row, so no figure or error text carries over from the row before.
        ViewerCommandLine out;
        std::string error;
        // A refused row ends the whole test here, since out would then hold no result worth
        // comparing; the error text says why.
        ASSERT_TRUE(parse_viewer_options(c.args, out, error)) << error;
        EXPECT_EQ(out.command, c.command);
        if (c.command == ViewerCommand::RUN) {
            EXPECT_EQ(out.figures, c.figures);
        }
    }
}

TEST(ViewerOptions, Errors) {
    // The first row ends before the option's value, the second has nothing after the =, and the
    // third gives four defaults, one above the limit of 3.
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"--default-figure"}, "--default-figure needs a figure file"},
        {{"--default-figure="}, "--default-figure needs a figure file, not an empty name"},
        {{"--default-figure", "a", "--default-figure", "b", "--default-figure", "c", "--default-figure", "d"},
         "--default-figure is given more than 3 times"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        ViewerCommandLine out;
        std::string error;
        EXPECT_FALSE(parse_viewer_options(args, out, error));
        // The whole message is compared, so a change of its wording has to be made in the table
        // too.
        EXPECT_EQ(error, message);
    }
}

TEST(ViewerOptions, HelpNamesUsageKeysHostsEnvironmentAndTheManual) {
    const std::string help = viewer_help();
    // Each part is looked for anywhere in the text, so the help may be reordered or rewrapped as
    // long as these pieces stay unbroken.
    for (const char* part : {"Usage: kvirl", "--version", "Q W E", "Escape", "F12", "KVIRL_HOST", "KVIRL_TERMINAL",
                             "DISPLAY", "terminal", "man kvirl", "--from-menu", "--hosts", "2 a bad option",
                             "3-D model", "kvirl-import", "FIGURE -", "/dev/tty"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(help.back(), '\n');
}

// The loader in a child with kvirl's exit handler: the program's message
// on standard output, the English line on standard error.
struct FailureCase {
    const char* what;
    const char* name;      // under the test's folder; "" is the folder itself
    // An empty string still creates a file, one with no bytes, which fails as a format error and
    // not as a missing file.
    const char* bytes;     // nullptr: no such file
    // 0 in the row where the heap refuses, -1 in the rows where allocation is left alone.
    long allocations;      // figure_alloc_failures_after
    int status;
    std::string out;
    std::string err_tail;  // after "kvirl: PATH: "; empty: nothing on standard error
};

TEST(LoadFailureMessage, NamesTheFileAndTheReason) {
    TempDir dir;
    const std::vector<FailureCase> cases = {
        {"a missing file", "nosuch.txt", nullptr, -1, 255, "\nFEIL: Kunne ikke åpne filen\n",
         "No such file or directory\n"},
        {"a directory", "", nullptr, -1, 255, "\nFEIL: Kunne ikke åpne filen\n", "Is a directory\n"},
        {"a format error", "bad.txt", "1,2,3\n", -1, 255, "\nFEIL: Feil filformat\n",
         "not a figure file (each record is four integers x,y,z,pen)\n"},
        {"an empty file", "empty.txt", "", -1, 255, "\nFEIL: Feil filformat\n",
         "not a figure file (each record is four integers x,y,z,pen)\n"},
        {"the heap refuses", "good.txt", "1,2,3,4\n", 0, 255, "\nFEIL: Kunne ikke allokere minne\n",
         "Cannot allocate memory\n"},
        {"a good file: no line", "good.txt", "1,2,3,4\n", -1, 0, "", ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty name leaves the path at the folder itself, with no slash added; a row with
        // bytes then takes the path of the file just written.
        std::string path = *c.name ? dir.path() + "/" + c.name : dir.path();
        if (c.bytes) path = dir.write(c.name, c.bytes);
        // A failed load ends the process, so each row runs in a child, and the exit handler is
        // registered there and not in the test's own process.
        RunResult r = run_in_child([&] {
            figure_table_reset();
            load_failure_reset();
            // The handler reads load_failure when it runs, after the loader has recorded its
            // reason. atexit takes a plain function pointer, so the lambda can capture nothing.
            std::atexit([] { std::fputs(load_failure_message(load_failure).c_str(), stderr); });
            figure_alloc_failures_after = c.allocations;
            load_figure(path.c_str(), 0);
            // Reached only when the load succeeds. std::exit runs the handler, which std::_Exit
            // would skip, so the good file's row also proves that the message is empty then.
            std::exit(0);
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        // For nosuch.txt this is "kvirl: ", the full path in the temporary folder, ": " and "No
        // such file or directory" with its line end.
        EXPECT_EQ(r.err, c.err_tail.empty() ? "" : "kvirl: " + path + ": " + c.err_tail);
    }
}

}  // namespace
