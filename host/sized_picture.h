// The page as an image of any size: the 4:3 picture, scaled sharply as
// the window scales it (whole multiples, then the last step smoothed),
// centred, with black bars where the image's shape is not 4:3.
//
// For images of at most 256 colours (GIF) the pixels are also given as
// indices into a fixed palette: the 16 colours of mode 10h (indices 0..15,
// as the page's own), then each of colours 1..15 blended with black in 15
// steps, which is what the smooth step makes at the edges of lines on
// black. A pixel that is none of these (where two colours blend) takes
// the nearest palette entry.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/monitor_look.h"
#include "host/picture.h"
#include "host/sharp_scaler.h"

class SizedPicture {
public:
    // width x height >= 1 x 1.
    void configure(int width, int height);
    int width() const { return w; }
    int height() const { return h; }
    PictureRect picture() const { return rect; }

    // The image of page (640 x 350 colour indices): width x height pixels
    // 0x00RRGGBB, row by row.
    const std::vector<uint32_t>& draw(const uint8_t* page);
    // The monitor look over the image last drawn (host/monitor_look.h,
    // configured for picture()).
    void apply(const MonitorLook& look) {
        look.apply(pixels.data() + size_t(rect.y) * size_t(w) + size_t(rect.x), w, 0, rect.h);
    }
    // The image last drawn (and looked).
    const std::vector<uint32_t>& image() const { return pixels; }
    // The image last drawn as palette indices.
    const std::vector<uint8_t>& indexed();
    const std::vector<uint32_t>& palette() const { return colours; }

private:
    int w = 0, h = 0;
    PictureRect rect{0, 0, 0, 0};
    SharpScaler scaler;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> colours;
    std::unordered_map<uint32_t, uint8_t> nearest;  // pixel -> palette index, filled as pixels occur
    uint8_t index_of(uint32_t pixel);
};
