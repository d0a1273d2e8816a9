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
// window's origin.
#include "ega/ega.h"
#include "pc/ega_adapter.h"

namespace {

// On either bus of the adapter (see ega_line.cpp): the drawing bus in
// normal runs, the entry points while a test traces.
template <class Bus>
PC_HOT void plot(Bus& bus, int16_t x, int16_t y) {
    uint16_t ux = uint16_t(x);
    uint16_t offset = uint16_t(uint16_t(y) * EGA_ROW_BYTES + (ux >> 3));  // y * 80 + x / 8, 16-bit
    uint8_t mask = uint8_t(0x80 >> (ux & 7));                             // bit 7 is the leftmost pixel
    bus.out16(PORT_GC_INDEX, uint16_t(GC_BIT_MASK | mask << 8));
    uint16_t segment = ega_state.draw_segment;
    uint8_t v = bus.read8(segment, offset);  // loads the latches
    bus.write8(segment, offset, v);
    bus.finish();
}

}  // namespace

void ega_plot(int16_t x, int16_t y) {
    if (PcDrawBus::usable()) {
        PcDrawBus bus;
        plot(bus, x, y);
    } else {
        PcPortBus bus;
        plot(bus, x, y);
    }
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
