// End-to-end tests of start-up and figure loading: the built programs run
// as a user runs them, standard output compared byte for byte, and the
// exit status. kvirl needs a display only once it has figures to show, so
// without arguments it runs anywhere; the loader's cases run through
// kvirl-record, the same program on a headless 256 KB colour EGA.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tools/viewer_options.h"

namespace {

const char* const FORMAT_ERROR = "\nFEIL: Feil filformat\n";
const char* const OPEN_ERROR = "\nFEIL: Kunne ikke åpne filen\n";

std::string expected_usage() { return read_file_bytes(KVIRL_FIXTURES "/usage/usage.txt"); }

// n records of a small figure, well inside the safe distance of the
// projection: a zigzag in the plane z = i mod 50.
std::string records(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += std::to_string(i % 100 - 50) + "," + std::to_string((i * 7) % 100 - 50) + "," +
                std::to_string(i % 50) + "," + std::to_string(i % 16) + "\n";
    }
    return text;
}

TEST(MainEndToEnd, NoArgumentsPrintsTheUsageWithoutADisplay) {
    ASSERT_FALSE(expected_usage().empty());
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const char* program : {KVIRL_BINARY, KVIRL_RECORD_BINARY}) {
        SCOPED_TRACE(program);
        RunResult r = run_program({program});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected_usage());
        EXPECT_EQ(r.err, "");
    }
}

struct RecordCase {
    const char* what;
    std::vector<std::string> names;  // file names on the command line
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    int status;
    std::string out;
    std::string err = "";  // standard error: the English line naming a refused file
};

TEST(MainEndToEnd, LoaderMessagesAndStatuses) {
    const std::string good = "1,2,3,4\n";
    const std::string full = records(2100);
    const std::string over = full + "rubbish ,,\n" + records(899);
    const std::vector<RecordCase> cases = {
        {"one good file", {"a.txt"}, {{"a.txt", good}}, 0, ""},
        {"four names, the fourth missing",
         {"a.txt", "b.txt", "c.txt", "missing.txt"},
         {{"a.txt", good}, {"b.txt", "5,6,7,8\n"}, {"c.txt", "-9,-10,11,12\n"}},
         0,
         "missing.txt: Ikke plass til flere figurer\n"},
        {"a missing file", {"missing.txt"}, {}, 255, OPEN_ERROR, "kvirl-record: missing.txt: No such file or directory\n"},
        {"files after a missing one are not read",
         {"a.txt", "missing.txt", "bad.txt"},
         {{"a.txt", good}, {"bad.txt", "x\n"}},
         255,
         OPEN_ERROR,
         "kvirl-record: missing.txt: No such file or directory\n"},
        {"a directory", {"."}, {}, 255, OPEN_ERROR, "kvirl-record: .: Is a directory\n"},
        {"a space before a comma", {"space.txt"}, {{"space.txt", "10 ,20,30,40\n"}}, 255, FORMAT_ERROR,
         "kvirl-record: space.txt: not a figure file (each record is four integers x,y,z,pen)\n"},
        {"three integers on a line", {"three.txt"}, {{"three.txt", "1,2,3\n"}}, 255, FORMAT_ERROR,
         "kvirl-record: three.txt: not a figure file (each record is four integers x,y,z,pen)\n"},
        {"an empty file", {"empty.txt"}, {{"empty.txt", ""}}, 255, FORMAT_ERROR, "kvirl-record: empty.txt: not a figure file (each record is four integers x,y,z,pen)\n"},
        {"2100 records", {"full.txt"}, {{"full.txt", full}}, 0, "full.txt: For mange punkter\n"},
        {"3000 records with rubbish after the 2100th",
         {"over.txt"},
         {{"over.txt", over}},
         0,
         "over.txt: For mange punkter\n"},
        {"the warning does not stop the next file",
         {"full.txt", "space.txt"},
         {{"full.txt", full}, {"space.txt", "10 ,20,30,40\n"}},
         255,
         std::string("full.txt: For mange punkter\n") + FORMAT_ERROR,
         "kvirl-record: space.txt: not a figure file (each record is four integers x,y,z,pen)\n"},
        {"CR LF line ends", {"crlf.txt"}, {{"crlf.txt", "1,2,3,4\r\n5,6,7,8\r\n"}}, 0, ""},
        {"Ctrl-Z and rubbish after it",
         {"ctrlz.txt"},
         {{"ctrlz.txt", std::string("1,2,3,4\r\n\x1a") + "rubbish\x01\xff,,\n"}},
         0,
         ""},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
        std::vector<std::string> argv = {KVIRL_RECORD_BINARY};
        argv.insert(argv.end(), c.names.begin(), c.names.end());
        RunResult r = run_program(argv, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(MainEndToEnd, EveryNameBeyondTheThirdFindsNoRoom) {
    // So many names that the slot number of the last one no longer fits in
    // 16 bits: it, too, only gets the message.
    TempDir dir;
    dir.write("a.txt", "1,2,3,4\n");
    std::vector<std::string> argv = {KVIRL_RECORD_BINARY, "a.txt", "a.txt", "a.txt"};
    const size_t extra = 32766;  // slots 3 .. 32768
    argv.insert(argv.end(), extra, "n");
    RunResult r = run_program(argv, dir.path());
    EXPECT_EQ(r.status, 0);
    std::string expected;
    for (size_t i = 0; i < extra; ++i) expected += "n: Ikke plass til flere figurer\n";
    EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes differs";
    EXPECT_EQ(r.err, "");
}

TEST(MainEndToEnd, WithoutTheAdapterNoFileIsOpened) {
    // The adapter check comes first: a missing file is never looked at.
    TempDir dir;
    for (const char* adapter : {"none", "mono", "ega192"}) {
        SCOPED_TRACE(adapter);
        RunResult r = run_program({KVIRL_RECORD_BINARY, "--adapter", adapter, "missing.txt"}, dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\nFEIL: Fant ikke nødvendig skjermutstyr.\n\n");
    }
}

// kvirl's own options, answered before any host or file is looked at, so
// without a display too; "--" alone leaves no figure: the usage text.
TEST(MainEndToEnd, KvirlsOwnOptions) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, viewer_help(), ""},
        {{"-h", "missing.txt"}, 0, viewer_help(), ""},
        {{"--version"}, 0, "kvirl " KVIRL_VERSION "\n", ""},
        {{"--"}, 0, expected_usage(), ""},
        {{"--default-figure"}, 2, "", "kvirl: --default-figure needs a figure file (see kvirl --help)\n"},
        {{"--", "--help"}, 255, "\nFEIL: Fant ikke nødvendig skjermutstyr.\n\n", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{KVIRL_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0]);
        RunResult r = run_program(argv);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
