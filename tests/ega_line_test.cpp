// Line drawing: the pixels of each case and the display-memory writes the
// adapter receives for them, the register traffic of the slanted cases,
// and agreement with a plain per-pixel Bresenham line over many lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "ega/ega.h"
#include "pc/ega_adapter.h"
#include "support/ega_trace.h"
#include "support/test_random.h"

namespace {

constexpr uint8_t COLOUR = 10;

struct Drawn {
    std::vector<PageWrite> writes;     // from the trace, in order
    std::vector<Pixel> order;          // the pixels of the writes, in order
    std::vector<Pixel> lit;            // pixels of the line's colour on the page afterwards
    std::vector<PcTraceEvent> events;  // the whole trace
};

// Draws one line on a cleared page 1 with a spoilt Bit Mask and index.
Drawn draw(int x1, int y1, int x2, int y2) {
    ega_test_power_on(COLOUR);
    ega_state.draw_segment = ega_state.page_segment[1];
    ega_test_spoil_bit_mask();
    ega_test_trace_start();
    ega_draw_line(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
    ega_test_trace_stop();
    Drawn d;
    d.writes = traced_page_writes();
    d.order = pixels_of(d.writes);
    d.lit = page_pixels_of_colour(COLOUR);
    d.events = ega_test_trace;
    return d;
}

std::vector<Pixel> sorted(std::vector<Pixel> v) {
    std::sort(v.begin(), v.end(), [](Pixel a, Pixel b) { return std::pair(a.y, a.x) < std::pair(b.y, b.x); });
    return v;
}

std::vector<Pixel> run(int x1, int x2, int y) {
    std::vector<Pixel> v;
    for (int x = x1; x <= x2; ++x) v.push_back({x, y});
    return v;
}

std::vector<Pixel> cat(std::vector<std::vector<Pixel>> parts) {
    std::vector<Pixel> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// One write per pixel, each with the pixel's own bit.
std::vector<PageWrite> one_write_each(const std::vector<Pixel>& px) {
    std::vector<PageWrite> w;
    for (Pixel p : px) w.push_back({p.y, p.x >> 3, uint8_t(0x80 >> (p.x & 7))});
    return w;
}

struct LineCase {
    const char* what;
    int x1, y1, x2, y2;
    std::vector<Pixel> pixels;      // in drawing order
    std::vector<PageWrite> writes;  // (row, byte, mask) in order
};

std::vector<LineCase> worked_examples() {
    return {
        {"x-major, down", 0, 0, 5, 2,
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}},
         {{0, 0, 0xC0}, {1, 0, 0x30}, {2, 0, 0x0C}}},
        {"x-major, e = 0 at the start", 0, 0, 4, 2,
         {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}},
         {{0, 0, 0x80}, {1, 0, 0x60}, {2, 0, 0x18}}},
        {"x-major, crosses a byte", 5, 10, 12, 13,
         {{5, 10}, {6, 10}, {7, 11}, {8, 11}, {9, 12}, {10, 12}, {11, 13}, {12, 13}},
         {{10, 0, 0x06}, {11, 0, 0x01}, {11, 1, 0x80}, {12, 1, 0x60}, {13, 1, 0x18}}},
        {"x-major, long run", 6, 1, 17, 3,
         cat({run(6, 8, 1), run(9, 14, 2), run(15, 17, 3)}),
         {{1, 0, 0x03}, {1, 1, 0x80}, {2, 1, 0x7E}, {3, 1, 0x01}, {3, 2, 0xC0}}},
        {"x-major, up", 0, 3, 8, 0,
         {{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 1}, {5, 1}, {6, 1}, {7, 0}, {8, 0}},
         {{3, 0, 0xC0}, {2, 0, 0x30}, {1, 0, 0x0E}, {0, 0, 0x01}, {0, 1, 0x80}}},
        {"y-major", 3, 0, 5, 6,
         {{3, 0}, {3, 1}, {4, 2}, {4, 3}, {4, 4}, {5, 5}, {5, 6}},
         {{0, 0, 0x10}, {1, 0, 0x10}, {2, 0, 0x08}, {3, 0, 0x08}, {4, 0, 0x08}, {5, 0, 0x04}, {6, 0, 0x04}}},
        {"y-major, e = 0 at the start", 0, 0, 2, 4,
         {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}},
         one_write_each({{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}})},
        {"adx = ady, drawn as y-major", 6, 0, 9, 3,
         {{6, 0}, {7, 1}, {8, 2}, {9, 3}},
         {{0, 0, 0x02}, {1, 0, 0x01}, {2, 1, 0x80}, {3, 1, 0x40}}},
        {"horizontal", 3, 7, 12, 7, run(3, 12, 7), {{7, 0, 0x1F}, {7, 1, 0xF8}}},
        {"horizontal, one byte", 2, 7, 5, 7, run(2, 5, 7), {{7, 0, 0x3C}}},
        {"single point, vertical case", 10, 5, 10, 5, {{10, 5}}, {{5, 1, 0x20}}},
        // Further edge cases.
        {"tie at the first step goes diagonal", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}, {{0, 0, 0x80}, {1, 0, 0x60}}},
        {"two bytes of a row", 7, 3, 8, 3, {{7, 3}, {8, 3}}, {{3, 0, 0x01}, {3, 1, 0x80}}},
        {"vertical", 9, 2, 9, 5, {{9, 2}, {9, 3}, {9, 4}, {9, 5}}, one_write_each({{9, 2}, {9, 3}, {9, 4}, {9, 5}})},
        {"y-major, leftward out of bit 7", 9, 0, 6, 4,
         {{9, 0}, {8, 1}, {7, 2}, {7, 3}, {6, 4}},
         {{0, 1, 0x40}, {1, 1, 0x80}, {2, 0, 0x01}, {3, 0, 0x01}, {4, 0, 0x02}}},
        {"bottom-right corner point", 639, 349, 639, 349, {{639, 349}}, {{349, 79, 0x01}}},
    };
}

