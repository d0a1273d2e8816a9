// The band of rows that changed between two frames, and taking it over.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/changed_rows.h"

namespace {

constexpr int W = 640;
constexpr int H = 350;

template <class Pixel>
void changed_band_cases() {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> touched;  // (row, column) set to a new value
        RowBand want;
    } cases[] = {
        {"nothing", {}, {H, H}},
        {"the first row", {{0, 0}}, {0, 1}},
        {"the last pixel", {{H - 1, W - 1}}, {H - 1, H}},
        {"one row in the middle", {{175, 320}}, {175, 176}},
        {"two rows apart: all between", {{10, 5}, {300, 600}}, {10, 301}},
        {"the first and the last row", {{0, W - 1}, {H - 1, 0}}, {0, H}},
    };
    for (const Case& c : cases) {
        std::vector<Pixel> before(size_t(W) * H, Pixel(3)), now = before;
        for (auto [row, col] : c.touched) now[size_t(row) * W + size_t(col)] = Pixel(9);
        RowBand band = changed_rows(now.data(), before.data(), W, H);
        EXPECT_EQ(band.first, c.want.first) << c.what;
        EXPECT_EQ(band.end, c.want.end) << c.what;
        EXPECT_EQ(band.empty(), c.touched.empty()) << c.what;

        take_rows(now.data(), before.data(), W, band);
        EXPECT_EQ(before, now) << c.what << ": taking the band makes the frames equal";
        EXPECT_TRUE(changed_rows(now.data(), before.data(), W, H).empty()) << c.what;
    }
}

TEST(ChangedRows, ColourIndices) { changed_band_cases<uint8_t>(); }
TEST(ChangedRows, RgbPixels) { changed_band_cases<uint32_t>(); }

// Only the band is copied: rows outside it are left as they were.
TEST(ChangedRows, TakeRowsCopiesTheBandOnly) {
    std::vector<uint8_t> now(size_t(W) * H, 7), before(size_t(W) * H, 1);
    take_rows(now.data(), before.data(), W, RowBand{100, 102});
    for (int row = 0; row < H; ++row)
        EXPECT_EQ(before[size_t(row) * W + 17], row >= 100 && row < 102 ? 7 : 1) << "row " << row;
    take_rows(now.data(), before.data(), W, RowBand{H, H});  // empty: nothing
    EXPECT_EQ(before[0], 1);
}

TEST(ChangedRows, EmptyPicture) {
    uint8_t a = 0, b = 1;
    EXPECT_TRUE(changed_rows(&a, &b, 1, 0).empty());
    EXPECT_TRUE(changed_rows(&a, &b, 0, 1).empty());  // rows of no pixels never differ
}

}  // namespace
