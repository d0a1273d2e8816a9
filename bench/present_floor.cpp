// present-floor: the cost of presenting alone, the floor that window_cpu.sh
// measures the viewer's window against.
//
//   present-floor [SECONDS [WIDTH HEIGHT]]
//
// Opens a window of WIDTH x HEIGHT (default 640 x 480) and, 60 times a
// second for SECONDS (default 10), streams a blank 640 x 350 picture into
// a texture and draws it stretched to the largest 4:3 rectangle of the
// window, then presents. The pace is a fixed 60 Hz tick against absolute
// deadlines of the monotonic clock. Nothing else happens: no emulation, no
// drawing, so its CPU time is what the window alone costs on this machine.
#include <SDL.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 350;
constexpr long FRAME_NS = 1000000000L / 60;

void add_ns(timespec& t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

// The largest 4:3 rectangle centred in the window.
SDL_Rect picture_rect(int w, int h) {
    int pw = w, ph = w * 3 / 4;
    if (ph > h) {
        ph = h;
        pw = h * 4 / 3;
    }
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    int width = argc > 3 ? std::atoi(argv[2]) : 640;
    int height = argc > 3 ? std::atoi(argv[3]) : 480;
    if (seconds <= 0 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: present-floor [SECONDS [WIDTH HEIGHT]]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Window* window = SDL_CreateWindow("present-floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH, PICTURE_HEIGHT)
                                    : nullptr;
    if (!texture) {
        std::fprintf(stderr, "present-floor: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<uint32_t> blank(size_t(PICTURE_WIDTH) * PICTURE_HEIGHT, 0);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) std::printf("present-floor: renderer %s\n", info.name);
    std::fflush(stdout);

    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    long frames = long(seconds * 60);
    for (long f = 0; f < frames; ++f) {
        SDL_Event e;
        bool quit = false;
        while (SDL_PollEvent(&e)) quit |= e.type == SDL_QUIT;
        if (quit) break;
        SDL_UpdateTexture(texture, nullptr, blank.data(), PICTURE_WIDTH * 4);
        int w, h;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        SDL_Rect dst = picture_rect(w, h);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        SDL_RenderPresent(renderer);
        add_ns(deadline, FRAME_NS);
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
            deadline = now;  // a late frame is not made up for
        else
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
