#include "ega/ega.h"

EgaState ega_state = {
    0, 0, 0, 0,          // line endpoints
    0xA000,              // draw_segment: page 0
    {0xA000, 0xA800},    // page_segment
    {0x0000, 0x8000},    // page_start
    0, 0, EGA_MAX_X, EGA_MAX_Y,  // clip window: the whole screen
    0,                   // fast_clear
    EGA_NO_SAVED_MODE,   // saved_mode
    0x0F,                // colour
};

void ega_reset_state() {
    ega_state = EgaState{0, 0, 0, 0, 0xA000, {0xA000, 0xA800}, {0x0000, 0x8000},
                         0, 0, EGA_MAX_X, EGA_MAX_Y, 0, EGA_NO_SAVED_MODE, 0x0F};
}
