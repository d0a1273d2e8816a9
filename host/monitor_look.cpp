// The monitor look (see monitor_look.h).
#include "host/monitor_look.h"

#include <cmath>

namespace {

constexpr double GAP_GAIN = 0.35;   // the beam's brightness between two page rows
constexpr unsigned GLOW = 40;       // of 256: the light a lit pixel gives each neighbour across

// One row: each channel the brighter of the pixel dimmed by the row's
// gain and the glow of its two neighbours (dimmed alike). The glow is at
// most 80 of 256 of a neighbour, so it only lights what is darker than
// its neighbours, and a row of one colour is scaled as a whole: its hue
// stays.
void look_row(uint32_t* row, int width, unsigned gain) {
    uint32_t previous = 0;
    uint32_t current = row[0];
    const unsigned glow = (GLOW * gain) >> 8;
    for (int x = 0; x < width; ++x) {
        const uint32_t next = x + 1 < width ? row[x + 1] : 0;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const unsigned c = (current >> shift) & 0xFF;
            const unsigned around = ((previous >> shift) & 0xFF) + ((next >> shift) & 0xFF);
            const unsigned own = c * gain, spread = around * glow;
            out |= ((own > spread ? own : spread) >> 8) << shift;
        }
        row[x] = out;
        previous = current;
        current = next;
    }
}

}  // namespace

void MonitorLook::configure(int width, int height, int page_rows) {
    w = width;
    h = height;
    on = page_rows > 0 && w > 0 && h >= 2 * page_rows;
    row_gain.assign(on ? size_t(h) : 0, 256);
    if (!on) return;
    constexpr double PI = 3.14159265358979323846;
    for (int y = 0; y < h; ++y) {
        // Where the row's middle lies in its page row: 0 and 1 the edges, 0.5 the middle.
        const double t = (y + 0.5) * page_rows / h;
        const double f = t - std::floor(t);
        const double beam = GAP_GAIN + (1.0 - GAP_GAIN) * 0.5 * (1.0 - std::cos(2.0 * PI * f));
        row_gain[size_t(y)] = uint16_t(std::lround(beam * 256.0));
    }
}

void MonitorLook::apply(uint32_t* row, ptrdiff_t stride, int first, int end) const {
    if (!on) return;
    if (first < 0) {
        row -= ptrdiff_t(first) * stride;
        first = 0;
    }
    if (end > h) end = h;
    for (int y = first; y < end; ++y, row += stride) look_row(row, w, row_gain[size_t(y)]);
}
