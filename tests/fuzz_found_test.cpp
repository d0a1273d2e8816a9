// The loader inputs the fuzzer found (tests/fixtures/loader/fuzz-found/):
// each NAME.txt is run as `kvirl-record NAME.txt` in its folder and must
// give the exit status and standard output of its NAME.expect (first line
// "status N", then the output byte for byte), with nothing on standard
// error but the divide error's line at status 3. The checker itself is
// tried on a folder of made-up fixtures, so that it is known to catch a
// wrong outcome and a fixture without its expectation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string FUZZ_FOUND = std::string(KVIRL_FIXTURES) + "/loader/fuzz-found";

struct Expected {
    bool valid = false;
    int status = -1;
    std::string out;
};

Expected parse_expect(const std::string& text) {
    Expected e;
    size_t end = text.find('\n');
    const std::string head = "status ";
    if (end == std::string::npos || text.compare(0, head.size(), head) != 0) return e;
    const std::string number = text.substr(head.size(), end - head.size());
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) return e;
    e.status = std::stoi(number);
    e.out = text.substr(end + 1);
    e.valid = true;
    return e;
}

// Every fixture of the folder checked; one line per problem, naming the file.
std::vector<std::string> check_folder(const std::string& folder, int& checked) {
    std::vector<std::string> problems;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    auto has = [&](const std::string& name) { return std::binary_search(names.begin(), names.end(), name); };
    checked = 0;
    for (const std::string& name : names) {
        const size_t dot = name.rfind('.');
        const std::string stem = name.substr(0, dot), suffix = dot == std::string::npos ? "" : name.substr(dot);
        if (suffix == ".expect") {
            if (!has(stem + ".txt")) problems.push_back(name + ": no " + stem + ".txt beside it");
            continue;
        }
        if (suffix != ".txt") {
            if (name != "README.md") problems.push_back(name + ": neither NAME.txt nor NAME.expect");
            continue;
        }
        if (!has(stem + ".expect")) {
            problems.push_back(name + ": no " + stem + ".expect beside it");
            continue;
        }
        Expected want = parse_expect(read_file_bytes(folder + "/" + stem + ".expect"));
        if (!want.valid) {
            problems.push_back(stem + ".expect: the first line is not \"status N\"");
            continue;
        }
        ++checked;
        RunResult r = run_program({KVIRL_RECORD_BINARY, name}, folder);
        // The divide error's line; or, when the loader refused the file,
        // the English line that names it.
        std::string want_err = want.status == 3 ? "Divide error\r\n" : "";
        if (want.status == 255 && want.out.size() >= 21 && want.out.compare(want.out.size() - 21, 21, "FEIL: Feil filformat\n") == 0)
            want_err = "kvirl-record: " + name + ": not a figure file (each record is four integers x,y,z,pen)\n";
        if (r.status != want.status || r.out != want.out || r.err != want_err)
            problems.push_back(name + ": status " + std::to_string(r.status) + ", standard output \"" + r.out +
                               "\", standard error \"" + r.err + "\"; " + stem + ".expect wants status " +
                               std::to_string(want.status) + ", standard output \"" + want.out + "\"");
    }
    return problems;
}

TEST(FuzzFound, EveryInputGivesItsExpectedOutcome) {
    ASSERT_TRUE(std::filesystem::is_directory(FUZZ_FOUND)) << FUZZ_FOUND;
    int checked = 0;
    std::vector<std::string> problems = check_folder(FUZZ_FOUND, checked);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    RecordProperty("fixtures", checked);
}

// The checker on made-up fixtures: the right outcomes pass, and each kind
// of fault is reported with the file it concerns.
TEST(FuzzFound, CheckerCatchesWrongOutcomesAndLoneFiles) {
    TempDir dir;
    dir.write("good.txt", "1,2,3,4\n");
    dir.write("good.expect", "status 0\n");
    dir.write("bad.txt", "1,2,3\n");
    dir.write("bad.expect", "status 255\n\nFEIL: Feil filformat\n");
    std::string full;
    for (int i = 0; i < 2100; ++i) full += "1,2,3,4\n";
    dir.write("full.txt", full);
    dir.write("full.expect", "status 0\nfull.txt: For mange punkter\n");
    dir.write("trap.txt", "0,0,360,-15\n");
    dir.write("trap.expect", "status 3\n");
    dir.write("README.md", "about them\n");
    int checked = 0;
    std::vector<std::string> problems = check_folder(dir.path(), checked);
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(checked, 4);

    dir.write("wrong.txt", "1,2,3,4\n");
    dir.write("wrong.expect", "status 255\n\nFEIL: Feil filformat\n");
    dir.write("lone.txt", "1,2,3,4\n");
    dir.write("orphan.expect", "status 0\n");
    dir.write("broken.txt", "1,2,3,4\n");
    dir.write("broken.expect", "exit 0\n");
    dir.write("stray.bin", "");
    problems = check_folder(dir.path(), checked);
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_EQ(problems[0], "broken.expect: the first line is not \"status N\"");
    EXPECT_EQ(problems[1], "lone.txt: no lone.expect beside it");
    EXPECT_EQ(problems[2], "orphan.expect: no orphan.txt beside it");
    EXPECT_EQ(problems[3], "stray.bin: neither NAME.txt nor NAME.expect");
    EXPECT_EQ(problems[4].rfind("wrong.txt: status 0, standard output \"\"", 0), 0u) << problems[4];
}

}  // namespace
