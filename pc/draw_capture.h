// What the kernel drew, as lines and points, per display page: the
// vectors behind a frame, for the SVG of what is on display.
//
// The kernel tells the capture, when one is attached, of every line it
// hands to its line drawer (the endpoints after clipping, both on the
// screen) and every pixel it plots, with the page it draws on and the
// Set/Reset colour in force, as the bus it draws on holds it (the kernel
// draws with Enable Set/Reset 0Fh); and of every page clear. Each page keeps the
// elements drawn on it since it was last cleared, in drawing order, so the
// list of the page at the display start address is the frame on display.
// A mode set that clears display memory empties every list.
//
// Nothing is attached in a normal run. Every bus tells the capture
// (pc/ega_adapter.h, capturing() and set_reset_register()): the port bus
// while a test traces the adapter, else the drawing bus, chosen per run of
// drawing (a figure, a line) as PcCaptureDrawBus while a capture is
// attached and PcDrawBus, which has no test of it, while none is. So a
// run without SVG pays one test of a null pointer per run of drawing, and
// one with SVG draws as fast, plus the elements' copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/ega_adapter.h"

struct CapturedElement {
    int16_t x1, y1;  // a line's first endpoint, or the point
    int16_t x2, y2;  // a line's second endpoint; the point again for a point
    uint8_t colour;  // 0..15: the Set/Reset colour the element was drawn in
    bool point;      // a plotted pixel, not a line
};

struct DrawCapturePage {
    uint16_t start = 0;                 // plane offset of the page's first byte
    std::vector<CapturedElement> elements;  // since the page was last cleared
    bool overflowed = false;            // more than DRAW_CAPTURE_MAX_ELEMENTS were drawn
};

// Elements kept per page. The program clears its draw page every frame, so
// only a page drawn on for ever without a clear reaches it; what is drawn
// after that is not kept, and the page says so.
constexpr size_t DRAW_CAPTURE_MAX_ELEMENTS = size_t(1) << 22;

struct DrawCapture {
    std::vector<DrawCapturePage> pages;  // in the order first drawn on

    // The page that starts at plane offset start, made when missing.
    DrawCapturePage& page(uint16_t start);
    // The page on display now (start address), or null when nothing was
    // drawn on it since the capture was attached.
    const DrawCapturePage* shown() const;
};

// Attached by a host or kvirl-record that saves SVGs; null otherwise.
extern DrawCapture* pc_draw_capture;

// A line or a point drawn on the page at plane offset page, with
// set_reset, Graphics Controller register 00h, in force (its low four bits
// are the colour). Out of line, but not cold: PcCaptureDrawBus calls them
// for every element, and the hosts draw on it whenever their screen is
// open, so its runs must not be laid out as the rare path.
[[gnu::noinline]] void pc_capture_line(uint16_t page, uint8_t set_reset, int x1, int y1, int x2, int y2);
[[gnu::noinline]] void pc_capture_point(uint16_t page, uint8_t set_reset, int x, int y);
[[gnu::cold, gnu::noinline]] void pc_capture_clear(uint16_t page);
// Every page's list emptied (display memory cleared by a mode set).
[[gnu::cold, gnu::noinline]] void pc_capture_clear_all();
