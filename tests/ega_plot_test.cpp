// Pixel plotting: which byte and bit a pixel lands in, the adapter
// traffic of one pixel, points off the screen and off the window, and the
// other pixels of a byte keeping their colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ega/ega.h"
#include "pc/ega_adapter.h"
#include "support/ega_trace.h"

namespace {

struct PlotCase {
    int x, y;
    uint16_t offset;  // byte within the page
    uint8_t mask;
};

const PlotCase PLOT_CASES[] = {
    {0, 0, 0, 0x80},                  // top-left pixel: bit 7 of byte 0
    {639, 349, 349 * 80 + 79, 0x01},  // bottom-right pixel: bit 0 of the last byte
    {7, 0, 0, 0x01},                  // last pixel of byte 0
    {8, 0, 1, 0x80},                  // first pixel of byte 1
    {100, 200, 200 * 80 + 12, 0x08},
    {0, 349, 349 * 80, 0x80},
    {639, 0, 79, 0x01},
};

// One pixel is: Bit Mask <- mask in one 16-bit OUT, then a read and a write
// of its byte; the pixel alone takes the colour.
TEST(EgaPlot, SetsOneBitOfOneByteWithOneBitMaskWrite) {
    for (uint8_t page : {0, 1}) {
        for (const PlotCase& c : PLOT_CASES) {
            SCOPED_TRACE(testing::Message() << "page " << int(page) << " (" << c.x << ", " << c.y << ")");
            ega_test_power_on(9);
            ega_state.draw_segment = ega_state.page_segment[page];
            uint16_t at = uint16_t(ega_state.page_start[page] + c.offset);
            ega_test_spoil_bit_mask();
            ega_test_trace_start();
            ega_plot(int16_t(c.x), int16_t(c.y));
            ega_test_trace_stop();

            const std::vector<PcTraceEvent>& t = ega_test_trace;
            ASSERT_EQ(t.size(), 3u);
            EXPECT_EQ(t[0].kind, PcTraceEvent::PORT_OUT16);
            EXPECT_EQ(t[0].where, PORT_GC_INDEX);
            EXPECT_EQ(t[0].value, uint32_t(GC_BIT_MASK | c.mask << 8));
            EXPECT_EQ(t[1].kind, PcTraceEvent::MEM_READ);
            EXPECT_EQ(t[1].where, at);
            EXPECT_EQ(t[2].kind, PcTraceEvent::MEM_WRITE);
            EXPECT_EQ(t[2].where, at);
            EXPECT_EQ(t[2].bit_mask, c.mask);

            std::vector<Pixel> lit = page_pixels_of_colour(9);
            EXPECT_EQ(lit, (std::vector<Pixel>{{c.x, c.y}}));
            // Colour 9 is planes 0 and 3: only those planes hold the bit.
            EXPECT_EQ(pc_ega.planes[at], uint32_t(c.mask) | uint32_t(c.mask) << 24);
        }
    }
}

TEST(EgaPlot, OnScreenDropsPointsOffTheScreen) {
    const Pixel off[] = {{640, 0},      {0, 350},      {-1, 0},       {0, -1},     {640, 349},
                         {639, 350},    {-32768, 0},   {0, -32768},   {32767, 0},  {0, 32767},
                         {-1, -1},      {-32768, -32768}};
    for (const Pixel& p : off) {
        SCOPED_TRACE(testing::Message() << p);
        ega_test_power_on(15);
        ega_test_trace_start();
        ega_plot_on_screen(int16_t(p.x), int16_t(p.y));
        ega_test_trace_stop();
        EXPECT_TRUE(ega_test_trace.empty()) << "the adapter was touched";
    }
    for (const PlotCase& c : PLOT_CASES) {
        ega_test_power_on(15);
        ega_plot_on_screen(int16_t(c.x), int16_t(c.y));
        EXPECT_EQ(page_pixels_of_colour(15), (std::vector<Pixel>{{c.x, c.y}}));
    }
}

// The eight pixels of one byte in eight colours: each keeps its own, and
// plotting one again in its colour changes nothing.
TEST(EgaPlot, NeighboursInAByteKeepTheirColours) {
    ega_test_power_on(0);
    const uint8_t colours[8] = {1, 14, 7, 8, 12, 3, 15, 6};
    for (int i = 0; i < 8; ++i) {
        ega_test_colour(colours[i]);
        ega_test_spoil_bit_mask();
        ega_test_colour(colours[i]);
        ega_plot(int16_t(16 + i), 5);  // byte 2 of row 5
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pc_ega_page_pixel(0, 16 + i, 5), colours[i]) << "pixel " << i;
    uint32_t before = pc_ega.planes[5 * 80 + 2];
    ega_test_colour(12);
    ega_plot(20, 5);
    EXPECT_EQ(pc_ega.planes[5 * 80 + 2], before);
    // The bytes beside it were not touched.
    EXPECT_EQ(pc_ega.planes[5 * 80 + 1], 0u);
    EXPECT_EQ(pc_ega.planes[5 * 80 + 3], 0u);
    // Overwriting one pixel with another colour leaves the seven others.
    ega_test_colour(5);
    ega_plot(19, 5);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pc_ega_page_pixel(0, 16 + i, 5), i == 3 ? 5 : colours[i]) << "pixel " << i;
}

// With the program's window, in-window plotting is on-screen plotting.
// With another window the point moves by the window's origin; only the
// right and bottom edges drop points, and negative results are dropped.
TEST(EgaPlot, InWindowMovesByTheOriginAndBoundsRightAndBottom) {
    struct Case {
        int xmin, ymin, xmax, ymax;
        Pixel given;
        bool drawn;
        Pixel at;
    };
    const Case cases[] = {
        {0, 0, 639, 349, {0, 0}, true, {0, 0}},
        {0, 0, 639, 349, {639, 349}, true, {639, 349}},
        {0, 0, 639, 349, {640, 0}, false, {}},
        {0, 0, 639, 349, {0, 350}, false, {}},
        {0, 0, 639, 349, {-1, 0}, false, {}},
        {0, 0, 639, 349, {0, -1}, false, {}},
        {100, 50, 200, 150, {0, 0}, true, {100, 50}},
        {100, 50, 200, 150, {100, 100}, true, {200, 150}},
        {100, 50, 200, 150, {101, 0}, false, {}},
        {100, 50, 200, 150, {0, 101}, false, {}},
        {100, 50, 200, 150, {-10, -10}, true, {90, 40}},   // left of and above the window
        {100, 50, 200, 150, {-100, -50}, true, {0, 0}},
        {100, 50, 200, 150, {-101, 0}, false, {}},         // x' = -1
        {100, 50, 200, 150, {0, -51}, false, {}},          // y' = -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.xmin << "," << c.ymin << "," << c.xmax << ","
                                        << c.ymax << " point " << c.given);
        ega_test_power_on(4);
        ega_set_window(int16_t(c.xmin), int16_t(c.ymin), int16_t(c.xmax), int16_t(c.ymax));
        ega_plot_in_window(int16_t(c.given.x), int16_t(c.given.y));
        std::vector<Pixel> lit = page_pixels_of_colour(4);
        if (c.drawn)
            EXPECT_EQ(lit, (std::vector<Pixel>{c.at}));
        else
            EXPECT_TRUE(lit.empty());
    }
}

}  // namespace
