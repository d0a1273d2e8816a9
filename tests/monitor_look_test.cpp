// The monitor look (host/monitor_look.h) on a small fixture: four page
// rows shown three image rows each. Each page row keeps its hue in every
// image row, the rows at the gaps between page rows are darker than the
// row in the middle, a lit pixel glows into its neighbours across and no
// further, bars outside the picture are left alone, bands give what the
// whole does, and below two rows a page row the picture stays plain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/monitor_look.h"

namespace {

constexpr int STRIDE = 10;  // the image: 10 x 14, the picture 6 x 12 at (2, 1)
constexpr PictureRect RECT{2, 1, 6, 12};
constexpr int PAGE_ROWS = 4;
const uint32_t ROW_COLOURS[PAGE_ROWS] = {0xAA0000, 0x55FFFF, 0x000000, 0xFFFFFF};
constexpr uint32_t BAR = 0x123456;  // marks the pixels outside the picture

std::vector<uint32_t> fixture() {
    std::vector<uint32_t> image(size_t(STRIDE) * 14, BAR);
    for (int y = 0; y < RECT.h; ++y)
        for (int x = 0; x < RECT.w; ++x) image[size_t(RECT.y + y) * STRIDE + size_t(RECT.x + x)] = ROW_COLOURS[y / 3];
    return image;
}

// The picture's first pixel in the image.
uint32_t* origin(std::vector<uint32_t>& image) { return image.data() + size_t(RECT.y) * STRIDE + size_t(RECT.x); }

uint32_t at(const std::vector<uint32_t>& image, int x, int y) {
    return image[size_t(RECT.y + y) * STRIDE + size_t(RECT.x + x)];
}

int channel(uint32_t p, int k) { return int(p >> (16 - 8 * k)) & 0xFF; }
int brightness(uint32_t p) { return channel(p, 0) + channel(p, 1) + channel(p, 2); }

// p is the colour c scaled by one factor, within rounding.
bool same_hue(uint32_t p, uint32_t c) {
    const int top = brightness(c);
    if (top == 0) return p == 0;
    for (int k = 0; k < 3; ++k) {
        const double want = double(channel(c, k)) * brightness(p) / top;
        if (channel(p, k) < want - 1.5 || channel(p, k) > want + 1.5) return false;
    }
    return true;
}

TEST(MonitorLook, PageRowsKeepTheirHuesAndTheGapsBetweenThemAreDarker) {
    MonitorLook look;
    look.configure(RECT.w, RECT.h, PAGE_ROWS);
    ASSERT_TRUE(look.active());
    std::vector<uint32_t> image = fixture();
    look.apply(origin(image), STRIDE, 0, RECT.h);
    for (int row = 0; row < PAGE_ROWS; ++row) {
        SCOPED_TRACE("page row " + std::to_string(row));
        for (int y = 3 * row; y < 3 * row + 3; ++y)
            for (int x = 0; x < RECT.w; ++x) EXPECT_TRUE(same_hue(at(image, x, y), ROW_COLOURS[row])) << x << "," << y;
        if (ROW_COLOURS[row] == 0) continue;
        const int top = brightness(at(image, 2, 3 * row)), middle = brightness(at(image, 2, 3 * row + 1)),
                  bottom = brightness(at(image, 2, 3 * row + 2));
        EXPECT_EQ(at(image, 2, 3 * row + 1), ROW_COLOURS[row]);  // the beam's middle: the colour itself
        EXPECT_LT(top, middle * 3 / 4);
        EXPECT_LT(bottom, middle * 3 / 4);
        EXPECT_GT(top, 0);  // dimmed, not black: the light of the beam's edge
    }
    // Outside the picture nothing changes.
    for (size_t i = 0; i < image.size(); ++i) {
        const int x = int(i % STRIDE) - RECT.x, y = int(i / STRIDE) - RECT.y;
        if (x < 0 || y < 0 || x >= RECT.w || y >= RECT.h) {
            EXPECT_EQ(image[i], BAR) << i;
        }
    }
}

TEST(MonitorLook, ALitPixelGlowsIntoItsNeighboursAcrossOnly) {
    MonitorLook look;
    look.configure(RECT.w, RECT.h, PAGE_ROWS);
    std::vector<uint32_t> image(size_t(STRIDE) * 14, 0);
    image[size_t(RECT.y + 4) * STRIDE + size_t(RECT.x + 3)] = 0x00AA00;  // middle row of page row 1
    look.apply(origin(image), STRIDE, 0, RECT.h);
    const int lit = brightness(at(image, 3, 4));
    EXPECT_GT(lit, 0);
    for (int x : {2, 4}) {
        EXPECT_GT(brightness(at(image, x, 4)), 0) << x;
        EXPECT_LT(brightness(at(image, x, 4)), lit / 2) << x;
        EXPECT_TRUE(same_hue(at(image, x, 4), 0x00AA00)) << x;
    }
    for (int x : {0, 1, 5}) EXPECT_EQ(at(image, x, 4), 0u) << x;
    for (int y : {3, 5}) EXPECT_EQ(at(image, 3, y), 0u) << y;
}

// Every row of any width (the vector path four pixels at a time, the rest
// one by one) is the look's formula, pixel by pixel: per channel
// (c * own + (left + right) * side) >> 8, black beyond the row's ends.
TEST(MonitorLook, AnyRowIsTheFormulaPixelByPixel) {
    for (int width : {1, 3, 4, 5, 8, 11, 37}) {
        SCOPED_TRACE(width);
        const int height = 8;  // four page rows of two image rows
        MonitorLook look;
        look.configure(width, height, 4);
        std::vector<uint32_t> image(size_t(width) * height);
        uint32_t seed = 12345u + uint32_t(width);
        for (uint32_t& p : image) {
            seed = seed * 1103515245u + 12345u;
            p = seed >> 8;  // any 24-bit colour
        }
        const std::vector<uint32_t> before = image;
        look.apply(image.data(), width, 0, height);
        for (int y = 0; y < height; ++y) {
            // The row's gain, from the middle of the page row's first image row (f = 0.25).
            const double f = ((y % 2) + 0.5) / 2;
            const unsigned gain = unsigned(std::lround((0.35 + 0.65 * 0.5 * (1 - std::cos(2 * 3.14159265358979 * f))) * 256));
            const unsigned side = (40 * gain) >> 8, own = gain - 2 * side;
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                const uint32_t l = x > 0 ? before[i - 1] : 0, r = x + 1 < width ? before[i + 1] : 0;
                uint32_t want = 0;
                for (int shift : {0, 8, 16}) {
                    const unsigned c = (before[i] >> shift) & 0xFF;
                    const unsigned around = ((l >> shift) & 0xFF) + ((r >> shift) & 0xFF);
                    want |= ((c * own + around * side) >> 8) << shift;
                }
                ASSERT_EQ(image[i], want) << x << "," << y;
            }
        }
    }
}

