// The figure renderer and frame composition.
#pragma once

#include <cstdint>

struct ScreenPoint {
    int16_t x;
    int16_t y;
};

extern uint8_t draw_page;            // page being drawn, flipped at the start of every frame
extern ScreenPoint previous_point;   // where the next line starts; never reset during a run

void draw_frame();
void draw_figure(int slot);

// Tests: draw_page and previous_point back to their start values.
void render_reset();
