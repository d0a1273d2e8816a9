// Which coding of a frame's changed rectangle the GIF writer stores: each
// candidate is coded (media/gif_lzw.h) and the shortest is kept.
// - plain: the rectangle's pixels as they are;
// - transparent: every unchanged pixel the transparent index, a colour
//   that no changed pixel needs or, when all are needed, the index past
//   the palette at a code size one bit wider ("wide": it is never looked
//   up, so the palette stays as given); tried when at most a quarter of
//   the rectangle changed;
// - deferred: where the string table filled, the better of the two with
//   the clear code deferred while the full table still codes well.
// A candidate gives up as soon as it cannot be shorter than the best so
// far (its limit), or falls behind the plain coding's checkpoints by more
// than its margin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/gif_lzw.h"

// The coding chosen for one rectangle.
struct GifCoding {
    enum Kind : uint8_t { PLAIN, TRANSPARENT, WIDE } kind = PLAIN;
    int transparent = -1;  // the transparent index, or -1
    int min_code_size = 2;
    bool deferred = false;
    const std::vector<uint8_t>* codes = nullptr;  // the image data, valid until the next call
};

class GifCodingPolicy {
public:
    // The plain coding of n pixels (a whole image), nothing tried beside it.
    const std::vector<uint8_t>& plain(const uint8_t* pixels, size_t n, int min_code_size);
    // The shortest coding of the w x h rectangle whose rows start at now
    // (the pixels to show) and before (what is shown there), stride bytes
    // apart; its pixels are below 2^base_bits.
    GifCoding choose(const uint8_t* now, const uint8_t* before, size_t stride, int w, int h, int base_bits);

private:
    GifLzwCoder coder;
    std::vector<uint8_t> rectangle, transparent_pixels;
    std::vector<uint8_t> best_codes, codes;
    GifLzwFillState best_fill, other_fill;

    size_t take_rectangle(const uint8_t* now, const uint8_t* before, size_t stride, int w, int h, bool needed[256]);
    bool try_transparent(const uint8_t* now, const uint8_t* before, size_t stride, int w, int h, int base_bits,
                         const bool needed[256], GifCoding& best);
    bool try_deferred(size_t n, GifCoding& best);
};
