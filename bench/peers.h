// The two peers the frame is measured against.
//
// Floor: a plain one-byte-per-pixel 640 x 350 buffer, cleared with memset,
// lines clipped like the program's clipper and drawn pixel by pixel with
// the same Bresenham rules (start at the left or top end, ties step
// diagonally), so it sets exactly the pixels the program sets.
//
// SDL2: the library's own software renderer on an offscreen 8-bit surface
// with the 16-colour palette, used as it is meant to be used: one
// SDL_RenderDrawLines call per run of connected lines of one colour, one
// SDL_RenderDrawPoints call per run of single points of one colour.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/scenes.h"

constexpr int FLOOR_WIDTH = 640;
constexpr int FLOOR_HEIGHT = 350;

// Clears the buffer and draws the frame's elements into it.
void floor_draw_frame(uint8_t* buffer, const std::vector<DrawElement>& frame);

struct SDL_Surface;
struct SDL_Renderer;

// One call of the SDL peer: a run of connected lines or of single points.
struct SdlBatch {
    bool lines;
    uint8_t colour;
    int first;   // index of the run's first point in SdlScene::points
    int count;   // points in the run (lines: count - 1 lines)
};

struct SdlFrame {
    std::vector<int> points;      // x, y pairs (SDL_Point layout: two ints)
    std::vector<SdlBatch> batches;
};

class SdlPeer {
public:
    SdlPeer();   // exits with a message when SDL cannot make the renderer
    ~SdlPeer();
    SdlPeer(const SdlPeer&) = delete;
    SdlPeer& operator=(const SdlPeer&) = delete;

    static SdlFrame batch_frame(const std::vector<DrawElement>& frame);
    // Clears, draws the batches and flushes the renderer's queue.
    void draw_frame(const SdlFrame& frame);
    // The surface's colour indices, row by row (640 x 350).
    std::vector<uint8_t> pixels() const;

private:
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};
