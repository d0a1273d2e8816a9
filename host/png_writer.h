// PNG screenshots of kvirl-record: an 8-bit palette image whose pixel
// values are the colour indices 0..15 and whose 16-entry palette is the
// default palette of mode 10h; 640 x 350, or 640 x 480 with aspect.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the frame (640 x 350 colour indices) to f. False with a message.
bool write_png(FILE* f, const uint8_t* indices, bool aspect, std::string& error);
