// Which rows of a picture changed since the last frame.
//
// A still picture is not sent again, and a moving one only as the band of
// rows from the first changed row to the last: figures turning in the
// middle of the page leave the rows above and below them alone.
#pragma once

#include <cstring>

struct RowBand {
    int first;  // first changed row
    int end;    // one past the last changed row; first == end: nothing changed
    bool empty() const { return first >= end; }
};

// Compares height rows of width elements of now against before.
template <class Pixel>
RowBand changed_rows(const Pixel* now, const Pixel* before, int width, int height) {
    const size_t row_bytes = size_t(width) * sizeof(Pixel);
    int first = 0;
    while (first < height && std::memcmp(now + size_t(first) * width, before + size_t(first) * width, row_bytes) == 0)
        ++first;
    if (first == height) return {height, height};
    int end = height;
    while (std::memcmp(now + size_t(end - 1) * width, before + size_t(end - 1) * width, row_bytes) == 0) --end;
    return {first, end};
}

// Copies the band's rows from now into before, so that before is now.
template <class Pixel>
void take_rows(const Pixel* now, Pixel* before, int width, RowBand band) {
    if (band.empty()) return;
    std::memcpy(before + size_t(band.first) * width, now + size_t(band.first) * width,
                size_t(band.end - band.first) * size_t(width) * sizeof(Pixel));
}
