// Where the 4:3 picture of the page goes in a host's output, and how the
// page is scaled up sharply to it.
//
// The EGA page is 640 x 350 pixels, but a monitor of its day showed it as
// a 4:3 picture: its pixels are taller than wide. Every host shows that
// picture, as large as its output allows, centred, with black bars where
// the output's shape differs. 350 rows do not stretch evenly to, say, 480,
// so a host that scales on a graphics card first repeats every page pixel
// a whole number of times across and down (the sharp step) and lets the
// card filter only the last small step.
#pragma once

#include <cstdint>

constexpr int PAGE_WIDTH = 640;    // pixels of the EGA page across
constexpr int PAGE_HEIGHT = 350;   // and down
constexpr int64_t MAX_SHARP_PIXELS = 2500000;  // the sharp step's largest image, about 10 MB a frame

struct PictureRect {
    int x, y;  // top-left corner in the output
    int w, h;  // size: w / h is 4 / 3 within a pixel; 0 x 0 in an empty output
};

// The largest 4:3 rectangle inside an output of out_w x out_h, centred.
PictureRect picture_rect(int out_w, int out_h);

// The same for an output whose units are not square, such as a terminal's
// character cells: unit_w x unit_h is the shape of one unit (a cell of
// 8 x 16 pixels gives 1 x 2). The rectangle is in units.
PictureRect picture_rect_in_units(int out_w, int out_h, int unit_w, int unit_h);

struct SharpMultiples {
    int kx, ky;  // every page pixel repeated kx times across and ky times down, both >= 1
};

// The whole multiples of the page nearest to a picture of picture_w x
// picture_h (as ratios, so the smooth step after them scales by at most
// the square root of 2 each way), made smaller until the blown-up page has
// at most budget pixels (but never below 1 x 1); of the multiples given
// up, each is the one whose loss enlarges the smooth step least.
SharpMultiples sharp_multiples(int picture_w, int picture_h, int64_t budget = MAX_SHARP_PIXELS);

// The whole multiple of page_size nearest, as a ratio, to picture_size; at least 1.
int nearest_multiple(int picture_size, int page_size);
