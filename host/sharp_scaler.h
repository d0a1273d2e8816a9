// Sharp scaling on the CPU, straight to the picture's own size.
//
// The sharp picture is the page blown up by whole multiples kx x ky
// (every pixel repeated) and then sampled linearly at the centre of each
// output pixel, as a graphics card filters a texture drawn into a
// rectangle (clamped at the edges). This computes that result directly,
// from the page's colour indices, for any picture size: an output pixel
// inside one page pixel takes its colour, one that straddles a border
// between two page pixels across or down blends them by how far its
// centre lies on each side. With 16 colours, the blends across are
// looked up in one table per weight; the blends down, a weight per row,
// are computed. Runs of one colour (the black around the figures) are
// filled, not sampled.
//
// A host that redraws only what changed asks which output rows a band of
// page rows touches and scales only those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/changed_rows.h"
#include "host/picture.h"

class SharpScaler {
public:
    // Sets the picture size (w x h >= 1), the multiples (from
    // sharp_multiples) and the 16 pixel values of the palette, each
    // channel one byte of the 32-bit pixel (byte 3 is set to 0).
    void configure(int w, int h, SharpMultiples k, const uint32_t palette[16]);
    int width() const { return w; }
    int height() const { return h; }
    SharpMultiples multiples() const { return k; }

    // The output rows that depend on page rows band.first..band.end - 1.
    RowBand output_rows(RowBand page_rows) const;

    // Writes output rows rows.first..rows.end - 1 of the picture of page
    // (640 x 350 colour indices 0..15): row y at out + (y - rows.first) *
    // pitch (pitch in pixels), so out is where row rows.first goes.
    void scale(const uint8_t* page, RowBand rows, uint32_t* out, ptrdiff_t pitch);

private:
    // One direction of the sampling: for every output position, the two
    // page positions it samples and the weight of the second (0..256; 0
    // when both are the same page pixel).
    struct Taps {
        std::vector<uint16_t> first, second, weight;
    };
    static Taps taps(int out_size, int page_size, int multiple);

    int w = 0, h = 0;
    SharpMultiples k{1, 1};
    uint32_t colours[16] = {};
    Taps across, down;
    std::vector<uint16_t> table_of;              // per output column: which blend table
    std::vector<uint32_t> tables;                // 256 entries per weight across: [first * 16 + second]
    static constexpr int GROUP = 8;                       // page pixels looked at as one word
    static constexpr int GROUPS = PAGE_WIDTH / GROUP;
    int group_start[GROUPS + 1] = {};            // first output column of each group
    std::vector<uint32_t> rows_across[2];        // page rows scaled across, as cached
    int cached[2] = {-1, -1};                    // the page row each cache holds

    const uint32_t* row_across(const uint8_t* page, int page_row);
};
