// The OFF header's counts against the file's size, before assimp reads it.
#include "tools/import/off_header.h"

#include <gtest/gtest.h>

#include <string>

TEST(OffHeader, CountsAreHeldAgainstTheFilesSize) {
    const std::string cube_body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    const struct {
        std::string head;
        uint64_t size;  // 0: the head is the whole file
        bool refused;
    } cases[] = {
        // Counts the file can hold, however the header is laid out.
        {"OFF\n3 1 0\n" + cube_body, 0, false},
        {"OFF 3 1 0\n" + cube_body, 0, false},
        {"OFF\n# made by hand\n3 1 0\n" + cube_body, 0, false},
        {"COFF\n3 1 0\n" + cube_body, 0, false},
        // At the bound: three vertices ("0 0 0 0 0 0 0 0 0" and a
        // separator, 18 bytes) and one face ("0") need 19 bytes at least.
        {"OFF 3 1 0\n", 19, false},
        {"OFF 3 1 0\n", 18, true},
        // A few bytes promising far more.
        {"OFF\n1000000000 1 0\n" + cube_body, 0, true},
        {"OFF\n3 1000000000 0\n" + cube_body, 0, true},
        {"NOFF\n100000000 1 0\n" + cube_body, 0, true},
        {"OFF\n# c\n100000000 1 0\n" + cube_body, 0, true},
        {"OFF 99999999999999999999999999999999999999 1 0\n", 0, true},
        {"OFF 3 99999999999999999999999999999999999999 0\n", 0, true},
        // The same header in a file large enough for it (only its head read).
        {"OFF\n1000000000 1 0\n" + cube_body, 7000000000ull, false},
        // Headers that are not for this check to judge: assimp says what is wrong.
        {"OFF\n", 0, false},
        {"OFF\nthree 1 0\n", 0, false},
        {"OFF\n-3 1 0\n", 0, false},
        {"PLY\n1000000000 1 0\n", 0, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        uint64_t size = c.size ? c.size : c.head.size();
        std::string problem = off_header_problem(c.head, size);
        EXPECT_EQ(!problem.empty(), c.refused) << c.head << " in " << size << " bytes: " << problem;
    }
}

TEST(OffHeader, TheMessageQuotesTheHeaderAndTheSize) {
    EXPECT_EQ(off_header_problem("OFF\n1000000000 12 0\n", 20),
              "the OFF header promises 1000000000 vertices and 12 faces, more than a file of 20 bytes holds");
}

TEST(OffHeader, OffFilesAreKnownByNameOrByKeyword) {
    const struct {
        const char* path;
        const char* head;
        bool off;
    } cases[] = {
        {"model.off", "", true},         {"MODEL.OFF", "", true},         {"a/b.Off", "OFF", true},
        {"model.txt", "OFF\n3 1 0", true}, {"model", "COFF 3 1 0", true}, {"model.obj", "v 0 0 0", false},
        {"off", "v 0 0 0", false},       {"model.xoff", "# OFF", false}, {"", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(looks_like_off(c.path, c.head), c.off) << c.path << " / " << c.head;
}
