// The sixteen colours of the EGA's default palette in mode 10h, and the
// nearest of colours 1..15 to a material's colour. Colour 0 is the black
// background: a line in it would not be seen, so no material maps to it.
#pragma once

#include <cstdint>

extern const uint32_t EGA_PALETTE_RGB[16];  // 0xRRGGBB of colour 0..15

// The palette colour 1..15 nearest to (r, g, b), each 0..1 (values outside
// are clamped; a value that is not a number counts as 0). Black and very
// dark colours come out as dark grey or blue.
uint8_t nearest_palette_colour(float r, float g, float b);
