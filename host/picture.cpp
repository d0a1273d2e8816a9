// The 4:3 picture's rectangle and the sharp scaling's multiples.
#include "host/picture.h"

PictureRect picture_rect_in_units(int out_w, int out_h, int unit_w, int unit_h) {
    if (out_w <= 0 || out_h <= 0 || unit_w <= 0 || unit_h <= 0) return {0, 0, 0, 0};
    // In real lengths the output is out_w * unit_w by out_h * unit_h; the
    // picture is 4 k by 3 k of those lengths for the largest k that fits.
    int64_t room_w = int64_t(out_w) * unit_w;
    int64_t room_h = int64_t(out_h) * unit_h;
    PictureRect r;
    if (room_w * 3 > room_h * 4) {             // wider than 4:3: full height, bars left and right
        r.h = out_h;
        r.w = int((room_h * 4 / 3 + unit_w / 2) / unit_w);  // nearest whole unit
        if (r.w > out_w) r.w = out_w;
        if (r.w < 1) r.w = 1;
    } else {                                   // taller than 4:3: full width, bars above and below
        r.w = out_w;
        r.h = int((room_w * 3 / 4 + unit_h / 2) / unit_h);
        if (r.h > out_h) r.h = out_h;
        if (r.h < 1) r.h = 1;
    }
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

PictureRect picture_rect(int out_w, int out_h) { return picture_rect_in_units(out_w, out_h, 1, 1); }

int nearest_multiple(int picture_size, int page_size) {
    if (page_size <= 0) return 1;
    int k = picture_size / page_size;
    if (k < 1) return 1;
    // k or k + 1, whichever is nearer as a ratio: picture / k against (k + 1) / picture.
    if (int64_t(picture_size) * picture_size > int64_t(k) * (k + 1) * page_size * page_size) ++k;
    return k;
}

// How much the smooth step after multiples kx x ky still enlarges the
// page, the larger of the two directions (1 or less: it only shrinks).
static double enlargement(int picture_w, int picture_h, int kx, int ky) {
    double across = double(picture_w) / (double(PAGE_WIDTH) * kx);
    double down = double(picture_h) / (double(PAGE_HEIGHT) * ky);
    return across > down ? across : down;
}

SharpMultiples sharp_multiples(int picture_w, int picture_h, int64_t budget) {
    SharpMultiples m{nearest_multiple(picture_w, PAGE_WIDTH), nearest_multiple(picture_h, PAGE_HEIGHT)};
    // Too large: give up one multiple at a time, across or down, whichever
    // leaves the smooth step the smaller enlargement (the blur it brings).
    while (int64_t(PAGE_WIDTH) * m.kx * PAGE_HEIGHT * m.ky > budget && (m.kx > 1 || m.ky > 1)) {
        if (m.kx == 1) --m.ky;
        else if (m.ky == 1) --m.kx;
        else if (enlargement(picture_w, picture_h, m.kx - 1, m.ky) <= enlargement(picture_w, picture_h, m.kx, m.ky - 1))
            --m.kx;
        else --m.ky;
    }
    return m;
}
