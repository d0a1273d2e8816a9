// The capture of what the kernel draws (pc/draw_capture.h): the elements
// of the page on display are the frame's lines after clipping and its
// points, in drawing order and colour, on the drawing bus and on the port
// bus alike (the gallery's scenes give the same SVGs); each page keeps its
// own list until it is cleared; a mode set empties them; and attaching it
// changes nothing the adapter sees.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/loader.h"
#include "figure/projection.h"
#include "figure/render.h"
#include "media/svg_writer.h"
#include "pc/draw_capture.h"
#include "pc/ega_adapter.h"
#include "support/ega_trace.h"
#include "support/test_support.h"
#include "support/viewer_fixture.h"

bool operator==(const CapturedElement& a, const CapturedElement& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.colour == b.colour && a.point == b.point;
}
std::ostream& operator<<(std::ostream& os, const CapturedElement& e) {
    return os << (e.point ? "point " : "line ") << e.x1 << ',' << e.y1 << ' ' << e.x2 << ',' << e.y2 << " c"
              << int(e.colour);
}

namespace {

using Placed = PlacedPoint;

void place(int slot, const std::vector<Placed>& placed) { place_slot(slot, placed); }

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

// The gallery's scenes and the large one, turning for some frames: the
// SVG of every frame drawn on the drawing bus (the capture attached, no
// trace) is the one drawn on the port bus (under a trace hook).
TEST_F(DrawCaptureTest, SvgsOnTheDrawingBusAreThoseOfThePortBus) {
    struct Scene {
        const char* name;
        std::vector<const char*> figures;
    };
    const Scene scenes[] = {
        {"cube", {"cube"}}, {"pyramid", {"pyramid"}}, {"axes", {"axes"}},
        {"three", {"globe", "cube", "axes"}}, {"large", {"big2100", "duck", "house"}},
    };
    constexpr int FRAMES = 6;
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        auto svgs = [&](bool port) {
            pc_draw_capture = nullptr;
            pc_power_on();
            ega_reset_state();
            figure_table_reset();
            render_reset();
            pc_attach_host(&host);
            EXPECT_EQ(ega_open(), 0);
            prepare_projection();
            DrawCapture drawn;
            pc_draw_capture = &drawn;
            for (size_t k = 0; k < scene.figures.size(); ++k) {
                const std::string path = std::string(KVIRL_SOURCE_DIR) + "/figures/" + scene.figures[k] + ".txt";
                capture_stdout([&] { load_figure(path.c_str(), int16_t(k)); });  // the largest says it is full
            }
            if (port) pc_trace_hook = [](const PcTraceEvent&) {};  // every run on the port bus
            std::vector<std::string> out;
            for (int frame = 0; frame < FRAMES; ++frame) {
                for (int k = 0; k < figure_table.figure_count; ++k) {
                    FigureSlot& s = figure_table.slots[k];
                    s.angle_x = int16_t((frame * 37 + k * 10) % 360);
                    s.angle_y = int16_t((frame * 53 + 20) % 360);
                    s.angle_z = int16_t((frame * 11) % 360);
                    s.dirty = 1;
                }
                draw_frame();
                const DrawCapturePage* shown_page = drawn.shown();
                std::string svg, error;
                EXPECT_TRUE(shown_page && !shown_page->elements.empty()) << "frame " << frame;
                if (shown_page) {
                    EXPECT_TRUE(svg_text(shown_page->elements.data(), shown_page->elements.size(), SVG_DEFAULT_WIDTH,
                                         SVG_DEFAULT_HEIGHT, svg, error))
                        << error;
                }
                out.push_back(svg);
            }
            pc_trace_hook = nullptr;
            pc_draw_capture = &capture;
            return out;
        };
        const std::vector<std::string> on_bus = svgs(false), on_ports = svgs(true);
        for (int frame = 0; frame < FRAMES; ++frame)
            EXPECT_TRUE(on_bus[size_t(frame)] == on_ports[size_t(frame)]) << "frame " << frame << " differs";
    }
}

TEST_F(DrawCaptureTest, APageDrawnOnForEverSaysSoInsteadOfGrowing) {
    for (size_t i = 0; i <= DRAW_CAPTURE_MAX_ELEMENTS; ++i) pc_capture_point(0x8000, 3, 0, 0);
    EXPECT_EQ(capture.page(0x8000).elements.size(), DRAW_CAPTURE_MAX_ELEMENTS);
    EXPECT_TRUE(capture.page(0x8000).overflowed);
    pc_capture_clear(0x8000);
    EXPECT_FALSE(capture.page(0x8000).overflowed);
    EXPECT_TRUE(capture.page(0x8000).elements.empty());
}

}  // namespace
