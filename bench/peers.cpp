// The floor and the SDL2 peer of the frame benchmarks.
#include "bench/peers.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/ega_adapter.h"

// Cohen-Sutherland outcode against the screen: 1 below, 2 above, 4 right, 8 left.
static int outcode(int x, int y) {
    // The two tests on an axis exclude each other, so a code holds at most one vertical and one
    // horizontal bit, and 0 means on the screen. A point at (-5, FLOOR_HEIGHT) gets 1 | 8 = 9.
    int c = y > FLOOR_HEIGHT - 1 ? 1 : (y < 0 ? 2 : 0);
    return c | (x > FLOOR_WIDTH - 1 ? 4 : (x < 0 ? 8 : 0));
}

// Cuts the line to the screen as the program's clipper does (lowest outcode
// bit first, endpoint 1 always the outside one, quotients truncated toward
// zero); false when nothing is left.
static bool clip(int& x1, int& y1, int& x2, int& y2) {
    for (;;) {
        int c1 = outcode(x1, y1), c2 = outcode(x2, y2);
        // A shared bit means both ends lie beyond the same edge. Passing this test also keeps the
        // divisions below from dividing by zero: if end 1 is outside an edge that end 2 is not,
        // their coordinates on that axis differ.
        if (c1 & c2) return false;
        if ((c1 | c2) == 0) return true;
        if (c1 == 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
        }
        // One pass moves one end onto one edge, then the codes are taken again, because the new
        // point may still be off the screen sideways. From (0, -10) to (30, 10) the top edge gives
        // x1 = 0 + 30 * 10 / 20 = 15.
        if (c1 & 3) {
            int e = c1 & 1 ? FLOOR_HEIGHT - 1 : 0;
            // This needs the old y1, so y1 is set to the edge only afterwards.
            x1 = x1 + (x2 - x1) * (e - y1) / (y2 - y1);
            y1 = e;
        } else {
            int e = c1 & 4 ? FLOOR_WIDTH - 1 : 0;
            y1 = y1 + (y2 - y1) * (e - x1) / (x2 - x1);
            x1 = e;
        }
    }
}