// Every worked example, drawn in both directions: the same pixels in the
// same order, the same writes, and exactly those pixels on the page.
TEST(EgaLine, WorkedExamplesGiveTheirPixelsAndWrites) {
    for (const LineCase& c : worked_examples()) {
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (swapped ? ", endpoints swapped" : ""));
            Drawn d = swapped ? draw(c.x2, c.y2, c.x1, c.y1) : draw(c.x1, c.y1, c.x2, c.y2);
            EXPECT_EQ(d.writes, c.writes);
            EXPECT_EQ(d.order, c.pixels);
            EXPECT_EQ(d.lit, sorted(c.pixels));
        }
    }
}

// Which Bit Mask traffic a line may have. Slanted lines: one OUT of the
// Bit Mask index to 3CEh before anything else, then masks to 3CFh alone;
// x-major: one mask before each write; y-major: the start's mask, then a
// mask exactly where the column changes (and at most one after the last
// pixel, for the column beside it). Vertical and horizontal lines program
// the Bit Mask with 16-bit index/data OUTs, the vertical one only once.
enum class Kind { VERTICAL, HORIZONTAL, X_MAJOR, Y_MAJOR };

void expect_register_traffic(const Drawn& d, Kind kind) {
    const std::vector<PcTraceEvent>& t = d.events;
    ASSERT_FALSE(t.empty());
    if (kind == Kind::VERTICAL || kind == Kind::HORIZONTAL) {
        int outs = 0;
        for (const PcTraceEvent& e : t) {
            if (e.kind == PcTraceEvent::PORT_OUT8) ADD_FAILURE() << "8-bit OUT in a straight line";
            if (e.kind != PcTraceEvent::PORT_OUT16) continue;
            ++outs;
            EXPECT_EQ(e.where, PORT_GC_INDEX);
            EXPECT_EQ(e.value & 0xFF, GC_BIT_MASK);
        }
        EXPECT_EQ(t[0].kind, PcTraceEvent::PORT_OUT16);
        if (kind == Kind::VERTICAL) {
            EXPECT_EQ(outs, 1);
        }
        return;
    }
    ASSERT_EQ(t[0].kind, PcTraceEvent::PORT_OUT8);
    EXPECT_EQ(t[0].where, PORT_GC_INDEX);
    EXPECT_EQ(t[0].value, GC_BIT_MASK);
    std::vector<int> masks_before_write;  // data OUTs since the previous write
    int pending = 0;
    uint8_t last_mask = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        const PcTraceEvent& e = t[i];
        if (e.kind == PcTraceEvent::PORT_OUT16) ADD_FAILURE() << "16-bit OUT in a slanted line, event " << i;
        if (e.kind == PcTraceEvent::PORT_OUT8) {
            EXPECT_EQ(e.where, PORT_GC_DATA) << "index selected again at event " << i;
            ++pending;
            last_mask = uint8_t(e.value);
        }
        if (e.kind == PcTraceEvent::MEM_WRITE) {
            masks_before_write.push_back(pending);
            pending = 0;
        }
    }
    ASSERT_EQ(masks_before_write.size(), d.writes.size());
    if (kind == Kind::X_MAJOR) {
        for (size_t i = 0; i < masks_before_write.size(); ++i) EXPECT_EQ(masks_before_write[i], 1) << "write " << i;
        EXPECT_EQ(pending, 0);
        return;
    }
    EXPECT_EQ(masks_before_write[0], 1);
    for (size_t i = 1; i < d.order.size(); ++i)
        EXPECT_EQ(masks_before_write[i], d.order[i].x != d.order[i - 1].x ? 1 : 0) << "pixel " << i;
    // The step after the last pixel, by the error term run to that point:
    // diagonal, it sends the mask of the column beside the last pixel.
    const int adx = std::abs(d.order.back().x - d.order.front().x);
    const int ady = d.order.back().y - d.order.front().y;
    int e = 2 * adx - ady;
    for (int i = 0; i < ady; ++i) e += e >= 0 ? 2 * (adx - ady) : 2 * adx;
    EXPECT_EQ(pending, e >= 0 ? 1 : 0) << "masks after the last pixel";
    if (pending == 1) {
        int x_last = d.order.back().x;
        int beside = x_last + (x_last > d.order.front().x ? 1 : -1);
        EXPECT_EQ(last_mask, uint8_t(0x80 >> (beside & 7)));
    }
}

