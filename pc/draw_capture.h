// What the kernel drew, as lines and points, per display page: the
// vectors behind a frame, for the SVG of what is on display.
//
// The kernel tells the capture, when one is attached, of every line it
// hands to its line drawer (the endpoints after clipping, both on the
// screen) and every pixel it plots, with the page it draws on; the colour
// is the Set/Reset colour in force (the kernel draws with Enable
// Set/Reset 0Fh); and of every page clear. Each page keeps the
// elements drawn on it since it was last cleared, in drawing order, so the
// list of the page at the display start address is the frame on display.
// A mode set that clears display memory empties every list.
//
// Nothing is attached in a normal run. While a capture is attached, every
// run of drawing goes through the port bus (PcDrawBus::usable is false),
// which makes the same accesses as the drawing bus and leaves the adapter
// in the same state; only that bus tells the capture. So the drawing bus,
// the one of every run without SVG, carries no test at all: a run without
// SVG pays one test of a null pointer per run of drawing (a figure, a
// line), where the trace hook's is already made.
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

// A line or a point drawn on the page at plane offset page, in the
// Set/Reset colour the adapter holds now.
[[gnu::cold, gnu::noinline]] void pc_capture_line(uint16_t page, int x1, int y1, int x2, int y2);
[[gnu::cold, gnu::noinline]] void pc_capture_point(uint16_t page, int x, int y);
[[gnu::cold, gnu::noinline]] void pc_capture_clear(uint16_t page);
// Every page's list emptied (display memory cleared by a mode set).
[[gnu::cold, gnu::noinline]] void pc_capture_clear_all();