TEST(MonitorLook, BandsGiveWhatTheWholePictureGives) {
    MonitorLook look;
    look.configure(RECT.w, RECT.h, PAGE_ROWS);
    std::vector<uint32_t> whole = fixture(), bands = fixture();
    look.apply(origin(whole), STRIDE, 0, RECT.h);
    look.apply(origin(bands), STRIDE, 0, 5);
    look.apply(origin(bands) + 5 * STRIDE, STRIDE, 5, 99);  // clamped to the picture
    EXPECT_EQ(bands, whole);
}

TEST(MonitorLook, BelowTwoRowsAPageRowThePictureStaysPlain) {
    struct Case {
        int page_rows;
        bool active;
    } cases[] = {{4, true}, {6, true}, {7, false}, {12, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_rows);
        MonitorLook look;
        look.configure(RECT.w, RECT.h, c.page_rows);
        EXPECT_EQ(look.active(), c.active);
        if (c.active) continue;
        std::vector<uint32_t> image = fixture();
        look.apply(origin(image), STRIDE, 0, RECT.h);
        EXPECT_EQ(image, fixture());
    }
    MonitorLook page;
    page.configure(933, 699);  // 699 rows for 350 page rows
    EXPECT_FALSE(page.active());
    page.configure(934, 700);
    EXPECT_TRUE(page.active());
}

}  // namespace
