// The page sampled down (or up) to the picture's resolution in a terminal.
//
// Each sample covers the page pixels between its edges (at least one) and
// takes the colour most of them have other than black, or black: lines one
// pixel wide survive any reduction, and no colour is ever blended.
//
// The samples may sit inside a larger image (stride across, at ox, oy):
// the picture centred in the cells around it. Sampling stops between rows
// once *stop is set (a frame no longer wanted), and says so.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/changed_rows.h"

struct TerminalSampler {
    int w = 0, h = 0;                      // samples across and down
    int stride = 0, ox = 0, oy = 0;        // the image the samples go into: its width, their place in it
    std::vector<uint16_t> x0, x1, y0, y1;  // page columns and rows of each sample: [x0, x1), [y0, y1)
    const std::atomic<bool>* stop = nullptr;

    // w x h samples of the SCAN_WIDTH x SCAN_HEIGHT page, at the top left
    // of an image of width columns (stride and offsets may be set after).
    void resize(int width, int height);
    // The sample rows [first, end) that take page pixels from the rows of band.
    void rows_of(RowBand band, int& first, int& end) const;
    // Sample rows [first, end) of the page (colour indices) into their
    // place in out. False when stopped first.
    bool sample(const uint8_t* page, int first, int end, uint8_t* out) const;
};
