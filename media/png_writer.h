// PNG screenshots of kvirl-record: an 8-bit palette image whose pixel
// values are the colour indices 0..15 and whose 16-entry palette is the
// default palette of mode 10h; 640 x 350 (with a pHYs chunk of 48:35, so
// that viewers show it 4:3), or 640 x 480 with aspect. Pictures of any
// other size are 8-bit RGB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the frame (640 x 350 colour indices) to f. False with a message.
bool write_png(FILE* f, const uint8_t* indices, bool aspect, std::string& error);
// Writes width x height pixels 0x00RRGGBB as an RGB PNG. False with a message.
bool write_png_rgb(FILE* f, const uint32_t* pixels, int width, int height, std::string& error);

// The pHYs of the 640 x 350 image: pixels per unit across and down.
constexpr unsigned PNG_PAGE_PIXELS_PER_UNIT_X = 48;
constexpr unsigned PNG_PAGE_PIXELS_PER_UNIT_Y = 35;
