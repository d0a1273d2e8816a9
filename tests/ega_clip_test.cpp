// Line clipping: the worked examples and edge cases with the endpoint
// fields after acceptance, lines beyond the reach of 16-bit differences,
// and a property test over a million lines spread over the whole 16-bit
// range: the clipper ends, accepted endpoints lie in the window, nothing
// is written outside the draw page, and within -16384..16383 the results
// are those of the clipper's 16-bit arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ega/ega.h"
#include "ega/ega_clip.h"
#include "pc/ega_adapter.h"
#include "support/ega_trace.h"
#include "support/test_random.h"

namespace {

struct Window {
    int xmin, ymin, xmax, ymax;
};
constexpr Window SCREEN = {0, 0, 639, 349};

struct Line {
    int x1, y1, x2, y2;
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << '(' << l.x1 << ", " << l.y1 << ")-(" << l.x2 << ", " << l.y2 << ')';
}

void set_fields(const Line& l) {
    ega_state.line_x1 = int16_t(l.x1);
    ega_state.line_y1 = int16_t(l.y1);
    ega_state.line_x2 = int16_t(l.x2);
    ega_state.line_y2 = int16_t(l.y2);
}

Line fields() { return {ega_state.line_x1, ega_state.line_y1, ega_state.line_x2, ega_state.line_y2}; }

bool operator==(const Line& a, const Line& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

struct ClipCase {
    const char* what;
    Window window;
    Line given;
    bool accepted;
    Line result;  // the endpoint fields after acceptance
    int cuts;
};

const ClipCase CLIP_CASES[] = {
    {"one cut at the left edge", SCREEN, {-100, 100, 100, 100}, true, {0, 100, 100, 100}, 1},
    {"3.5 truncated to 3", SCREEN, {-10, 0, 10, 7}, true, {0, 3, 10, 7}, 1},
    {"-3.5 truncated to -3", SCREEN, {-10, 7, 10, 0}, true, {0, 4, 10, 0}, 1},
    {"inside endpoint 1: exchanged, then cut", SCREEN, {100, 100, 700, 100}, true, {639, 100, 100, 100}, 1},
    {"top edge before left edge", SCREEN, {-50, -50, 50, 50}, true, {0, 0, 50, 50}, 1},
    {"top edge, then left edge", SCREEN, {-100, -10, 100, 90}, true, {0, 40, 100, 90}, 2},
    {"bottom, exchange, top", SCREEN, {700, 400, -100, -60}, true, {4, 0, 612, 349}, 2},
    {"single pixel on the right edge", SCREEN, {639, 100, 700, 100}, true, {639, 100, 639, 100}, 1},
    {"both above: rejected at once", SCREEN, {10, -5, 20, -1}, false, {}, 0},
    {"left cut lands above: rejected", SCREEN, {-20, 10, 10, -20}, false, {}, 1},
    {"inside, edges included", SCREEN, {0, 0, 0, 349}, true, {0, 0, 0, 349}, 0},
    {"screen diagonal unchanged", SCREEN, {0, 0, 639, 349}, true, {0, 0, 639, 349}, 0},
    {"single point inside", SCREEN, {320, 175, 320, 175}, true, {320, 175, 320, 175}, 0},
    {"single point outside", SCREEN, {-1, 175, -1, 175}, false, {}, 0},
    {"single point below", SCREEN, {320, 350, 320, 350}, false, {}, 0},
    {"outside along the left edge", SCREEN, {-5, 100, -5, 200}, false, {}, 0},
    {"vertical through the screen", SCREEN, {0, -10, 0, 400}, true, {0, 349, 0, 0}, 2},
    {"corner pixel", SCREEN, {639, 349, 640, 350}, true, {639, 349, 639, 349}, 1},
    {"through both corners", SCREEN, {-1, -1, 640, 350}, true, {639, 349, 0, 0}, 2},
    // Beyond -16384..16383: 16-bit differences would wrap.
    {"full 16-bit diagonal", SCREEN, {-32768, -32768, 32767, 32767}, true, {349, 349, 0, 0}, 2},
    {"long shallow line", SCREEN, {-20000, 100, 20000, 200}, true, {639, 152, 0, 150}, 2},
    {"long steep line", SCREEN, {-30000, -20000, 30000, 20000}, true, {524, 349, 0, 0}, 2},
    {"full range along a row", SCREEN, {-32768, 5, 32767, 5}, true, {639, 5, 0, 5}, 2},
    // A one-row window at the bottom: the first product is 65535 * 33117,
    // past 2^31.
    {"product past 2^31", {0, 349, 639, 349}, {-32768, -32768, 32767, 32767}, true, {349, 349, 349, 349}, 2},
    {"four cuts in a smaller window", {100, 50, 199, 149}, {0, 0, 300, 200}, true, {199, 133, 100, 66}, 4},
};

// ega_clip on the fields: accepted or rejected, the fields after
// acceptance and the number of cuts.
TEST(EgaClip, WorkedExamplesAndEdgeCases) {
    for (const ClipCase& c : CLIP_CASES) {
        SCOPED_TRACE(testing::Message() << c.what << ": " << c.given);
        ega_test_power_on(15);
        ega_set_window(int16_t(c.window.xmin), int16_t(c.window.ymin), int16_t(c.window.xmax),
                       int16_t(c.window.ymax));
        set_fields(c.given);
        EgaClipResult r = ega_clip();
        EXPECT_EQ(r, c.accepted ? EGA_CLIP_ACCEPT : EGA_CLIP_REJECT);
        if (c.accepted) {
            EXPECT_EQ(fields(), c.result) << "fields " << fields();
        }
        EXPECT_EQ(ega_clip_cuts, c.cuts);
    }
}

// ega_clip_line draws exactly what ega_line draws between the clipped
// endpoints, and touches nothing at all for a rejected line.
TEST(EgaClip, ClipLineDrawsTheClippedLineOrNothing) {
    for (const ClipCase& c : CLIP_CASES) {
        if (c.window.xmin != 0 || c.window.ymin != 0) continue;  // given relative to the origin below
        SCOPED_TRACE(testing::Message() << c.what << ": " << c.given);
        ega_test_power_on(6);
        ega_set_window(int16_t(c.window.xmin), int16_t(c.window.ymin), int16_t(c.window.xmax),
                       int16_t(c.window.ymax));
        ega_test_trace_start();
        ega_clip_line(int16_t(c.given.x1), int16_t(c.given.y1), int16_t(c.given.x2), int16_t(c.given.y2));
        ega_test_trace_stop();
        if (!c.accepted) {
            EXPECT_TRUE(ega_test_trace.empty());
            EXPECT_TRUE(page_pixels_of_colour(6).empty());
            continue;
        }
        std::vector<PageWrite> clipped = traced_page_writes();
        std::vector<Pixel> lit = page_pixels_of_colour(6);
        EXPECT_EQ(fields(), c.result);

        ega_test_power_on(6);
        ega_test_trace_start();
        ega_draw_line(int16_t(c.result.x1), int16_t(c.result.y1), int16_t(c.result.x2), int16_t(c.result.y2));
        ega_test_trace_stop();
        EXPECT_EQ(clipped, traced_page_writes());
        EXPECT_EQ(lit, page_pixels_of_colour(6));
    }
}

// Coordinates given to ega_clip_line are relative to the window's origin.
TEST(EgaClip, ClipLineMovesByTheWindowOrigin) {
    ega_test_power_on(3);
    ega_set_window(100, 50, 199, 149);
    ega_clip_line(-10, 0, 10, 0);  // (90, 50)-(110, 50)
    EXPECT_EQ(fields(), (Line{100, 50, 110, 50}));
    std::vector<Pixel> want;
    for (int x = 100; x <= 110; ++x) want.push_back({x, 50});
    EXPECT_EQ(page_pixels_of_colour(3), want);

    ega_clip_line(99, 99, 99, 120);  // (199, 149)-(199, 170): the window's corner
    EXPECT_EQ(fields(), (Line{199, 149, 199, 149}));
    EXPECT_EQ(pc_ega_page_pixel(0, 199, 149), 3);
}

// An inverted window (xmin > xmax) contains no point: every line is
// rejected, after a bounded number of cuts.
TEST(EgaClip, InvertedWindowRejectsEveryLineAndEnds) {
    ega_test_power_on(15);
    ega_set_window(300, 200, 100, 50);
    TestRandom random{99};
    for (int i = 0; i < 20000; ++i) {
        uint64_t s = random.next();
        Line l = {int16_t(s >> 16), int16_t(s >> 32), int16_t(s >> 48) % 700, int16_t(s) % 400};
        set_fields(l);
        ASSERT_EQ(ega_clip(), EGA_CLIP_REJECT) << l;
        ASSERT_LE(ega_clip_cuts, EGA_CLIP_MAX_CUTS) << l;
    }
}

// The clipper as its 16-bit arithmetic gives it: 16-bit differences, the
// exact 32-bit product, a signed division truncating toward zero with a
// 16-bit quotient, 16-bit sums. Only used where every difference fits.
struct Reference {
    bool accepted;
    Line result;
    int cuts;
};

int outcode16(int16_t x, int16_t y, const Window& w) {
    int c = y > w.ymax ? 1 : y < w.ymin ? 2 : 0;
    return c | (x > w.xmax ? 4 : x < w.xmin ? 8 : 0);
}

Reference reference_clip(const Line& l, const Window& w) {
    int16_t x1 = int16_t(l.x1), y1 = int16_t(l.y1), x2 = int16_t(l.x2), y2 = int16_t(l.y2);
    for (int cuts = 0; cuts <= 4; ++cuts) {
        int c1 = outcode16(x1, y1, w), c2 = outcode16(x2, y2, w);
        if (c1 & c2) return {false, {x1, y1, x2, y2}, cuts};
        if ((c1 | c2) == 0) return {true, {x1, y1, x2, y2}, cuts};
        if (c1 == 0) std::swap(x1, x2), std::swap(y1, y2), std::swap(c1, c2);
        if (c1 & 3) {
            int16_t e = int16_t((c1 & 1) ? w.ymax : w.ymin);
            int32_t product = int32_t(int16_t(x2 - x1)) * int32_t(int16_t(e - y1));
            int16_t q = int16_t(product / int16_t(y2 - y1));
            x1 = int16_t(x1 + q);
            y1 = e;
        } else {
            int16_t e = int16_t((c1 & 4) ? w.xmax : w.xmin);
            int32_t product = int32_t(int16_t(y2 - y1)) * int32_t(int16_t(e - x1));
            int16_t q = int16_t(product / int16_t(x2 - x1));
            y1 = int16_t(y1 + q);
            x1 = e;
        }
    }
    ADD_FAILURE() << "reference clipper did not end within four cuts: " << l;
    return {false, l, 5};
}

// One coordinate along an axis whose window range is lo..hi: anywhere in
// 16 bits, but most often at or beside the window's edges, at the ends of
// the 16-bit range, or at the edge of -16384..16383.
int16_t coordinate(TestRandom& r, int lo, int hi) {
    int k = r.below(100);
    if (k < 25) return int16_t(r.next());
    if (k < 50) return int16_t((r.below(2) ? lo : hi) + r.below(9) - 4);
    if (k < 60) return int16_t(r.below(2) ? -32768 + r.below(4) : 32767 - r.below(4));
    if (k < 70) return int16_t((r.below(2) ? -16384 : 16383) + r.below(5) - 2);
    if (k < 85) return int16_t(lo - 1000 + r.below(hi - lo + 2001));
    return int16_t(lo + r.below(hi - lo + 1));
}

bool within_limit(const Line& l) {
    for (int v : {l.x1, l.y1, l.x2, l.y2})
        if (v < -16384 || v > 16383) return false;
    return true;
}

// The display memory outside page 1's 28000 bytes, which starts all zero.
bool outside_page_untouched() {
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) {
        if (o >= 0x8000 && o < 0x8000u + EGA_PAGE_BYTES) continue;
        if (pc_ega.planes[o] != 0) return false;
    }
    return true;
}

TEST(EgaClip, MillionLinesOverTheWhole16BitRange) {
    constexpr int LINES = 1 << 20;
    constexpr int CHECK_EVERY = 2048;
    ega_test_power_on(15);  // colour 15: every write sets bits of the zero bytes around the page
    ega_state.draw_segment = ega_state.page_segment[1];
    TestRandom r{0x5EEDC11Bull};
    Window w = SCREEN;
    long accepted = 0, compared = 0, long_lines = 0;
    std::vector<Line> since_check;
    for (int i = 0; i < LINES; ++i) {
        if (i % 8192 == 0) {  // mostly the program's window, sometimes another inside the screen
            w = SCREEN;
            if (i / 8192 % 4 == 3) {
                w.xmin = r.below(640);
                w.xmax = w.xmin + r.below(640 - w.xmin);
                w.ymin = r.below(350);
                w.ymax = w.ymin + r.below(350 - w.ymin);
            }
            ega_set_window(int16_t(w.xmin), int16_t(w.ymin), int16_t(w.xmax), int16_t(w.ymax));
        }
        Line l = {coordinate(r, w.xmin, w.xmax), coordinate(r, w.ymin, w.ymax), coordinate(r, w.xmin, w.xmax),
                  coordinate(r, w.ymin, w.ymax)};
        set_fields(l);
        EgaClipResult result = ega_clip();
        Line f = fields();
        ASSERT_LE(ega_clip_cuts, 4) << l;

        if (within_limit(l)) {
            ++compared;
            Reference ref = reference_clip(l, w);
            ASSERT_EQ(result == EGA_CLIP_ACCEPT, ref.accepted) << l;
            ASSERT_EQ(f, ref.result) << l << " gave " << f << ", 16-bit arithmetic " << ref.result;
            ASSERT_EQ(ega_clip_cuts, ref.cuts) << l;
        } else {
            ++long_lines;
        }
        if (result != EGA_CLIP_ACCEPT) continue;
        ++accepted;

        // Both endpoints in the window, on the given segment: within its
        // bounding box and less than one pixel per cut off the line
        // (|cross product| < cuts * max(|dx|, |dy|)).
        int64_t dx = l.x2 - l.x1, dy = l.y2 - l.y1, major = std::max(std::abs(dx), std::abs(dy));
        for (auto [px, py] : {std::pair{f.x1, f.y1}, std::pair{f.x2, f.y2}}) {
            ASSERT_TRUE(px >= w.xmin && px <= w.xmax && py >= w.ymin && py <= w.ymax)
                << l << " accepted as " << f;
            ASSERT_TRUE(px >= std::min(l.x1, l.x2) && px <= std::max(l.x1, l.x2) && py >= std::min(l.y1, l.y2) &&
                        py <= std::max(l.y1, l.y2))
                << l << " accepted as " << f << ", outside the segment's box";
            int64_t cross = (px - l.x1) * dy - (py - l.y1) * dx;
            ASSERT_LE(std::abs(cross), int64_t(ega_clip_cuts) * major) << l << " accepted as " << f;
        }
        ega_line();
        since_check.push_back(l);
        if (since_check.size() == CHECK_EVERY || i == LINES - 1) {
            ASSERT_TRUE(outside_page_untouched()) << "one of the " << since_check.size()
                                                  << " lines drawn since the last check wrote outside the page,"
                                                  << " the last being " << since_check.back();
            since_check.clear();
        }
    }
    EXPECT_GT(compared, 200000);   // the comparison with 16-bit arithmetic is real
    EXPECT_GT(long_lines, 200000); // and so are the lines beyond its reach
    EXPECT_GT(accepted, 200000);
}

}  // namespace