TEST(EgaLine, SlantedLinesSelectTheBitMaskIndexOnce) {
    const struct {
        int x1, y1, x2, y2;
        Kind kind;
    } lines[] = {
        {0, 0, 5, 2, Kind::X_MAJOR},      {5, 10, 12, 13, Kind::X_MAJOR}, {0, 3, 8, 0, Kind::X_MAJOR},
        {600, 10, 20, 300, Kind::X_MAJOR}, {3, 0, 5, 6, Kind::Y_MAJOR},   {9, 0, 6, 4, Kind::Y_MAJOR},
        {6, 0, 9, 3, Kind::Y_MAJOR},      {100, 0, 30, 349, Kind::Y_MAJOR}, {0, 0, 1, 1, Kind::Y_MAJOR},
        {10, 5, 10, 300, Kind::VERTICAL}, {10, 5, 10, 5, Kind::VERTICAL},  {3, 7, 12, 7, Kind::HORIZONTAL},
        {0, 100, 639, 100, Kind::HORIZONTAL},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ")");
        expect_register_traffic(draw(l.x1, l.y1, l.x2, l.y2), l.kind);
    }
}

// (0, 0)-(1, 1): after the last pixel the step is taken too and leaves the
// Bit Mask holding the column beside it.
TEST(EgaLine, YMajorStepAfterTheLastPixelLeavesTheNextColumnsMask) {
    Drawn d = draw(0, 0, 1, 1);
    EXPECT_EQ(d.writes, (std::vector<PageWrite>{{0, 0, 0x80}, {1, 0, 0x40}}));
    EXPECT_EQ(pc_ega.gc[GC_BIT_MASK], 0x20);
}

