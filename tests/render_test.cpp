// The renderer and frame composition, checked on the pixels of the page on
// display: where lines start (previous_point across figures and frames),
// what each pen byte draws and in which colour, off-screen points, the
// page order, the drawing order of the figures, and figures that are not
// recomputed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/projection.h"
#include "figure/render.h"
#include "host/headless_host.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"
#include "support/viewer_fixture.h"

namespace {

using Placed = PlacedPoint;

void add_placed(int slot, const std::vector<Placed>& placed) { place_slot(slot, placed); }

// Fills slot `slot` with model points, to be rotated and projected.
void add_model(int slot, const std::vector<FigurePoint>& points, int16_t ax, int16_t ay, int16_t az) {
    FigureSlot& s = fill_slot(slot, points);
    s.angle_x = ax;
    s.angle_y = ay;
    s.angle_z = az;
}

uint8_t pixel(int x, int y) { return pc_ega_pixel(x, y); }

// Every pixel of the page on display.
std::vector<uint8_t> screen() {
    std::vector<uint8_t> out(size_t(SCAN_WIDTH) * SCAN_HEIGHT);
    pc_ega_scan_out_indices(out.data());
    return out;
}

int lit_pixels() {
    int n = 0;
    for (uint8_t c : screen()) n += c != 0;
    return n;
}

using Render = ViewerTest;

TEST_F(Render, FirstFrameGoesToPageOneThenThePagesAlternate) {
    add_placed(0, {{100, 100, -15}});
    ASSERT_EQ(pc_ega_start_address(), 0x0000);
    const uint16_t expected_start[] = {0x8000, 0x0000, 0x8000};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame + 1);
        draw_frame();
        EXPECT_EQ(draw_page, frame % 2 == 0 ? 1 : 0);
        EXPECT_EQ(pc_ega_start_address(), expected_start[frame]);
        EXPECT_EQ(pixel(100, 100), 15);
        EXPECT_EQ(lit_pixels(), 1);
    }
    // The page that went off display keeps its picture: nothing draws on it.
    EXPECT_EQ(pc_ega_page_pixel(0x0000, 100, 100), 15);
}

TEST_F(Render, FirstLineOfTheFirstFrameStartsAtTheTopLeftCorner) {
    add_placed(0, {{200, 100, 12}});
    draw_frame();
    EXPECT_EQ(pixel(0, 0), 12);
    EXPECT_EQ(pixel(100, 50), 12);
    EXPECT_EQ(pixel(200, 100), 12);
    EXPECT_EQ(previous_point.x, 200);
    EXPECT_EQ(previous_point.y, 100);
}

TEST_F(Render, FirstLineOfAFigureStartsAtTheLastPointOfTheFigureDrawnBefore) {
    // Slot 1 is drawn first and ends with a move to (200, 300); slot 0's
    // first point then draws from there.
    add_placed(0, {{400, 300, 10}, {400, 320, 0}});
    add_placed(1, {{50, 50, -14}, {200, 300, 0}});
    draw_frame();
    EXPECT_EQ(pixel(50, 50), 14);
    EXPECT_EQ(pixel(300, 300), 10);  // (200, 300) -> (400, 300)
    EXPECT_EQ(pixel(0, 0), 0);
    // Next frame: the same picture (slot 1 has no line to start from slot 0's end).
    draw_frame();
    EXPECT_EQ(pixel(300, 300), 10);
    EXPECT_EQ(lit_pixels(), 1 + 201);
}

TEST_F(Render, FirstLineOfAFrameStartsWhereTheFrameBeforeEnded) {
    add_placed(0, {{400, 200, 11}, {500, 300, 0}});
    draw_frame();  // (0, 0) -> (400, 200)
    EXPECT_EQ(pixel(200, 100), 11);
    draw_frame();  // (500, 300) -> (400, 200)
    EXPECT_EQ(pixel(450, 250), 11);
    EXPECT_EQ(pixel(200, 100), 0);
    EXPECT_EQ(pixel(0, 0), 0);
}

