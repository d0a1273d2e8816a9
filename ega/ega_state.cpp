// The kernel's state record and its start values.
#include "ega/ega.h"

static constexpr EgaState EGA_START_STATE = {
    0, 0, 0, 0,                  // line endpoints
    0xA000,                      // draw_segment: page 0
    {0xA000, 0xA800},            // page_segment: plane offsets 0000h and 8000h
    {0x0000, 0x8000},            // page_start: the same offsets as display starts
    0, 0, EGA_MAX_X, EGA_MAX_Y,  // clip window: the whole screen
    0,                           // fast_clear: decided by ega_open
    EGA_NO_SAVED_MODE,           // saved_mode: none yet
    0x0F,                        // colour
};

EgaState ega_state = EGA_START_STATE;

void ega_reset_state() { ega_state = EGA_START_STATE; }
