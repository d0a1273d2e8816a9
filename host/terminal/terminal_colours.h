// The terminal colours the EGA's sixteen are written in.
#pragma once

#include <cstdint>

#include "host/terminal/terminal_picture.h"

// The terminal colour of each EGA colour (index 0..15) at a colour depth:
// 0xRRGGBB in truecolor, otherwise a palette index: the ANSI colour of the
// same name with 16 colours, its normal one with 8, and the nearest of the
// 256-colour cube and grey ramp with 256.
void terminal_colours(TerminalColours depth, uint32_t out[16]);

// The squared distance of two colours 0xRRGGBB.
uint32_t rgb_distance(uint32_t a, uint32_t b);
