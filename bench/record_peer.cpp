// record-peer: what kvirl-record does, written as a plain SDL2 program
// would write it, for kvirl-bench to measure kvirl-record against.
//
//   record-peer FRAMES KEYS FIGURE...
//
// Loads the figure files (records "x,y,z,pen", at most 2100 a file),
// then draws FRAMES frames into an offscreen 640 x 350 8-bit surface with
// SDL's software renderer, as kvirl-record's viewer does on its headless
// host: each frame clears, then every figure, last one first, is turned
// about x, y and z and projected with the viewer's fixed-point formulas
// (plain scalar code: the viewer's Q14 sine and cosine tables, products
// in 32 bits, shifts
// toward minus infinity, the perspective factor 1024 * -360 / (z - 360))
// and drawn: each run of connected lines of one colour with one
// SDL_RenderDrawLines call, single points with SDL_RenderDrawPoints. After
// frame k the k-th byte of KEYS, if any, changes the speeds as the viewer's
// Q, W and E keys do (one faster about x, y or z), and the angles advance.
// Exit status 0, or 1 with a message when a file cannot be read or SDL
// fails.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "figure/trig.h"  // the viewer's Q14 tables, the same data

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 350;
constexpr int MOST_POINTS = 2100;

struct Point {
    int16_t x, y, z, pen;
};

struct Figure {
    std::vector<Point> points;
    int angle_x = 0, angle_y = 0, angle_z = 0;
};

bool load(const char* path, Figure& f) {
    FILE* in = std::fopen(path, "r");
    if (!in) return false;
    int x, y, z, pen;
    while (f.points.size() < size_t(MOST_POINTS) && std::fscanf(in, "%d,%d,%d,%d", &x, &y, &z, &pen) == 4)
        f.points.push_back({int16_t(x), int16_t(y), int16_t(z), int16_t(pen)});
    std::fclose(in);
    return !f.points.empty();
}

// (a, b) turned by the angle: (a C - b S) >> 14, (a S + b C) >> 14.
void turn(int16_t& a, int16_t& b, int angle) {
    int32_t s = sin_q14[angle], c = cos_q14[angle];
    int32_t na = (a * c - b * s) >> 14;
    int32_t nb = (a * s + b * c) >> 14;
    a = int16_t(na);
    b = int16_t(nb);
}

void project(const Figure& f, std::vector<SDL_Point>& screen) {
    screen.resize(f.points.size());
    for (size_t i = 0; i < f.points.size(); ++i) {
        Point p = f.points[i];
        if (f.angle_x) turn(p.y, p.z, f.angle_x);
        if (f.angle_y) turn(p.z, p.x, f.angle_y);
        if (f.angle_z) turn(p.x, p.y, f.angle_z);
        int16_t divisor = int16_t(p.z - 360);
        if (divisor == 0) divisor = 1;  // the viewer would stop with the divide error; the figures here never get there
        int32_t d = (-360 * 1024) / divisor;
        int64_t sx = (int64_t(p.x) * 1321 * d) >> 20;
        int32_t sy = (int32_t(p.y) * d) >> 10;
        screen[i] = {int16_t(320 + int16_t(sx)), int16_t(175 - int16_t(sy))};
    }
}

const uint8_t PALETTE[16][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                                {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                                {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

void set_colour(SDL_Renderer* r, int c) { SDL_SetRenderDrawColor(r, PALETTE[c][0], PALETTE[c][1], PALETTE[c][2], 255); }

void faster(int& speed) {
    speed = speed >= 0 ? speed + 1 : speed - 1;
    if (speed > 25) speed = 25;
    if (speed < -25) speed = -25;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: record-peer FRAMES KEYS FIGURE...\n");
        return 1;
    }
    const int frames = std::atoi(argv[1]);
    const char* keys = argv[2];
    std::vector<Figure> figures(size_t(argc - 3));
    for (int i = 3; i < argc; ++i)
        if (!load(argv[i], figures[size_t(i - 3)])) {
            std::fprintf(stderr, "record-peer: cannot read %s\n", argv[i]);
            return 1;
        }

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "record-peer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Color colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {PALETTE[i][0], PALETTE[i][1], PALETTE[i][2], 255};
    SDL_SetPaletteColors(surface->format->palette, colours, 0, 16);

    int speed_x = 0, speed_y = 0, speed_z = 0;
    SDL_Point previous = {0, 0};
    std::vector<SDL_Point> screen, run;
    for (int frame = 1; frame <= frames; ++frame) {
        set_colour(renderer, 0);
        SDL_RenderClear(renderer);
        for (size_t k = figures.size(); k-- > 0;) {
            const Figure& f = figures[k];
            project(f, screen);
            int run_colour = -1;
            auto flush = [&] {
                if (run.size() >= 2) {
                    set_colour(renderer, run_colour);
                    SDL_RenderDrawLines(renderer, run.data(), int(run.size()));
                }
                run.clear();
                run_colour = -1;
            };
            for (size_t i = 0; i < f.points.size(); ++i) {
                int8_t pen = int8_t(f.points[i].pen & 0xFF);
                if (pen > 0) {
                    int colour = pen & 15;
                    if (colour != run_colour) {
                        flush();
                        run_colour = colour;
                        run.push_back(previous);
                    }
                    run.push_back(screen[i]);
                } else {
                    flush();
                    if (pen < 0) {
                        set_colour(renderer, (pen == -128 ? 128 : -pen) & 15);
                        SDL_RenderDrawPoints(renderer, &screen[i], 1);
                    }
                }
                previous = screen[i];
            }
            flush();
        }
        SDL_RenderFlush(renderer);

        if (keys[0] != '\0' && size_t(frame) <= std::strlen(keys)) {
            switch (keys[frame - 1]) {
            case 'q': faster(speed_x); break;
            case 'w': faster(speed_y); break;
            case 'e': faster(speed_z); break;
            default: break;
            }
        }
        for (Figure& f : figures) {
            f.angle_x = (f.angle_x + speed_x + 360) % 360;
            f.angle_y = (f.angle_y + speed_y + 360) % 360;
            f.angle_z = (f.angle_z + speed_z + 360) % 360;
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return 0;
}
