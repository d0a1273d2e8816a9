// Nearest palette colour: plain squared distance in 8-bit RGB over colours
// 1..15. Unweighted on purpose: black is then nearest to dark grey (85 off
// in each channel), where a weighting that makes red differences cheap
// would turn it red.
#include "tools/import/palette.h"

#include <cmath>

const uint32_t EGA_PALETTE_RGB[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

int to_byte(float v) {
    if (!(v > 0.0f)) return 0;  // also a value that is not a number
    if (v >= 1.0f) return 255;
    return int(std::lround(v * 255.0f));
}

}  // namespace

uint8_t nearest_palette_colour(float r, float g, float b) {
    const int R = to_byte(r), G = to_byte(g), B = to_byte(b);
    uint8_t best = 15;
    long best_distance = -1;
    for (uint8_t c = 1; c < 16; ++c) {
        const int pr = int(EGA_PALETTE_RGB[c] >> 16), pg = int(EGA_PALETTE_RGB[c] >> 8 & 0xFF),
                  pb = int(EGA_PALETTE_RGB[c] & 0xFF);
        const long d = long(R - pr) * (R - pr) + long(G - pg) * (G - pg) + long(B - pb) * (B - pb);
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = c;
        }
    }
    return best;
}
