// The lines and points drawn per page (see draw_capture.h).
#include "pc/draw_capture.h"

// Drawing calls go through add() to the list of their page, found by start offset, and shown()
// picks the list at the adapter's current start address. While this pointer is null, the capture
// functions return at once.
DrawCapture* pc_draw_capture = nullptr;

DrawCapturePage& DrawCapture::page(uint16_t start) {
    for (DrawCapturePage& p : pages)
        if (p.start == start) return p;
    // Growing the vector can move every page, so references from here and pointers from shown()
    // hold only until a page is added.
    pages.push_back(DrawCapturePage{start, {}, false});
    return pages.back();
}

const DrawCapturePage* DrawCapture::shown() const {
    const uint16_t start = pc_ega_start_address();
    for (const DrawCapturePage& p : pages)
        if (p.start == start) return &p;
    return nullptr;
}

static void add(uint16_t page, const CapturedElement& e) {
    DrawCapturePage& p = pc_draw_capture->page(page);
    // At the limit the earliest elements stay, so the list remains an unbroken beginning of the
    // drawing order.
    if (p.elements.size() >= DRAW_CAPTURE_MAX_ELEMENTS) {
        p.overflowed = true;
        return;
    }
    p.elements.push_back(e);
}

// The colour the kernel draws in: Set/Reset, in every plane (Enable
// Set/Reset 0Fh); the register's upper bits play no part.
static uint8_t colour_of(uint8_t set_reset) { return uint8_t(set_reset & 0x0F); }

void pc_capture_line(uint16_t page, uint8_t set_reset, int x1, int y1, int x2, int y2) {
    if (!pc_draw_capture) return;
    add(page, {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), colour_of(set_reset), false});
}

void pc_capture_point(uint16_t page, uint8_t set_reset, int x, int y) {
    if (!pc_draw_capture) return;
    add(page, {int16_t(x), int16_t(y), int16_t(x), int16_t(y), colour_of(set_reset), true});
}

void pc_capture_clear(uint16_t page) {
    if (!pc_draw_capture) return;
    // A missing page is made here too, so shown() then finds an empty list, not null.
    DrawCapturePage& p = pc_draw_capture->page(page);
    p.elements.clear();
    p.overflowed = false;
}

void pc_capture_clear_all() {
    if (!pc_draw_capture) return;
    for (DrawCapturePage& p : pc_draw_capture->pages) {
        p.elements.clear();
        p.overflowed = false;
    }
}
