// Line drawing: ega_line and ega_draw_line, on a bus of their own (the
// drawing itself is in ega_draw.h).
#include "ega/ega.h"
#include "ega/ega_draw.h"

void ega_line() {
    pc_draw_run([&](auto& bus) PC_HOT_LAMBDA { ega_line_on(bus); });
}

void ega_draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    ega_state.line_x1 = x1;
    ega_state.line_y1 = y1;
    ega_state.line_x2 = x2;
    ega_state.line_y2 = y2;
    ega_line();
}
