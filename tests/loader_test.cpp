// Tests of load_figure: the figure format over small files, every message
// and exit status of its failure table, the allocation failures, and that
// reading stops after the 2100th record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure/figure_table.h"
#include "figure/loader.h"
#include "support/test_support.h"

namespace {

// Each message both starts and ends with a line end. The tests compare a child's whole standard
// output with one of these strings, so any extra byte printed before or after the message fails
// the case.
const char* const FORMAT_ERROR = "\nFEIL: Feil filformat\n";
const char* const OPEN_ERROR = "\nFEIL: Kunne ikke åpne filen\n";
const char* const MEMORY_ERROR = "\nFEIL: Kunne ikke allokere minne\n";

// Copies the slot's first point_count records out of the global table. A slot with a null points
// pointer and a count of 0 gives an empty vector.
std::vector<FigurePoint> slot_points(int slot) {
    const FigureSlot& s = figure_table.slots[slot];
    return std::vector<FigurePoint>(s.points, s.points + s.point_count);
}

// Renders points as text without separators, so {1,2,3,4} followed by {5,6,7,8} becomes
// "(1,2,3,4)(5,6,7,8)". Comparing these strings checks the number of points, their order and all
// four fields at once, and a mismatch prints the values.
std::string point_text(const std::vector<FigurePoint>& points) {
    std::string text;
    for (const FigurePoint& p : points) {
        text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + "," +
                std::to_string(p.pen) + ")";
    }
    return text;
}

// n records (i, -i, 2i, i mod 16), one a line.
std::string numbered_records(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        // The last record of 2100 has i = 2099 and reads "2099,-2099,4198,3", since 2099 mod 16 is
        // 3. All values fit in 16 bits, so loading them changes none.
        text += std::to_string(i) + "," + std::to_string(-i) + "," + std::to_string(2 * i) + "," +
                std::to_string(i % 16) + "\n";
    }
    return text;
}

// load_figure fills the global figure_table, so the table is reset on both sides of each test and
// no slot or count leaks from one test into the next.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { figure_table_reset(); }
    void TearDown() override { figure_table_reset(); }
    TempDir dir;
};

struct GoodCase {
    const char* what;
    std::string bytes;
    std::vector<FigurePoint> points;
};