// A move to (100, 100), then the point under test at (200, 150), then a
// line in colour 10 to (300, 150), which must start at (200, 150) whatever
// the pen before it did.
TEST_F(Render, PenBytes) {
    struct PenCase {
        int16_t pen;
        uint8_t at_point;  // colour at (200, 150)
        uint8_t on_line;   // colour half-way from (100, 100), 0 when no line
    };
    const std::vector<PenCase> cases = {
        {15, 15, 15},
        {1, 1, 1},
        {127, 15, 15},    // 127 AND 15
        {-1, 1, 0},       // a point alone
        {-15, 15, 0},
        {-17, 1, 0},      // |-17| AND 15
        {-113, 1, 0},     // |-113| = 113, AND 15 = 1
        {-128, 0, 0},     // |-128| = 128: colour 0
        {16, 0, 0},       // a line in colour 0: invisible on the cleared page
        {256, 0, 0},      // low byte 0: only a move
        {255, 1, 0},      // low byte FFh = -1: a point in colour 1
        {0x10C, 12, 12},  // low byte 0Ch
        {-244, 12, 12},   // FF0Ch: low byte 0Ch, a line
        {-32768, 0, 0},   // 8000h: low byte 0, a move
    };
    for (const PenCase& c : cases) {
        SCOPED_TRACE("pen " + std::to_string(c.pen));
        figure_table_reset();
        render_reset();
        add_placed(0, {{100, 100, 0}, {200, 150, c.pen}, {300, 150, 10}});
        draw_frame();
        EXPECT_EQ(pixel(150, 125), c.on_line);
        EXPECT_EQ(pixel(250, 150), 10);  // the next line starts at the point under test
        EXPECT_EQ(pixel(100, 100), c.on_line);
        EXPECT_EQ(pixel(0, 0), 0);
        EXPECT_EQ(pixel(50, 50), 0);
        EXPECT_EQ(previous_point.x, 300);
        EXPECT_EQ(previous_point.y, 150);

        // The point alone, with no line drawn over it afterwards.
        figure_table_reset();
        render_reset();
        add_placed(0, {{100, 100, 0}, {200, 150, c.pen}});
        draw_frame();
        EXPECT_EQ(pixel(200, 150), c.at_point);
        EXPECT_EQ(lit_pixels(), c.at_point == 0 ? 0 : c.on_line ? 101 : 1);
        EXPECT_EQ(previous_point.x, 200);
        EXPECT_EQ(previous_point.y, 150);
    }
}

TEST_F(Render, ColourZeroDrawsOverWhatIsThere) {
    // Slot 1 (drawn first): a white line across; slot 0: a pen-16 line
    // across it, drawn in colour 0, which cuts it.
    add_placed(0, {{320, 100, 0}, {320, 300, 16}});
    add_placed(1, {{0, 200, 0}, {639, 200, 15}});
    draw_frame();
    EXPECT_EQ(pixel(320, 200), 0);
    EXPECT_EQ(pixel(319, 200), 15);
    EXPECT_EQ(pixel(321, 200), 15);
}

TEST_F(Render, FigureOneIsDrawnLastAndEndsOnTop) {
    add_placed(0, {{320, 100, 0}, {320, 300, 12}});
    add_placed(1, {{0, 200, 0}, {639, 200, 9}});
    add_placed(2, {{100, 200, 0}, {500, 200, 14}});
    draw_frame();
    EXPECT_EQ(pixel(320, 200), 12);  // figure 1 over figures 2 and 3
    EXPECT_EQ(pixel(200, 200), 9);   // figure 2 over figure 3
    EXPECT_EQ(pixel(50, 200), 9);
}

TEST_F(Render, OffScreenPointsAloneDrawNothing) {
    const std::vector<std::pair<int16_t, int16_t>> outside = {
        {-1, 100}, {640, 100}, {100, -1}, {100, 350}, {-32768, -32768}, {32767, 32767}, {700, 400}};
    for (const auto& [x, y] : outside) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        figure_table_reset();
        render_reset();
        add_placed(0, {{x, y, -15}});
        draw_frame();
        EXPECT_EQ(lit_pixels(), 0);
        EXPECT_EQ(previous_point.x, x);  // still visited
        EXPECT_EQ(previous_point.y, y);
    }
    // The corners themselves are on the screen.
    figure_table_reset();
    add_placed(0, {{0, 0, -9}, {639, 0, -9}, {0, 349, -9}, {639, 349, -9}});
    draw_frame();
    EXPECT_EQ(lit_pixels(), 4);
    EXPECT_EQ(pixel(639, 349), 9);
}

