// The monitor look: the 4:3 picture as a 350-line monitor of its day
// showed it, for the window and the recorder's images (off unless asked).
//
// Each page row was one sweep of the beam: bright along its middle,
// darker towards the gap before the next row, and the phosphor's light
// spread a little to each side of a lit pixel. So, on the picture already
// scaled (host/sharp_scaler.h), each image row is dimmed by where it lies
// in its page row (full at the middle, about a third at the gap between
// two page rows) and every lit pixel glows softly into its neighbours
// across. Dimming scales red, green and blue alike, so a page row keeps
// its hues; nothing is bent or moved, the lines stay straight.
//
// Scan lines need room: with fewer than two image rows a page row (a
// picture under 700 rows for the page's 350) there is no gap to darken,
// and the picture stays plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/picture.h"

class MonitorLook {
public:
    // For a picture of width x height pixels showing page_rows page rows
    // (350, or a small number for tests).
    void configure(int width, int height, int page_rows = PAGE_HEIGHT);
    int width() const { return w; }
    int height() const { return h; }
    // Whether the picture has room for the look (two rows a page row).
    bool active() const { return on; }
    // Applies the look to the picture's rows first..end (end exclusive,
    // 0 the picture's top; clamped to the picture). row points at the
    // first pixel of row first; rows are stride pixels apart, each pixel
    // 0x00RRGGBB (or any order of three 8-bit channels in the low 24
    // bits). Does nothing when not active. Each row is done alone, so a
    // band of changed rows may be given.
    void apply(uint32_t* row, ptrdiff_t stride, int first, int end) const;

private:
    int w = 0, h = 0;
    bool on = false;
    std::vector<uint16_t> row_gain;  // per picture row: 0..256, the beam's brightness there
};
