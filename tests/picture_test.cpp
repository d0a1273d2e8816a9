// The 4:3 picture's rectangle in every output size a host may have, and
// the whole multiples of the sharp scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "host/picture.h"

namespace {

// What every picture rectangle must be in an output of w x h: inside it,
// centred (within half a pixel each way), 4:3 within a pixel, and as
// large as a 4:3 rectangle there can be (it reaches two opposite sides).
// Empty when it is all of these.
std::string rect_faults(int w, int h, PictureRect r) {
    std::ostringstream f;
    if (r.x < 0 || r.y < 0 || r.x + r.w > w || r.y + r.h > h) f << " outside";
    if (r.w < 1 || r.h < 1) f << " empty";
    if (std::abs((w - r.w) - 2 * r.x) > 1 || std::abs((h - r.h) - 2 * r.y) > 1) f << " not centred";
    // 4:3 within a pixel: across, or down, the other side's 4:3 length is less than a pixel away.
    bool across = std::fabs(r.w - r.h * 4.0 / 3.0) < 1.0;
    bool down = std::fabs(r.h - r.w * 3.0 / 4.0) < 1.0;
    if (!across && !down && !(r.w == 1 && r.h == 1)) f << " not 4:3";
    if (r.w != w && r.h != h) f << " smaller than the output allows";
    return f.str();
}

TEST(PictureRect, EveryOutputFrom1x1To4000x3000) {
    long faults = 0;
    std::string first;
    for (int w = 1; w <= 4000; ++w) {
        for (int h = 1; h <= 3000; ++h) {
            PictureRect r = picture_rect(w, h);
            std::string f = rect_faults(w, h, r);
            if (f.empty()) continue;
            if (faults++ == 0)
                first = std::to_string(w) + " x " + std::to_string(h) + " -> " + std::to_string(r.x) + "," +
                        std::to_string(r.y) + " " + std::to_string(r.w) + " x " + std::to_string(r.h) + ":" + f;
        }
    }
    EXPECT_EQ(faults, 0) << "first: " << first;
}

TEST(PictureRect, KnownSizes) {
    struct Case {
        int w, h;
        PictureRect want;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},       // the default window: exactly 4:3
        {1920, 1200, {160, 0, 1600, 1200}}, // a 16:10 screen: bars left and right
        {1200, 600, {200, 0, 800, 600}},
        {600, 800, {0, 175, 600, 450}},     // tall: bars above and below
        {640, 350, {87, 0, 466, 350}},
        {1, 1, {0, 0, 1, 1}},
        {0, 480, {0, 0, 0, 0}},             // no output: no picture
        {-5, 10, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PictureRect r = picture_rect(c.w, c.h);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.want.x, c.want.y, c.want.w, c.want.h}))
            << c.w << " x " << c.h;
    }
}

// A terminal's character cells are not square: the picture is 4:3 in real
// lengths, within one cell, for the cell shapes terminals have.
TEST(PictureRect, InUnitsOfTerminalCells) {
    const int shapes[][2] = {{1, 2}, {8, 16}, {9, 18}, {10, 22}, {7, 15}, {1, 1}, {2, 1}};
    long faults = 0;
    std::string first;
    for (const auto& s : shapes) {
        const int uw = s[0], uh = s[1];
        for (int cols = 1; cols <= 400; ++cols) {
            for (int rows = 1; rows <= 200; ++rows) {
                PictureRect r = picture_rect_in_units(cols, rows, uw, uh);
                std::ostringstream f;
                if (r.x < 0 || r.y < 0 || r.x + r.w > cols || r.y + r.h > rows || r.w < 1 || r.h < 1) f << " outside";
                if (std::abs((cols - r.w) - 2 * r.x) > 1 || std::abs((rows - r.h) - 2 * r.y) > 1) f << " not centred";
                double real_w = double(r.w) * uw, real_h = double(r.h) * uh;
                bool across = std::fabs(real_w - real_h * 4 / 3) <= uw;
                bool down = std::fabs(real_h - real_w * 3 / 4) <= uh;
                bool tiny = r.w == 1 || r.h == 1;  // one cell cannot be 4:3 to within a cell
                if (!across && !down && !tiny) f << " not 4:3";
                if (r.w != cols && r.h != rows) f << " smaller than the output allows";
                if (f.str().empty()) continue;
                if (faults++ == 0)
                    first = std::to_string(cols) + " x " + std::to_string(rows) + " cells of " + std::to_string(uw) +
                            " x " + std::to_string(uh) + " -> " + std::to_string(r.w) + " x " + std::to_string(r.h) +
                            ":" + f.str();
            }
        }
    }
    EXPECT_EQ(faults, 0) << "first: " << first;

    PictureRect classic = picture_rect_in_units(80, 24, 1, 2);  // 80 x 24 cells of 8 x 16 pixels
    EXPECT_EQ((std::vector<int>{classic.x, classic.y, classic.w, classic.h}), (std::vector<int>{8, 0, 64, 24}));
    EXPECT_EQ(picture_rect_in_units(80, 24, 0, 2).w, 0);  // no cell shape: no picture
}

