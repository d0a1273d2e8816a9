// The page sampled to a terminal's picture; see terminal_sampler.h.
#include "host/terminal/terminal_sampler.h"

#include <algorithm>

#include "pc/ega_adapter.h"

// Reduces or enlarges a page of colour indices to a grid of samples, each with one colour. resize
// works out which page pixels each sample covers and must come first; it also resets stride and
// offsets, so those are set after it. rows_of then turns changed page rows into sample rows for
// sample to redraw.
void TerminalSampler::resize(int width, int height) {
    w = width;
    h = height;
    stride = width;
    ox = oy = 0;
    auto edges = [](int n, int page, std::vector<uint16_t>& lo, std::vector<uint16_t>& hi) {
        lo.resize(size_t(n));
        hi.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            int a = int(int64_t(i) * page / n);
            int b = int(int64_t(i + 1) * page / n);
            lo[size_t(i)] = uint16_t(a);
            // At least one pixel: at width 1280 on a 640 page, sample 0 would be [0, 0) and
            // becomes [0, 1).
            hi[size_t(i)] = uint16_t(std::max(b, a + 1));
        }
    };
    edges(w, SCAN_WIDTH, x0, x1);
    edges(h, SCAN_HEIGHT, y0, y1);
}

void TerminalSampler::rows_of(RowBand band, int& first, int& end) const {
    first = 0;
    while (first < h && y1[size_t(first)] <= band.first) ++first;
    end = first;
    while (end < h && y0[size_t(end)] < band.end) ++end;
}

bool TerminalSampler::sample(const uint8_t* page, int first, int end, uint8_t* out) const {
    for (int y = first; y < end; ++y) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        uint8_t* row = out + size_t(y + oy) * size_t(stride) + size_t(ox);
        for (int x = 0; x < w; ++x) {
            uint16_t count[16] = {};
            for (int py = y0[size_t(y)]; py < y1[size_t(y)]; ++py) {
                const uint8_t* p = page + size_t(py) * SCAN_WIDTH;
                for (int px = x0[size_t(x)]; px < x1[size_t(x)]; ++px) ++count[p[px] & 15];
            }
            uint8_t best = 0;
            // Any other colour beats black, and a tie keeps the lower index: five pixels of 0, one
            // of 7 and one of 9 give 7.
            for (uint8_t c = 1; c < 16; ++c)
                if (count[c] > count[best] || (best == 0 && count[c] > 0)) best = c;
            row[x] = best;
        }
    }
    return true;
}
