// kvirl-look-bench: what the window's monitor look (host/monitor_look.h)
// costs a frame, at the window's default 960 x 720 and at 1440 x 1080, on
// the CPU's picture that the window's software ways draw: the sharp
// picture alone, the look alone over every row (a frame whose every row
// changed, the most the look is asked), and both.
//
//   kvirl-look-bench [benchmark options]
//
// The page: lines in every colour on every row; the look's work does not
// depend on what the pixels hold.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/monitor_look.h"
#include "host/picture.h"
#include "host/sharp_scaler.h"
#include "pc/ega_adapter.h"

namespace {

// A page of diagonal lines in every colour, every row lit somewhere.
std::vector<uint8_t> page_of_lines() {
    std::vector<uint8_t> page(size_t(PAGE_WIDTH) * PAGE_HEIGHT, 0);
    for (int y = 0; y < PAGE_HEIGHT; ++y)
        for (int k = 0; k < 16; ++k) page[size_t(y) * PAGE_WIDTH + size_t((y + k * 40) % PAGE_WIDTH)] = uint8_t(k);
    return page;
}

struct Picture {
    int w, h;
    SharpScaler scaler;
    MonitorLook look;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> page = page_of_lines();
    Picture(int width, int height) : w(width), h(height), pixels(size_t(width) * size_t(height)) {
        scaler.configure(w, h, sharp_multiples(w, h, INT64_MAX), EGA_DEFAULT_PALETTE);
        look.configure(w, h);
    }
    void scale() { scaler.scale(page.data(), RowBand{0, h}, pixels.data(), w); }
};

void bm_picture(benchmark::State& state) {
    Picture p(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        p.scale();
        benchmark::DoNotOptimize(p.pixels.data());
    }
}

void bm_look(benchmark::State& state) {
    Picture p(int(state.range(0)), int(state.range(1)));
    p.scale();
    for (auto _ : state) {
        p.look.apply(p.pixels.data(), p.w, 0, p.h);
        benchmark::DoNotOptimize(p.pixels.data());
    }
    state.counters["active"] = p.look.active() ? 1 : 0;
}

void bm_picture_and_look(benchmark::State& state) {
    Picture p(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        p.scale();
        p.look.apply(p.pixels.data(), p.w, 0, p.h);
        benchmark::DoNotOptimize(p.pixels.data());
    }
}

}  // namespace

BENCHMARK(bm_picture)->Args({960, 720})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_look)->Args({960, 720})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_picture_and_look)->Args({960, 720})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