TEST_F(Render, LineToAnOffScreenPointDrawsItsVisiblePart) {
    add_placed(0, {{320, 175, 0}, {1000, 175, 14}});
    draw_frame();
    EXPECT_EQ(pixel(320, 175), 14);
    EXPECT_EQ(pixel(639, 175), 14);
    EXPECT_EQ(lit_pixels(), 320);
}

TEST_F(Render, DirtyFigureIsTurnedAndProjectedBeforeDrawing) {
    // Rz(90) takes (100, 0, 0) to (0, 100, 0), which projects to (320, 75);
    // Rx(90) takes (0, 100, 0) to (0, 0, 100) first, then Rz leaves it.
    add_model(0, {{100, 0, 0, -15}, {0, 100, 0, -13}}, 90, 0, 90);
    draw_frame();
    const FigureSlot& s = figure_table.slots[0];
    EXPECT_EQ(s.dirty, 0);
    EXPECT_EQ(s.screen_x[0], 320);
    EXPECT_EQ(s.screen_y[0], 75);
    EXPECT_EQ(pixel(320, 75), 15);
    EXPECT_EQ(s.screen_x[1], 320);
    EXPECT_EQ(s.screen_y[1], 175);
    EXPECT_EQ(pixel(320, 175), 13);
    EXPECT_EQ(lit_pixels(), 2);
}

TEST_F(Render, StillFiguresGiveTheSamePictureOnBothPages) {
    // Both figures start with a move, so every frame draws the same lines;
    // the loop marks them dirty again between frames, as it does at speed 0.
    add_model(0, {{-80, -80, 0, 0}, {80, -80, 0, 12}, {80, 80, 40, 10}, {-80, 80, -40, 9}, {-80, -80, 0, 14}}, 30, 45, 60);
    add_model(1, {{0, 0, 0, 0}, {0, 150, 0, 11}, {100, 0, 100, -15}}, 300, 0, 10);
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint16_t> starts;
    for (int frame = 0; frame < 4; ++frame) {
        draw_frame();
        pictures.push_back(screen());
        starts.push_back(pc_ega_start_address());
        figure_table.slots[0].dirty = 1;
        figure_table.slots[1].dirty = 1;
    }
    EXPECT_NE(starts[0], starts[1]);
    EXPECT_EQ(starts[0], starts[2]);
    EXPECT_GT(lit_pixels(), 400);
    for (int frame = 1; frame < 4; ++frame) EXPECT_TRUE(pictures[frame] == pictures[0]) << "frame " << frame + 1;
}

TEST_F(Render, FigureThatIsNotDirtyKeepsItsScreenCoordinates) {
    // Angles that would move it, but no dirty flag: it is drawn where its
    // screen coordinates say, frame after frame, and they are not rewritten.
    add_placed(0, {{10, 20, 0}, {600, 20, 13}, {300, 300, -12}});
    FigureSlot& s = figure_table.slots[0];
    s.angle_x = 45;
    s.angle_y = 90;
    s.angle_z = 180;
    const FigurePoint untouched = {1234, -567, 89, 7};
    work_points[0] = untouched;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame + 1);
        draw_frame();
        EXPECT_EQ(s.screen_x[1], 600);
        EXPECT_EQ(s.screen_y[1], 20);
        EXPECT_EQ(s.screen_x[2], 300);
        EXPECT_EQ(s.screen_y[2], 300);
        EXPECT_EQ(pixel(300, 20), 13);
        EXPECT_EQ(pixel(300, 300), 12);
        EXPECT_EQ(s.dirty, 0);
    }
    EXPECT_EQ(work_points[0].x, untouched.x);  // nothing was copied or turned
    EXPECT_EQ(work_points[0].y, untouched.y);
}

}  // namespace
