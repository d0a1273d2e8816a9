// The capture of what the kernel draws (pc/draw_capture.h): the elements
// of the page on display are the frame's lines after clipping and its
// points, in drawing order and colour, traced or not; each page keeps its
// own list until it is cleared; a mode set empties them; and attaching it
// changes nothing the adapter sees.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/render.h"
#include "pc/draw_capture.h"
#include "pc/ega_adapter.h"
#include "support/ega_trace.h"
#include "support/viewer_fixture.h"

bool operator==(const CapturedElement& a, const CapturedElement& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.colour == b.colour && a.point == b.point;
}
std::ostream& operator<<(std::ostream& os, const CapturedElement& e) {
    return os << (e.point ? "point " : "line ") << e.x1 << ',' << e.y1 << ' ' << e.x2 << ',' << e.y2 << " c"
              << int(e.colour);
}

namespace {

struct Placed {
    int16_t sx, sy, pen;
};

// Fills the slot (freeing what it held) with points whose screen
// coordinates are given: not dirty, so drawn from them.
void place(int slot, const std::vector<Placed>& placed) {
    FigureSlot& old = figure_table.slots[slot];
    for (void* block : {static_cast<void*>(old.points), static_cast<void*>(old.screen_x), static_cast<void*>(old.screen_y)})
        if (block) figure_free(block);
    old.points = nullptr;
    old.screen_x = old.screen_y = nullptr;
    std::vector<FigurePoint> points;
    for (const Placed& p : placed) points.push_back({0, 0, 0, p.pen});
    FigureSlot& s = fill_slot(slot, points);
    for (size_t i = 0; i < placed.size(); ++i) {
        s.screen_x[i] = placed[i].sx;
        s.screen_y[i] = placed[i].sy;
    }
    s.dirty = 0;
    s.active = 0;
}

// A figure of every kind of element: a line clipped at the left edge,
// points on and off the screen, a rejected line, colour 0 by pen 16 and
// -128, a move (pen 256), a clipped line whose endpoints come out
// exchanged, a single-pixel line on the right edge.
const std::vector<Placed> EVERY_KIND = {
    {-100, 100, 0}, {100, 100, 9}, {5, 5, -3},    {-1, 0, -4},  {10, -5, 0},   {20, -1, 12}, {100, 100, 16},
    {7, 7, -128},   {30, 30, 256}, {100, 100, 2}, {700, 100, 14}, {639, 100, 0}, {700, 100, 15},
};
const std::vector<CapturedElement> EVERY_KIND_DRAWN = {
    {0, 100, 100, 100, 9, false}, {5, 5, 5, 5, 3, true},         {20, 0, 100, 100, 0, false},
    {7, 7, 7, 7, 0, true},        {30, 30, 100, 100, 2, false},  {639, 100, 100, 100, 14, false},
    {639, 100, 639, 100, 15, false},
};

class DrawCaptureTest : public ViewerTest {
protected:
    DrawCapture capture;
    void SetUp() override {
        ViewerTest::SetUp();
        pc_draw_capture = &capture;
    }
    void TearDown() override {
        pc_draw_capture = nullptr;
        ega_test_trace_stop();
        ViewerTest::TearDown();
    }
    std::vector<CapturedElement> shown() const {
        const DrawCapturePage* p = capture.shown();
        return p ? p->elements : std::vector<CapturedElement>{};
    }
};

TEST_F(DrawCaptureTest, ElementsAfterClippingInDrawingOrderTracedOrNot) {
    // (20, -1) to (100, 100) is cut at the top edge, (20, 0); the rejected
    // line before it draws nothing.
    const std::vector<CapturedElement>& want = EVERY_KIND_DRAWN;
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "not traced");
        place(0, EVERY_KIND);
        if (traced) ega_test_trace_start();
        draw_frame();
        ega_test_trace_stop();
        EXPECT_EQ(shown(), want);
    }
}

TEST_F(DrawCaptureTest, EachPageKeepsItsFrameUntilItIsCleared) {
    place(0, {{10, 10, -1}});
    draw_frame();  // page 1
    place(0, {{20, 20, -2}});
    draw_frame();  // page 0
    ASSERT_EQ(pc_ega_start_address(), 0x0000);
    EXPECT_EQ(shown(), (std::vector<CapturedElement>{{20, 20, 20, 20, 2, true}}));
    EXPECT_EQ(capture.page(0x8000).elements, (std::vector<CapturedElement>{{10, 10, 10, 10, 1, true}}));
    place(0, {{30, 30, -5}});
    draw_frame();  // page 1 again: cleared, so only the new point
    EXPECT_EQ(shown(), (std::vector<CapturedElement>{{30, 30, 30, 30, 5, true}}));
    // Three figures: the last one is drawn first, previous_point carried on.
    place(2, {{1, 1, 0}, {2, 2, -1}});
    place(1, {{3, 3, 4}});
    place(0, {{5, 5, 6}});
    figure_table.figure_count = 3;
    draw_frame();
    EXPECT_EQ(shown(), (std::vector<CapturedElement>{{2, 2, 2, 2, 1, true}, {2, 2, 3, 3, 4, false},
                                                     {3, 3, 5, 5, 6, false}}));
}

TEST_F(DrawCaptureTest, AModeSetThatClearsMemoryEmptiesEveryList) {
    place(0, EVERY_KIND);
    draw_frame();
    draw_frame();
    ASSERT_FALSE(shown().empty());
    ASSERT_EQ(ega_open(), 0);  // mode 10h again: display memory cleared
    for (const DrawCapturePage& p : capture.pages) EXPECT_TRUE(p.elements.empty());
}

TEST_F(DrawCaptureTest, AttachedItChangesNothingTheAdapterSees) {
    auto run = [&](bool attached) {
        pc_draw_capture = attached ? &capture : nullptr;
        pc_power_on();
        ega_reset_state();
        render_reset();
        pc_attach_host(&host);
        EXPECT_EQ(ega_open(), 0);
        place(0, EVERY_KIND);
        ega_test_trace_start();
        draw_frame();
        ega_test_trace_stop();
        std::vector<PcTraceEvent> trace = ega_test_trace;
        draw_frame();  // on the drawing bus
        std::vector<uint32_t> planes(pc_ega.planes, pc_ega.planes + PLANE_BYTES);
        return std::pair(trace, planes);
    };
    auto [trace_without, planes_without] = run(false);
    auto [trace_with, planes_with] = run(true);
    ASSERT_EQ(trace_with.size(), trace_without.size());
    for (size_t i = 0; i < trace_with.size(); ++i) {
        const PcTraceEvent &a = trace_with[i], &b = trace_without[i];
        ASSERT_TRUE(a.kind == b.kind && a.width == b.width && a.bit_mask == b.bit_mask && a.where == b.where &&
                    a.value == b.value)
            << "event " << i;
    }
    EXPECT_EQ(planes_with, planes_without);
    EXPECT_FALSE(shown().empty());
}

TEST_F(DrawCaptureTest, APageDrawnOnForEverSaysSoInsteadOfGrowing) {
    for (size_t i = 0; i <= DRAW_CAPTURE_MAX_ELEMENTS; ++i) pc_capture_point(0x8000, 0, 0);
    EXPECT_EQ(capture.page(0x8000).elements.size(), DRAW_CAPTURE_MAX_ELEMENTS);
    EXPECT_TRUE(capture.page(0x8000).overflowed);
    pc_capture_clear(0x8000);
    EXPECT_FALSE(capture.page(0x8000).overflowed);
    EXPECT_TRUE(capture.page(0x8000).elements.empty());
}

}  // namespace
