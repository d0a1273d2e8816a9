// Tests of the usage text: its bytes, and the columns of the axis drawing
// counted in characters (UTF-8 "å" and "ø" are one column each).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/kvirl_main.h"
#include "support/test_support.h"

namespace {

std::string usage_text() { return capture_stdout(print_usage); }

// The text's lines without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the text must end with a line end";
    return lines;
}

// One string per character (a UTF-8 sequence), so index k is column k + 1.
std::vector<std::string> columns_of(const std::string& line) {
    std::vector<std::string> columns;
    for (unsigned char byte : line) {
        if ((byte & 0xC0) == 0x80 && !columns.empty()) {
            columns.back().push_back(char(byte));
        } else {
            columns.emplace_back(1, char(byte));
        }
    }
    return columns;
}

// The text of columns from..to (1-based, inclusive).
std::string column_range(const std::vector<std::string>& columns, size_t from, size_t to) {
    std::string text;
    for (size_t c = from; c <= to && c <= columns.size(); ++c) text += columns[c - 1];
    return text;
}

// The expected text, byte for byte, shared with the end-to-end tests.
std::string expected_usage() { return read_file_bytes(KVIRL_FIXTURES "/usage/usage.txt"); }

TEST(UsageTest, TextByteForByte) {
    const std::string expected = expected_usage();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(usage_text(), expected);
}

TEST(UsageTest, TextIsUtf8WithLineFeeds) {
    const std::string text = usage_text();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("p\xC3\xA5 skjermen"), std::string::npos);  // å as C3 A5
    EXPECT_NE(text.find("f\xC3\xB8lgende"), std::string::npos);     // ø as C3 B8
}

TEST(UsageTest, DrawingStandsAtItsColumns) {
    const std::vector<std::string> lines = lines_of(usage_text());
    // Line numbers of the drawing in the text: the writes 8..17 begin after
    // the 12 lines (blank ones included) of writes 1..7.
    ASSERT_GE(lines.size(), 24u);
    const size_t first = 12;
    auto line = [&](int write_number) { return columns_of(lines[first + size_t(write_number - 8)]); };

    // Writes 8..12: fixed text, then the y axis.
    EXPECT_EQ(column_range(line(8), 1, 55), std::string(55, ' '));
    EXPECT_EQ(column_range(line(8), 56, 99), "y |");
    const char* const note_lines[] = {"Merk: Det er ikke figuren som forflytter", "seg i koordinatsystemet, men heller",
                                      "hele koordinatsystemet som roterer.", ""};
    for (int w = 9; w <= 12; ++w) {
        const std::string text = note_lines[w - 9];
        std::vector<std::string> cols = line(w);
        ASSERT_EQ(cols.size(), 58u) << "write " << w;
        EXPECT_EQ(column_range(cols, 1, text.size()), text);
        EXPECT_EQ(column_range(cols, text.size() + 1, 57), std::string(57 - text.size(), ' '));
        EXPECT_EQ(cols[57], "|");
    }

    // Writes 13..17: the authorship note, at least one space, then the axes.
    struct Drawing {
        int write_number;
        size_t column;          // where the drawing's first character stands
        const char* drawing;    // from that column to the end of the line
    };
    const Drawing drawings[] = {
        {13, 58, "|____________"},
        {14, 57, "/            x"},
        {15, 55, "/"},
        {16, 53, "/"},
        {17, 49, "z /"},
    };
    for (const Drawing& d : drawings) {
        SCOPED_TRACE(d.write_number);
        std::vector<std::string> cols = line(d.write_number);
        EXPECT_EQ(column_range(cols, d.column, 999), d.drawing);
        std::string note = column_range(cols, 1, d.column - 1);
        ASSERT_FALSE(note.empty());
        EXPECT_NE(note.front(), ' ') << "the note starts in column 1";
        EXPECT_EQ(note.back(), ' ') << "a space between note and drawing";
    }
    EXPECT_EQ(column_range(line(14), 70, 70), "x");

    // Write 17 ends with two line ends, then the syntax line and one more.
    EXPECT_EQ(lines[first + 10], "");
    EXPECT_EQ(lines[first + 11], "Syntaks: KVIRL <filnavn1> [<filnavn2>...]");
    EXPECT_EQ(lines[first + 12], "");
    EXPECT_EQ(lines.size(), first + 13);
}

}  // namespace
