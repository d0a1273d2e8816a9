// The page as an image of any size (see sized_picture.h).
#include "host/sized_picture.h"

#include <algorithm>
#include <cstdint>

#include "pc/ega_adapter.h"

namespace {

constexpr int BLEND_STEPS = 16;  // blends with black: 1/16 .. 15/16 of the colour

uint32_t scaled(uint32_t c, int step) {
    uint32_t r = (c >> 16 & 0xFF) * uint32_t(step) / BLEND_STEPS;
    uint32_t g = (c >> 8 & 0xFF) * uint32_t(step) / BLEND_STEPS;
    uint32_t b = (c & 0xFF) * uint32_t(step) / BLEND_STEPS;
    return r << 16 | g << 8 | b;
}

}  // namespace

void SizedPicture::configure(int width, int height) {
    w = std::max(width, 1);
    h = std::max(height, 1);
    rect = picture_rect(w, h);
    // The CPU computes the picture straight at its size, so the multiples
    // need no budget (as in the window's CPU path).
    scaler.configure(rect.w, rect.h, sharp_multiples(rect.w, rect.h, INT64_MAX), EGA_DEFAULT_PALETTE);
    pixels.assign(size_t(w) * size_t(h), 0);  // the bars stay black
    colours.assign(EGA_DEFAULT_PALETTE, EGA_DEFAULT_PALETTE + 16);
    for (int c = 1; c < 16; ++c)
        for (int step = 1; step < BLEND_STEPS; ++step) colours.push_back(scaled(EGA_DEFAULT_PALETTE[c], step));
    nearest.clear();
    for (size_t i = colours.size(); i-- > 0;) nearest[colours[i]] = uint8_t(i);  // the lowest index of a colour wins
}

const std::vector<uint32_t>& SizedPicture::draw(const uint8_t* page) {
    scaler.scale(page, RowBand{0, rect.h}, pixels.data() + size_t(rect.y) * size_t(w) + size_t(rect.x), w);
    return pixels;
}

uint8_t SizedPicture::index_of(uint32_t pixel) {
    auto found = nearest.find(pixel);
    if (found != nearest.end()) return found->second;
    int best = 0;
    int64_t best_distance = INT64_MAX;
    for (size_t i = 0; i < colours.size(); ++i) {
        int64_t dr = int64_t(pixel >> 16 & 0xFF) - int64_t(colours[i] >> 16 & 0xFF);
        int64_t dg = int64_t(pixel >> 8 & 0xFF) - int64_t(colours[i] >> 8 & 0xFF);
        int64_t db = int64_t(pixel & 0xFF) - int64_t(colours[i] & 0xFF);
        int64_t d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = int(i);
        }
    }
    nearest[pixel] = uint8_t(best);
    return uint8_t(best);
}

const std::vector<uint8_t>& SizedPicture::indexed() {
    indices.resize(pixels.size());
    uint32_t last = pixels.empty() ? 0 : ~pixels[0];
    uint8_t last_index = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != last) {  // runs of one colour (the black around the figures) look up once
            last = pixels[i];
            last_index = index_of(last);
        }
        indices[i] = last_index;
    }
    return indices;
}