// Per-pixel Bresenham between two points on the screen.
static void line(uint8_t* buffer, int x1, int y1, int x2, int y2, uint8_t colour) {
    int adx = std::abs(x2 - x1), ady = std::abs(y2 - y1);
    if (adx > ady) {                      // x-major: from the left end
        if (x2 < x1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // A level line gets the negative step but never takes it: with ady 0, e starts at -adx and
        // stays there.
        int row_step = y2 > y1 ? FLOOR_WIDTH : -FLOOR_WIDTH;
        uint8_t* p = buffer + y1 * FLOOR_WIDTH + x1;
        // The sign of e chooses between a straight and a diagonal step. With adx 4 and ady 2 it
        // runs 0, -4, 0, -4, so the steps alternate diagonal and straight, and the rows are 0, 1,
        // 1, 2, 2.
        int e = 2 * ady - adx;
        *p = colour;
        for (int i = 0; i < adx; ++i) {
            if (e >= 0) {                 // ties step diagonally
                p += row_step;
                e += 2 * (ady - adx);
            } else {
                e += 2 * ady;
            }
            *++p = colour;
        }
    } else {                              // y-major (and vertical, single point): from the top end
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        int column_step = x2 > x1 ? 1 : -1;
        uint8_t* p = buffer + y1 * FLOOR_WIDTH + x1;
        int e = 2 * adx - ady;
        *p = colour;
        for (int i = 0; i < ady; ++i) {
            if (e >= 0) {                 // ties step diagonally
                p += column_step;
                e += 2 * (adx - ady);
            } else {
                e += 2 * adx;
            }
            p += FLOOR_WIDTH;
            *p = colour;
        }
    }
}

// Elements are drawn in list order over a cleared page, so a later one overwrites an earlier one
// where they meet. The buffer must hold FLOOR_WIDTH * FLOOR_HEIGHT bytes, one colour index each.
void floor_draw_frame(uint8_t* buffer, const std::vector<DrawElement>& frame) {
    std::memset(buffer, 0, FLOOR_WIDTH * FLOOR_HEIGHT);
    for (const DrawElement& d : frame) {
        if (d.is_line) {
            // The clipper changes its arguments, so it works on copies and the frame stays
            // reusable.
            int x1 = d.x1, y1 = d.y1, x2 = d.x2, y2 = d.y2;
            if (clip(x1, y1, x2, y2)) line(buffer, x1, y1, x2, y2, d.colour);
        } else if (uint16_t(d.x2) < FLOOR_WIDTH && uint16_t(d.y2) < FLOOR_HEIGHT) {
            // A point uses only the second coordinate pair. The unsigned casts turn a negative
            // coordinate into a large one, -1 into 65535, so one comparison rejects both sides.
            buffer[d.y2 * FLOOR_WIDTH + d.x2] = d.colour;
        }
    }
}

SdlPeer::SdlPeer() {
    // An indexed surface stores a palette index per pixel, which lets pixels() return colour
    // numbers in the floor's form.
    surface = SDL_CreateRGBSurfaceWithFormat(0, FLOOR_WIDTH, FLOOR_HEIGHT, 8, SDL_PIXELFORMAT_INDEX8);
    if (!surface) {
        std::fprintf(stderr, "kvirl-bench: SDL surface: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_Palette* palette = SDL_AllocPalette(16);
    SDL_Color colours[16];
    for (int i = 0; i < 16; ++i) {
        uint32_t rgb = EGA_DEFAULT_PALETTE[i];
        colours[i] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
    }
    SDL_SetPaletteColors(palette, colours, 0, 16);
    SDL_SetSurfacePalette(surface, palette);
    SDL_FreePalette(palette);  // the surface holds its own reference
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        std::fprintf(stderr, "kvirl-bench: SDL software renderer: %s\n", SDL_GetError());
        std::exit(1);
    }
}

SdlPeer::~SdlPeer() {
    // The renderer draws into the surface without owning it, so it goes first.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// Joins neighbouring elements of one colour into a single SDL call. Only consecutive elements are
// merged, which keeps the drawing order. Lines A-B and B-C become the points A, B, C with a count
// of 3.
SdlFrame SdlPeer::batch_frame(const std::vector<DrawElement>& frame) {
    SdlFrame f;
    auto push = [&](int x, int y) {
        f.points.push_back(x);
        f.points.push_back(y);
    };
    for (size_t i = 0; i < frame.size(); ++i) {
        const DrawElement& d = frame[i];
        // The start is counted in points, not in stored numbers, hence the division by 2.
        SdlBatch b{d.is_line, d.colour, int(f.points.size() / 2), 0};
        if (d.is_line) {
            push(d.x1, d.y1);
            push(d.x2, d.y2);
            b.count = 2;
            // The index moves along with the run, so frame[i] is the last line joined, and the
            // next must start exactly where it ends.
            while (i + 1 < frame.size() && frame[i + 1].is_line && frame[i + 1].colour == d.colour &&
                   frame[i + 1].x1 == frame[i].x2 && frame[i + 1].y1 == frame[i].y2) {
                ++i;
                push(frame[i].x2, frame[i].y2);
                ++b.count;
            }
        } else {
            push(d.x2, d.y2);
            b.count = 1;
            // Points need only the same colour, as nothing connects them.
            while (i + 1 < frame.size() && !frame[i + 1].is_line && frame[i + 1].colour == d.colour) {
                ++i;
                push(frame[i].x2, frame[i].y2);
                ++b.count;
            }
        }
        f.batches.push_back(b);
    }
    return f;
}

void SdlPeer::draw_frame(const SdlFrame& frame) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // The flat list is read as SDL_Point pairs, so x and y must stay adjacent and in that order.
    const SDL_Point* points = reinterpret_cast<const SDL_Point*>(frame.points.data());
    for (const SdlBatch& b : frame.batches) {
        uint32_t rgb = EGA_DEFAULT_PALETTE[b.colour];
        SDL_SetRenderDrawColor(renderer, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
        if (b.lines) SDL_RenderDrawLines(renderer, points + b.first, b.count);
        else SDL_RenderDrawPoints(renderer, points + b.first, b.count);
    }
    // SDL may queue draw calls; flushing makes the drawing happen within this call and before
    // pixels() reads the surface.
    SDL_RenderFlush(renderer);
}

std::vector<uint8_t> SdlPeer::pixels() const {
    std::vector<uint8_t> out(size_t(FLOOR_WIDTH) * FLOOR_HEIGHT);
    const uint8_t* p = static_cast<const uint8_t*>(surface->pixels);
    // Rows are copied singly because the surface's pitch may be wider than the picture.
    for (int y = 0; y < FLOOR_HEIGHT; ++y)
        std::memcpy(&out[size_t(y) * FLOOR_WIDTH], p + y * surface->pitch, FLOOR_WIDTH);
    return out;
}