TEST(EgaLine, FullRowIsEightyWholeBytes) {
    for (int y : {0, 175, 349}) {
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "row " << y << (swapped ? " right to left" : ""));
            Drawn d = swapped ? draw(639, y, 0, y) : draw(0, y, 639, y);
            std::vector<PageWrite> want;
            for (int b = 0; b < 80; ++b) want.push_back({y, b, 0xFF});
            EXPECT_EQ(d.writes, want);
            EXPECT_EQ(d.lit, run(0, 639, y));
        }
    }
}

TEST(EgaLine, ScreenDiagonalSetsOnePixelPerColumnAndStepsDiagonallyFirst) {
    for (bool swapped : {false, true}) {
        Drawn d = swapped ? draw(639, 349, 0, 0) : draw(0, 0, 639, 349);
        ASSERT_EQ(d.lit.size(), 640u);
        std::set<int> columns;
        for (Pixel p : d.lit) columns.insert(p.x);
        EXPECT_EQ(columns.size(), 640u);
        ASSERT_GE(d.order.size(), 2u);
        EXPECT_EQ(d.order[0], (Pixel{0, 0}));
        EXPECT_EQ(d.order[1], (Pixel{1, 1}));  // e starts at 2 * 349 - 639 = 59
        EXPECT_EQ(d.order.back(), (Pixel{639, 349}));
        EXPECT_EQ(d.order.size(), 640u);
    }
}

TEST(EgaLine, FortyFiveDegreesSetsOnePixelPerRowAndColumn) {
    const int lines[][4] = {{100, 50, 200, 150}, {300, 10, 200, 110}, {0, 349, 349, 0}, {639, 0, 290, 349}};
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << "(" << l[0] << "," << l[1] << ")-(" << l[2] << "," << l[3] << ")");
        Drawn d = draw(l[0], l[1], l[2], l[3]);
        Pixel top{l[0], l[1]}, bottom{l[2], l[3]};  // drawn from the top end
        if (top.y > bottom.y) std::swap(top, bottom);
        int sx = bottom.x > top.x ? 1 : -1;
        int n = bottom.y - top.y + 1;
        ASSERT_EQ(int(d.order.size()), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(d.order[i], (Pixel{top.x + sx * i, top.y + i})) << "pixel " << i;
        EXPECT_EQ(d.lit, sorted(d.order));
    }
}

// A plain per-pixel Bresenham line by coordinates: left end first when x
// is the major axis, top end first otherwise; the tie steps diagonally.
std::vector<Pixel> reference_pixels(int x1, int y1, int x2, int y2) {
    std::vector<Pixel> px;
    int adx = std::abs(x2 - x1), ady = std::abs(y2 - y1);
    if (x1 == x2) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) px.push_back({x1, y});
    } else if (y1 == y2) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) px.push_back({x, y1});
    } else if (adx > ady) {
        if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
        int sy = y2 > y1 ? 1 : -1, e = 2 * ady - adx, y = y1;
        for (int x = x1; x <= x2; ++x) {
            px.push_back({x, y});
            if (e >= 0) y += sy, e -= 2 * adx;
            e += 2 * ady;
        }
    } else {
        if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
        int sx = x2 > x1 ? 1 : -1, e = 2 * adx - ady, x = x1;
        for (int y = y1; y <= y2; ++y) {
            px.push_back({x, y});
            if (e >= 0) x += sx, e -= 2 * ady;
            e += 2 * adx;
        }
    }
    return px;
}

