// The figure renderer and frame composition.
//
// draw_frame draws on the page that is not on display and then shows it,
// so a half-drawn picture is never seen: flip draw_page, select and clear
// that page, draw the figures last one first (figure 1 ends on top), show
// the page. draw_figure recomputes a dirty figure's screen coordinates
// (copy, rotate x, y, z, project, in one pass: figure/transform.cpp) and
// walks its points in file order.
// The walk loads the colour registers and draws each element exactly as
// ega_set_set_reset, ega_set_enable_set_reset, ega_plot_on_screen and
// ega_clip_line do, through their inline forms (ega/ega_draw.h) on one bus
// of the adapter for the whole figure, so that the adapter's drawing state
// stays in registers from element to element.
//
// Pen byte p (the low byte of pen, signed): 0 only moves, 1..127 draws a
// line from previous_point, -128..-1 plots the point alone; the colour is
// |p| AND 15 (so 16 draws in colour 0, and -128 too). previous_point is
// carried across figures and frames; it starts at the top-left corner.
#include "figure/render.h"

#include "ega/ega.h"
#include "ega/ega_draw.h"
#include "figure/figure_table.h"
#include "figure/transform.h"

uint8_t draw_page = 0;
ScreenPoint previous_point = {0, 0};

constexpr uint8_t ALL_PLANES = 0x0F;
constexpr uint8_t COLOUR_MASK = 0x0F;

void render_reset() {
    draw_page = 0;
    previous_point = {0, 0};
}

// One element on the bus: a pixel, or the line from the previous point.
template <class Bus>
[[gnu::always_inline]] static inline void draw_element(Bus& bus, const EgaWindowView& window, int8_t p,
                                                       ScreenPoint from, int16_t x, int16_t y) {
    if (p < 0) ega_plot_on_screen_on(bus, x, y);
    else ega_clip_line_on(bus, window, from.x, from.y, x, y);
}

// The points of one figure, on one bus of the adapter for the whole walk;
// each element after its colour is loaded is one element() of the bus,
// which picks how to draw it.
template <class Bus>
[[gnu::always_inline]] static inline void draw_points(Bus& bus, const FigureSlot& s, ScreenPoint& previous) {
    const FigurePoint* points = s.points;
    const int16_t* sx = s.screen_x;
    const int16_t* sy = s.screen_y;
    const int count = s.point_count;
    const EgaWindowView window = ega_window_view();  // nothing in the walk moves the window
    for (int i = 0; i < count; ++i) {
        int8_t p = int8_t(uint8_t(points[i].pen));  // only the low byte counts
        int16_t x = sx[i];
        int16_t y = sy[i];
        if (p != 0) {
            int magnitude = p < 0 ? -int(p) : int(p);  // |-128| = 128
            // Load the colour before every element: all four planes take
            // Set/Reset, whatever the CPU data.
            bus.out16(PORT_GC_INDEX, uint16_t(GC_SET_RESET | (magnitude & COLOUR_MASK) << 8));
            bus.out16(PORT_GC_INDEX, uint16_t(GC_ENABLE_SET_RESET | ALL_PLANES << 8));
            bus.element([&](auto& b) PC_HOT_LAMBDA { draw_element(b, window, p, previous, x, y); });
        }
        previous = {x, y};
    }
}

void draw_figure(int slot) {
    FigureSlot& s = figure_table.slots[slot];
    if (s.dirty) transform_figure(slot);  // copy, rotate x, y, z, project; clears dirty
    ScreenPoint previous = previous_point;
    pc_draw_run([&](auto& bus) PC_HOT_LAMBDA { draw_points(bus, s, previous); });
    previous_point = previous;
}

void draw_frame() {
    draw_page = uint8_t(draw_page ^ 1);  // the first frame goes to page 1
    ega_select_draw_page(draw_page);
    ega_clear_page();
    for (int slot = figure_table.figure_count - 1; slot >= 0; --slot) draw_figure(slot);
    ega_show_page(draw_page);
}
