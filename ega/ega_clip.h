// Clipper internals that tests look at.
//
// With a window inside the screen and xmin <= xmax, ymin <= ymax, every
// line is decided after at most four cuts: an endpoint is cut first at a
// horizontal edge, then at a vertical one, and is then inside, or the line
// is rejected. EGA_CLIP_MAX_CUTS only bounds the loop for windows that
// break that rule (ega_set_window stores what it is given).
#pragma once

#include <cstdint>

constexpr uint8_t EGA_CLIP_MAX_CUTS = 8;

// Cuts made by the last ega_clip (0 when it decided at once).
extern uint8_t ega_clip_cuts;
