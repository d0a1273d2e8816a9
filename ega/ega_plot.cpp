// Pixel plotting: one pixel of the draw page in the Set/Reset colour.
//
// The caller has loaded Set/Reset with the colour and Enable Set/Reset
// with 0Fh, and chosen the draw page. A pixel is set by programming the
// Bit Mask with its bit alone, reading its byte (which loads the four
// latches with that byte of every plane) and writing to the same byte:
// the masked bit takes the Set/Reset colour in all four planes, the other
// seven bits are written back from the latches unchanged.
//
// ega_plot does no test at all; ega_plot_on_screen drops points off the
// screen, ega_plot_in_window takes coordinates relative to the clip
// window's origin. The pixel itself is set by ega_plot_on (ega_draw.h).
#include "ega/ega.h"
#include "ega/ega_draw.h"

void ega_plot(int16_t x, int16_t y) {
    pc_draw_run([&](auto& bus) PC_HOT_LAMBDA { ega_plot_on(bus, x, y); });
}

void ega_plot_on_screen(int16_t x, int16_t y) {
    // Unsigned comparisons: negative coordinates read as 32768 and more.
    if (uint16_t(x) > uint16_t(EGA_MAX_X)) return;
    if (uint16_t(y) > uint16_t(EGA_MAX_Y)) return;
    ega_plot(x, y);
}

void ega_plot_in_window(int16_t x, int16_t y) {
    int16_t wx = int16_t(x + ega_state.clip_xmin);  // 16-bit sums
    int16_t wy = int16_t(y + ega_state.clip_ymin);
    // Only the right and bottom edges are tested, as unsigned values: a
    // point left of or above the window is plotted while it is not
    // negative, and negative coordinates are dropped.
    if (uint16_t(wx) > uint16_t(ega_state.clip_xmax)) return;
    if (uint16_t(wy) > uint16_t(ega_state.clip_ymax)) return;
    ega_plot(wx, wy);
}
