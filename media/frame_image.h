// Geometry and colours shared by the image writers of kvirl-record.
//
// A frame is the 640 x 350 colour indices (0..15) that the adapter scans
// out. Images are 640 x 350, or 640 x 480 with --aspect, the 4:3 picture
// of a monitor: output row r repeats source row r * 350 / 480 (nearest
// neighbour, rows only; columns stay as they are).
#pragma once

#include <cstdint>

#include "pc/ega_adapter.h"

constexpr int IMAGE_WIDTH = SCAN_WIDTH;    // 640
constexpr int ASPECT_HEIGHT = 480;         // rows of the 4:3 picture
constexpr int PALETTE_SIZE = 16;

inline int image_height(bool aspect) { return aspect ? ASPECT_HEIGHT : SCAN_HEIGHT; }

// Source row shown in output row r: r itself, or r * 350 / 480 rounded down.
inline int image_source_row(int r, bool aspect) { return aspect ? r * SCAN_HEIGHT / ASPECT_HEIGHT : r; }

// Palette entry i as red, green and blue bytes.
inline uint8_t palette_red(int i) { return uint8_t(EGA_DEFAULT_PALETTE[i] >> 16); }
inline uint8_t palette_green(int i) { return uint8_t(EGA_DEFAULT_PALETTE[i] >> 8); }
inline uint8_t palette_blue(int i) { return uint8_t(EGA_DEFAULT_PALETTE[i]); }
