// present-floor: the cost of presenting alone, the floor that window_cpu.sh
// measures the viewer's window against.
//
//   present-floor [SECONDS [WIDTH HEIGHT]]
//
// The plainest way to show a 640 x 350 picture as 4:3 with SDL2, so that a
// ratio against it means the same on every machine:
//
// - the default renderer (SDL_CreateRenderer with index -1 and no flags)
//   in a window of WIDTH x HEIGHT (default 960 x 720, the viewer's window);
// - a 640 x 350 ARGB8888 streaming texture, filled and uploaded whole
//   every frame;
// - SDL_RenderSetLogicalSize(640, 480) with the default scale quality, so
//   the renderer stretches it to the largest 4:3 rectangle itself;
// - SDL_RenderClear, SDL_RenderCopy, SDL_RenderPresent;
// - 60 frames a second on absolute deadlines of the monotonic clock, a
//   late frame not made up for; events are taken every frame.
//
// It runs for SECONDS (default 10) and ends, or ends at a quit event.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/frame_clock.h"

namespace {

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 350;

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    int width = argc > 3 ? std::atoi(argv[2]) : 960;
    int height = argc > 3 ? std::atoi(argv[3]) : 720;
    if (seconds <= 0 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: present-floor [SECONDS [WIDTH HEIGHT]]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("present-floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH, PICTURE_HEIGHT)
                                    : nullptr;
    if (!texture || SDL_RenderSetLogicalSize(renderer, PICTURE_WIDTH, 480) != 0) {
        std::fprintf(stderr, "present-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) std::printf("present-floor: renderer %s\n", info.name);
    std::fflush(stdout);

    std::vector<uint32_t> picture(size_t(PICTURE_WIDTH) * PICTURE_HEIGHT);
    const int64_t frames = int64_t(seconds * 60);
    int64_t deadline = monotonic_ns() + FRAME_NS;
    for (int64_t f = 0; f < frames; ++f) {
        SDL_Event e;
        bool quit = false;
        while (SDL_PollEvent(&e)) quit |= e.type == SDL_QUIT;
        if (quit) break;

        // A grey that changes every frame, so that every upload carries new data.
        uint32_t grey = uint32_t(f & 0x7F);
        uint32_t colour = 0xFF000000u | grey << 16 | grey << 8 | grey;
        for (uint32_t& p : picture) p = colour;
        SDL_UpdateTexture(texture, nullptr, picture.data(), PICTURE_WIDTH * int(sizeof(uint32_t)));
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);

        int64_t now = monotonic_ns();
        if (now >= deadline) {
            deadline = now + FRAME_NS;  // late: the lost time is not made up for
        } else {
            sleep_until_ns(deadline);
            deadline += FRAME_NS;
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
