// The EGA's colours as a terminal's; see terminal_colours.h.
#include "host/terminal/terminal_colours.h"

#include "pc/ega_adapter.h"

uint32_t rgb_distance(uint32_t a, uint32_t b) {
    int dr = int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF);
    int dg = int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF);
    int db = int(a & 0xFF) - int(b & 0xFF);
    return uint32_t(dr * dr + dg * dg + db * db);
}

// The terminal colour of each EGA colour in each colour depth.
void terminal_colours(TerminalColours depth, uint32_t out[16]) {
    // The 16-colour terminal palette in ANSI order (black, red, green,
    // yellow, blue, magenta, cyan, white, then the bright ones) against
    // the EGA's (black, blue, green, cyan, red, magenta, brown, ...).
    static const uint8_t ANSI_16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // Eight colours: the bright ones as their normal ones, dark grey as
    // light grey so that it stays visible on black.
    static const uint8_t ANSI_8[16] = {0, 4, 2, 6, 1, 5, 3, 7, 7, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 16; ++i) {
        switch (depth) {
        case TerminalColours::TRUECOLOR: out[i] = EGA_DEFAULT_PALETTE[i]; break;
        case TerminalColours::INDEXED_16: out[i] = ANSI_16[i]; break;
        case TerminalColours::INDEXED_8: out[i] = ANSI_8[i]; break;
        case TerminalColours::INDEXED_256: {
            // The nearest of the fixed 240 (the colour cube and the grey
            // ramp); the first 16 are the user's to change.
            static const int LEVEL[6] = {0, 95, 135, 175, 215, 255};
            uint32_t best = 16, best_d = UINT32_MAX;
            for (uint32_t p = 16; p < 256; ++p) {
                uint32_t rgb;
                if (p < 232) {
                    uint32_t k = p - 16;
                    rgb = uint32_t(LEVEL[k / 36]) << 16 | uint32_t(LEVEL[k / 6 % 6]) << 8 | uint32_t(LEVEL[k % 6]);
                } else {
                    uint32_t v = 8 + 10 * (p - 232);
                    rgb = v << 16 | v << 8 | v;
                }
                uint32_t d = rgb_distance(rgb, EGA_DEFAULT_PALETTE[i]);
                if (d < best_d) {
                    best_d = d;
                    best = p;
                }
            }
            out[i] = best;
            break;
        }
        }
    }
}