// The smooth step after the whole multiples changes the size by at most
// the square root of 2 each way when the budget allows the nearest
// multiples, and the blown-up page never exceeds the budget.
TEST(SharpMultiples, EveryPictureOfEveryOutputWithinItsBudget) {
    const double ROOT_2 = std::sqrt(2.0) + 1e-9;
    long faults = 0;
    std::string first;
    for (int w = 1; w <= 4000; ++w) {
        for (int h = 1; h <= 3000; h += (w % 7 == 0 ? 1 : 13)) {  // every height for every 7th width
            PictureRect r = picture_rect(w, h);
            SharpMultiples m = sharp_multiples(r.w, r.h);
            std::ostringstream f;
            int64_t pixels = int64_t(PAGE_WIDTH) * m.kx * PAGE_HEIGHT * m.ky;
            if (m.kx < 1 || m.ky < 1) f << " below 1";
            if (pixels > MAX_SHARP_PIXELS && (m.kx > 1 || m.ky > 1)) f << " over the budget";
            SharpMultiples nearest = sharp_multiples(r.w, r.h, int64_t(1) << 60);
            int64_t nearest_pixels = int64_t(PAGE_WIDTH) * nearest.kx * PAGE_HEIGHT * nearest.ky;
            if (nearest_pixels <= MAX_SHARP_PIXELS) {
                double sx = double(r.w) / (PAGE_WIDTH * m.kx), sy = double(r.h) / (PAGE_HEIGHT * m.ky);
                if (m.kx != nearest.kx || m.ky != nearest.ky) f << " not the nearest within the budget";
                if (sx > ROOT_2 || sy > ROOT_2) f << " enlarges by more than the root of 2";
                if ((m.kx > 1 && sx < 1 / ROOT_2) || (m.ky > 1 && sy < 1 / ROOT_2)) f << " shrinks by more";
            }
            if (f.str().empty()) continue;
            if (faults++ == 0)
                first = std::to_string(r.w) + " x " + std::to_string(r.h) + " -> " + std::to_string(m.kx) + " x " +
                        std::to_string(m.ky) + ":" + f.str();
        }
    }
    EXPECT_EQ(faults, 0) << "first: " << first;
}

TEST(SharpMultiples, KnownPictures) {
    struct Case {
        int w, h, kx, ky;
    } cases[] = {
        {640, 480, 1, 1},    // the page's own width
        {960, 720, 2, 2},    // 1.5 across is nearer 2 than 1 as a ratio
        {1280, 960, 2, 3},
        {1600, 1200, 3, 3},  // 2.5 across: 3 is nearer as a ratio
        {1920, 1440, 3, 3},  // 3 x 4 (2.7 million pixels) is over the budget; 3 x 3 blurs least
        {100, 75, 1, 1},     // smaller than the page: shrink only
        {4000, 3000, 3, 3},
    };
    for (const Case& c : cases) {
        SharpMultiples m = sharp_multiples(c.w, c.h);
        EXPECT_EQ((std::vector<int>{m.kx, m.ky}), (std::vector<int>{c.kx, c.ky})) << c.w << " x " << c.h;
    }
    SharpMultiples tiny_budget = sharp_multiples(1920, 1440, 1000);
    EXPECT_EQ((std::vector<int>{tiny_budget.kx, tiny_budget.ky}), (std::vector<int>{1, 1}));
}

TEST(SharpMultiples, NearestMultipleIsNearestAsARatio) {
    struct Case {
        int picture, page, want;
    } cases[] = {
        {350, 350, 1}, {494, 350, 1}, {496, 350, 2},  // the root of 2 times 350 is 494.97
        {700, 350, 2}, {857, 350, 2}, {858, 350, 3},  // the root of 6 times 350 is 857.3
        {100, 350, 1}, {0, 350, 1},  {350, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_multiple(c.picture, c.page), c.want) << c.picture << " / " << c.page;
}

}  // namespace
