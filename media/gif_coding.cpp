// The choice between the codings of a frame's rectangle (see gif_coding.h).
#include "media/gif_coding.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr double TRANSPARENT_MARGIN = 1.02;
constexpr double DEFER_MARGIN = 1.06;
// The transparent candidate is tried when at most this share of the
// rectangle changed: where a figure turns, nearly every pixel of its
// rectangle is new or background, and plain coding wins.
constexpr int TRANSPARENT_TRY_SHARE = 4;  // changed pixels * 4 <= rectangle

}  // namespace

const std::vector<uint8_t>& GifCodingPolicy::plain(const uint8_t* pixels, size_t n, int min_code_size) {
    coder.code(pixels, n, min_code_size, best_codes);
    return best_codes;
}

// The rectangle's pixels into `rectangle`; the colours its changed pixels
// need into needed; returns how many changed.
size_t GifCodingPolicy::take_rectangle(const uint8_t* now, const uint8_t* before, size_t stride, int w, int h,
                                       bool needed[256]) {
    rectangle.resize(size_t(w) * size_t(h));
    size_t changed = 0;
    for (int r = 0; r < h; ++r) {
        const uint8_t* a = now + size_t(r) * stride;
        const uint8_t* b = before + size_t(r) * stride;
        std::memcpy(&rectangle[size_t(r) * size_t(w)], a, size_t(w));
        for (int x = 0; x < w; x += 8) {
            int k = std::min(8, w - x);
            if (k == 8 && std::memcmp(a + x, b + x, 8) == 0) continue;
            for (int j = x; j < x + k; ++j)
                if (a[j] != b[j]) {
                    needed[a[j]] = true;
                    ++changed;
                }
        }
    }
    return changed;
}

// Every unchanged pixel transparent; kept in best when shorter.
bool GifCodingPolicy::try_transparent(const uint8_t* now, const uint8_t* before, size_t stride, int w, int h,
                                      int base_bits, const bool needed[256], GifCoding& best) {
    int t = 0;
    while (t < (1 << base_bits) && needed[t]) ++t;
    int bits = t < (1 << base_bits) ? base_bits : base_bits + 1;
    if (bits > 8) return false;
    const size_t n = size_t(w) * size_t(h);
    transparent_pixels.resize(n);
    for (int r = 0; r < h; ++r) {
        const uint8_t* a = now + size_t(r) * stride;
        const uint8_t* b = before + size_t(r) * stride;
        uint8_t* to = &transparent_pixels[size_t(r) * size_t(w)];
        for (int x = 0; x < w; ++x) to[x] = a[x] == b[x] ? uint8_t(t) : a[x];
    }
    other_fill.valid = false;
    GifLzwOptions o;
    o.limit = best_codes.size() - 1;
    o.margin = TRANSPARENT_MARGIN;
    o.keep = &other_fill;
    if (!coder.code(transparent_pixels.data(), n, bits, o, codes)) return false;
    best_codes.swap(codes);
    std::swap(best_fill, other_fill);
    best.kind = bits > base_bits ? GifCoding::WIDE : GifCoding::TRANSPARENT;
    best.transparent = t;
    best.min_code_size = bits;
    return true;
}

// The best coding so far with the clear code deferred; kept when shorter.
bool GifCodingPolicy::try_deferred(size_t n, GifCoding& best) {
    const bool transparent = best.transparent >= 0;
    GifLzwOptions o;
    o.defer = true;
    o.limit = best_codes.size() - 1;
    o.margin = transparent ? 0 : DEFER_MARGIN;
    o.resume = best_fill.valid ? &best_fill : nullptr;
    const uint8_t* pixels = transparent ? transparent_pixels.data() : rectangle.data();
    if (!coder.code(pixels, n, best.min_code_size, o, codes)) return false;
    best_codes.swap(codes);
    best.deferred = true;
    return true;
}

GifCoding GifCodingPolicy::choose(const uint8_t* now, const uint8_t* before, size_t stride, int w, int h,
                                  int base_bits) {
    const size_t n = size_t(w) * size_t(h);
    bool needed[256] = {};
    const size_t changed = take_rectangle(now, before, stride, w, h, needed);
    GifCoding best;
    best.min_code_size = base_bits;
    best_fill.valid = false;
    GifLzwOptions first;
    first.record_marks = true;
    first.keep = &best_fill;
    coder.code(rectangle.data(), n, base_bits, first, best_codes);
    bool filled = coder.filled();
    if (changed * TRANSPARENT_TRY_SHARE <= n && try_transparent(now, before, stride, w, h, base_bits, needed, best))
        filled = coder.filled();
    if (filled) try_deferred(n, best);
    best.codes = &best_codes;
    return best;
}