// The writes a line must produce from its pixels: row-wise lines gather
// consecutive pixels of one row and byte into one write; column-wise
// lines write each pixel.
std::vector<PageWrite> reference_writes(const std::vector<Pixel>& px, bool gathered) {
    if (!gathered) return one_write_each(px);
    std::vector<PageWrite> w;
    for (Pixel p : px) {
        uint8_t bit = uint8_t(0x80 >> (p.x & 7));
        if (!w.empty() && w.back().row == p.y && w.back().byte == p.x >> 3)
            w.back().mask |= bit;
        else
            w.push_back({p.y, p.x >> 3, bit});
    }
    return w;
}

// Random lines on a page of random colours: the line's pixels, in order,
// and its writes are those of the reference; every other pixel of the page
// (and the other page) keeps its colour.
TEST(EgaLine, AgreesWithPerPixelBresenhamOnRandomLines) {
    TestRandom random{0x11AE5};
    ega_test_power_on(COLOUR);
    for (uint32_t& cell : pc_ega.planes) cell = uint32_t(random.next());
    std::vector<uint32_t> expected(pc_ega.planes, pc_ega.planes + PLANE_BYTES);
    for (int n = 0; n < 3000; ++n) {
        int x1 = random.below(640), y1 = random.below(350);
        int x2, y2;
        switch (n % 4) {
        case 0: x2 = random.below(640), y2 = random.below(350); break;
        case 1:  // short lines
            x2 = std::clamp(x1 + random.below(33) - 16, 0, 639);
            y2 = std::clamp(y1 + random.below(33) - 16, 0, 349);
            break;
        case 2:  // nearly horizontal
            x2 = random.below(640), y2 = std::clamp(y1 + random.below(9) - 4, 0, 349);
            break;
        default: {  // near 45 degrees
            int len = random.below(300), k = random.below(3) - 1;
            x2 = std::clamp(x1 + ((n & 8) ? len : -len), 0, 639);
            y2 = std::clamp(y1 + ((n & 16) ? len + k : -len - k), 0, 349);
        }
        }
        uint8_t colour = uint8_t(random.below(16));
        int page = random.below(2);

        ega_state.draw_segment = ega_state.page_segment[page];
        ega_test_colour(colour);
        ega_test_spoil_bit_mask();
        ega_test_trace_start();
        ega_draw_line(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
        ega_test_trace_stop();

        SCOPED_TRACE(testing::Message() << "line " << n << ": (" << x1 << "," << y1 << ")-(" << x2 << "," << y2
                                        << ") page " << page);
        std::vector<Pixel> want = reference_pixels(x1, y1, x2, y2);
        bool gathered = y1 == y2 || (x1 != x2 && std::abs(x2 - x1) > std::abs(y2 - y1));
        std::vector<PageWrite> writes = traced_page_writes();
        ASSERT_EQ(writes, reference_writes(want, gathered));
        ASSERT_EQ(pixels_of(writes), want);
        if (x1 != x2 && y1 != y2) {  // the slanted cases' port traffic, write by write
            Drawn d;
            d.writes = writes;
            d.order = want;
            d.events = ega_test_trace;
            expect_register_traffic(d, gathered ? Kind::X_MAJOR : Kind::Y_MAJOR);
            if (HasFailure()) return;
        }

        // The page afterwards: the line's pixels in its colour, the rest as before.
        uint16_t start = ega_state.page_start[page];
        for (Pixel p : want) {
            uint32_t& cell = expected[uint16_t(start + p.y * 80 + (p.x >> 3))];
            uint32_t bit = 0x80u >> (p.x & 7);
            for (int k = 0; k < 4; ++k) {
                uint32_t plane_bit = bit << (8 * k);
                cell = (colour >> k & 1) ? (cell | plane_bit) : (cell & ~plane_bit);
            }
        }
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), pc_ega.planes)) << "display memory differs";
    }
}

}  // namespace