TEST_F(LoaderTest, FilesThatLoad) {
    // Whitespace may stand in front of an integer, CR is dropped wherever it occurs, and Ctrl-Z
    // ends the data. Values keep their low 16 bits: 65535 becomes -1, and 4294967297, which is
    // 2^32 + 1, becomes 1. The literal "1,2,3,4\x1a" is split before the 5 because a hex escape
    // takes every hex digit that follows it.
    const std::vector<GoodCase> cases = {
        {"one record", "1,2,3,4\n", {{1, 2, 3, 4}}},
        {"CR LF line end", "1,2,3,4\r\n", {{1, 2, 3, 4}}},
        {"no final line end", "1,2,3,4", {{1, 2, 3, 4}}},
        {"Ctrl-Z and rubbish after it", std::string("1,2,3,4\n\x1a") + "rubbish ,,\n5,6,7,8\n", {{1, 2, 3, 4}}},
        {"Ctrl-Z right after the last digit", "1,2,3,4\x1a" "5,6,7,8\n", {{1, 2, 3, 4}}},
        {"CR dropped inside a number", "1\r2,3,4,5\n", {{12, 3, 4, 5}}},
        {"CR dropped in front of a comma", "1\r,2\r\r,3,4\r", {{1, 2, 3, 4}}},
        {"blank lines, spaces and tabs", "\n\n \t1,2,3,4\n\n\n\t5,6,7,8\n\n", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"vertical tab and form feed are whitespace", "\v\f1,2,3,4\v\f", {{1, 2, 3, 4}}},
        {"line ends after the commas", "1,\n2,\r\n\t3,\n\n 4\n", {{1, 2, 3, 4}}},
        {"two records on one line", "1,2,3,4 5,6,7,8\n", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"leading zeros and signs", "007,+5,-0,16\n", {{7, 5, 0, 16}}},
        {"low 16 bits in two's complement", "32768,65535,-1,0\n", {{-32768, -1, -1, 0}}},
        {"every digit of a long integer counts",
         "4294967296,4294967297,-65537,99999999999999999999\n",  // 2^32, 2^32+1, -(2^16+1), 10^20-1
         {{0, 1, -1, -1}}},
        {"pen 256 kept whole", "0,0,0,256\n", {{0, 0, 0, 256}}},
        {"a record spread over blocks of the file",
         std::string(200000, ' ') + "\r\n\t" + std::string(70000, '\r') + "12345," + std::string(70000, '\n') +
             "-2,3,4",
         {{12345, -2, 3, 4}}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case loads into slot 0 and expects a figure count of 1, so nothing of the previous
        // case may remain.
        figure_table_reset();
        std::string path = dir.write("figure.txt", c.bytes);
        // A load that succeeds returns, so it can run in this process, where the table can be
        // inspected afterwards. The output must be empty: a good file gives no message.
        std::string out = capture_stdout([&] { load_figure(path.c_str(), 0); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(figure_table.figure_count, 1);
        const FigureSlot& s = figure_table.slots[0];
        EXPECT_EQ(point_text(slot_points(0)), point_text(c.points));
        EXPECT_EQ(s.angle_x, 0);
        EXPECT_EQ(s.angle_y, 0);
        EXPECT_EQ(s.angle_z, 0);
        EXPECT_EQ(s.dirty, 1);
        EXPECT_EQ(s.active, 1);
        EXPECT_NE(s.screen_x, nullptr);
        EXPECT_NE(s.screen_y, nullptr);
    }
}

// The angles are set to values other than 0 first, so the zeros found afterwards must come from
// load_figure and not from the reset in SetUp.
TEST_F(LoaderTest, LoadResetsAngles) {
    figure_table.slots[0].angle_x = 10;
    figure_table.slots[0].angle_y = 20;
    figure_table.slots[0].angle_z = 30;
    std::string path = dir.write("a.txt", "1,2,3,4\n");
    load_figure(path.c_str(), 0);
    EXPECT_EQ(figure_table.slots[0].angle_x, 0);
    EXPECT_EQ(figure_table.slots[0].angle_y, 0);
    EXPECT_EQ(figure_table.slots[0].angle_z, 0);
}

// There is no field for an expected result, because every case must end with the same status and
// message.
struct BadCase {
    const char* what;
    std::string bytes;
};

TEST_F(LoaderTest, FormatErrorsEndTheProgram) {
    // Whitespace is refused between an integer and its comma, though it is accepted after the
    // comma. One bad record condemns the whole file even when good ones precede it, and a file
    // without any record is an error too.
    const std::vector<BadCase> cases = {
        {"space in front of a comma", "10 ,20,30,40\n"},
        {"three integers", "1,2,3\n"},
        {"last line stops after a comma", "1,2,3,4\n5,6,7,\n"},
        {"empty file", ""},
        {"blank lines only", "\n\r\n  \t\n\n"},
        {"Ctrl-Z only", "\x1a" "1,2,3,4\n"},
        {"a lone sign", "\n  -"},
        {"sign then space", "- 1,2,3,4\n"},
        {"first integer cannot begin", "x1,2,3,4\n"},
        {"rubbish after a good record", "1,2,3,4\nfoo\n"},
        {"a comma after the fourth integer", "1,2,3,4,\n"},
        {"two commas", "1,,2,3,4\n"},
        {"sign without digits after a comma", "1,2,3,+\n"},
        {"Ctrl-Z inside a record", "1,2\x1a,3,4\n"},
        {"no-break space is not whitespace", "\xc2\xa0" "1,2,3,4\n"},
        {"letter inside a number", "1,2,3,4x\n"},
        {"tab in front of a comma", "1\t,2,3,4\n"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.write("bad.txt", c.bytes);
        // A format error ends the process, so the load runs in a child and the test program
        // survives to check the status and output.
        RunResult r = run_in_child([&] { load_figure(path.c_str(), 0); });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, FORMAT_ERROR);
    }
}

TEST_F(LoaderTest, FileThatCannotBeOpenedOrRead) {
    std::string missing = dir.path() + "/missing.txt";
    RunResult r = run_in_child([&] { load_figure(missing.c_str(), 0); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, OPEN_ERROR);

    // A directory opens but cannot be read as a file.
    r = run_in_child([&] { load_figure(dir.path().c_str(), 1); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, OPEN_ERROR);

    if (geteuid() != 0) {  // root reads whatever the mode says
        std::string locked = dir.write("locked.txt", "1,2,3,4\n");
        // Mode 0 takes the read permission from the owner as well, so opening fails although this
        // user made the file.
        chmod(locked.c_str(), 0);
        r = run_in_child([&] { load_figure(locked.c_str(), 0); });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, OPEN_ERROR);
    }
}

TEST_F(LoaderTest, FullFigureWarnsAndKeepsItsPoints) {
    // Exactly 2100 records, then 3000 with rubbish after the 2100th.
    const std::string full = numbered_records(MAX_POINTS);
    // If the loader parsed on past the limit, the rubbish would turn the warning into a format
    // error. Getting the same result for both files shows that the 2100th record ends the parsing.
    const std::string over = full + "rubbish ,, \x01\n" + numbered_records(900);
    for (const std::string& bytes : {full, over}) {
        figure_table_reset();
        std::string path = dir.write("full.txt", bytes);
        std::string out = capture_stdout([&] { load_figure(path.c_str(), 0); });
        EXPECT_EQ(out, path + ": For mange punkter\n");
        EXPECT_EQ(figure_table.figure_count, 1);
        // This must be an ASSERT: the next lines index the last point, which exists only if the
        // count is right.
        ASSERT_EQ(figure_table.slots[0].point_count, MAX_POINTS);
        const FigurePoint& last = figure_table.slots[0].points[MAX_POINTS - 1];
        EXPECT_EQ(point_text({last}), "(2099,-2099,4198,3)");
    }

    // One below the limit: no warning.
    figure_table_reset();
    // With 2099 records the table has room for one more. The warning thus belongs to reaching the
    // limit, not to having data left over.
    std::string path = dir.write("almost.txt", numbered_records(MAX_POINTS - 1));
    EXPECT_EQ(capture_stdout([&] { load_figure(path.c_str(), 0); }), "");
    EXPECT_EQ(figure_table.slots[0].point_count, MAX_POINTS - 1);
}

TEST_F(LoaderTest, RecordsAcrossBlockBoundariesKeepEveryValue) {
    // Padding of varying length (spaces, CRs, tabs) puts the boundaries of
    // the file's blocks at every kind of place inside the records.
    std::string bytes;
    std::vector<FigurePoint> expected;
    for (int i = 0; i < MAX_POINTS - 1; ++i) {
        // For i = 1 this gives a space, a tab, "-4993,", a CR, "-1,", a line end, "1,-127" and CR
        // LF. The padding runs from 0 to 112 characters and is made of CRs when i is a multiple of
        // 3, so record starts drift against any fixed block size.
        bytes += std::string(size_t(i % 113), i % 3 ? ' ' : '\r') + "\t" + std::to_string(i * 7 - 5000) + ",\r" +
                 std::to_string(-i) + "," + std::string(size_t(i % 5), '\n') + std::to_string(i % 300) + "," +
                 std::to_string(i % 256 - 128) + "\r\n";
        // The largest i is 2098, which gives x = 9686, so the casts to int16_t lose nothing and
        // the expected values equal the written ones.
        expected.push_back({int16_t(i * 7 - 5000), int16_t(-i), int16_t(i % 300), int16_t(i % 256 - 128)});
    }
    // Above 131072 bytes, a reader taking 65536 at a time crosses at least two boundaries. If the
    // padding is ever shortened, this stops the test from passing without testing them.
    ASSERT_GT(bytes.size(), 2u * 65536u);
    std::string path = dir.write("padded.txt", bytes);
    EXPECT_EQ(capture_stdout([&] { load_figure(path.c_str(), 0); }), "");
    EXPECT_EQ(point_text(slot_points(0)), point_text(expected));
}

TEST_F(LoaderTest, NothingAfterTheLastRecordIsRead) {
    // The file is a pipe that holds 2100 records and never ends, because
    // this process keeps it open for writing: a loader that read on after
    // the last record would wait for ever (and its alarm would end it).
    std::string fifo = dir.path() + "/endless";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR);  // opening for both ends does not wait
    ASSERT_GE(writer, 0);
    std::string records = numbered_records(MAX_POINTS);
    // A larger write would block here, since nobody reads the pipe until the child starts.
    ASSERT_LT(records.size(), 65536u);  // fits the pipe's buffer without a reader
    ASSERT_EQ(write(writer, records.data(), records.size()), ssize_t(records.size()));
    RunResult r = run_in_child([&] {
        // Only the child's copy is closed. The parent's descriptor stays open until the child is
        // done, so a read on the drained pipe blocks instead of reporting end of file.
        close(writer);
        load_figure(fifo.c_str(), 0);
        // The child fills its own copy of the table, which the parent cannot see, so the count
        // travels back through standard output.
        std::printf("points %d\n", figure_table.slots[0].point_count);
    });
    close(writer);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fifo + ": For mange punkter\npoints 2100\n");
}

TEST_F(LoaderTest, NoRoomBeyondTheThirdSlot) {
    // The file is never opened and nothing is allocated, so a missing file
    // and an exhausted heap change nothing.
    std::string missing = dir.path() + "/nowhere.txt";
    // From here no allocation may succeed. A loader that tried to reserve memory or open the file
    // before checking the slot would end this process with an error instead of printing the
    // refusal.
    figure_alloc_failures_after = 0;
    std::string out = capture_stdout([&] {
        // Slots run from 0 to 2, so 3 is the first number refused.
        load_figure(missing.c_str(), 3);
        load_figure("x", 4);
        load_figure("y", -1);  // a slot number that wrapped
        load_figure("z", INT16_MIN);
    });
    EXPECT_EQ(out, missing + ": Ikke plass til flere figurer\nx: Ikke plass til flere figurer\n"
                             "y: Ikke plass til flere figurer\nz: Ikke plass til flere figurer\n");
    EXPECT_EQ(figure_table.figure_count, 0);
    for (const FigureSlot& s : figure_table.slots) {
        EXPECT_EQ(s.points, nullptr);
        EXPECT_EQ(s.dirty, 0);
        EXPECT_EQ(s.active, 0);
    }
    EXPECT_EQ(figure_alloc_failures_after, 0);
}

TEST_F(LoaderTest, TwoFilesFillTheFirstTwoSlots) {
    std::string a = dir.write("a.txt", "1,2,3,4\n");
    std::string b = dir.write("b.txt", "5,6,7,8\n9,10,11,12\n");
    load_figure(a.c_str(), 0);
    load_figure(b.c_str(), 1);
    // Checked after both loads, so the second file must have left the points of slot 0 alone.
    EXPECT_EQ(figure_table.figure_count, 2);
    EXPECT_EQ(point_text(slot_points(0)), "(1,2,3,4)");
    EXPECT_EQ(point_text(slot_points(1)), "(5,6,7,8)(9,10,11,12)");
    for (int slot : {0, 1}) {
        EXPECT_EQ(figure_table.slots[slot].dirty, 1);
        EXPECT_EQ(figure_table.slots[slot].active, 1);
    }
    const FigureSlot& untouched = figure_table.slots[2];
    EXPECT_EQ(untouched.points, nullptr);
    EXPECT_EQ(untouched.point_count, 0);
    EXPECT_EQ(untouched.dirty, 0);
    EXPECT_EQ(untouched.active, 0);
}

// When file_exists is false, bytes is unused and the path names a file that was never written.
struct AllocationCase {
    const char* what;
    long allowed;        // allocations that succeed before one fails
    bool file_exists;
    std::string bytes;
    int status;
    const char* out;
};

// The first case expects the memory message for a missing file, so the reservation comes before
// the opening. In the last case two allocations may succeed and a third would fail; the format
// message shows that a file without records is refused before screen_x is requested.
TEST_F(LoaderTest, AllocationFailures) {
    // The loader allocates in this order: the 2100-record reservation, its
    // cut back to size, screen_x, screen_y. Once one allocation fails, every
    // later one fails too, as on an exhausted heap.
    const std::vector<AllocationCase> cases = {
        {"reservation, file missing", 0, false, "", 255, MEMORY_ERROR},
        {"reservation", 0, true, "1,2,3,4\n", 255, MEMORY_ERROR},
        {"cut back, and all after it", 1, true, "1,2,3,4\n", 255, MEMORY_ERROR},
        {"screen_x", 2, true, "1,2,3,4\n", 255, MEMORY_ERROR},
        {"screen_y", 3, true, "1,2,3,4\n", 255, MEMORY_ERROR},
        {"no screen arrays for a file without records", 2, true, "\n", 255, FORMAT_ERROR},
    };
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.file_exists ? dir.write("f.txt", c.bytes) : dir.path() + "/none.txt";
        RunResult r = run_in_child([&] {
            // Set inside the child, so the parent's heap counter is untouched and each case starts
            // with its own allowance.
            figure_alloc_failures_after = c.allowed;
            load_figure(path.c_str(), 0);
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
