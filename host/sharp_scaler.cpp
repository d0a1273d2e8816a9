// Sharp scaling on the CPU (see sharp_scaler.h).
#include "host/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace {

// Blends two pixels channel by channel, weight 0..256 of the second.
// Two channels at a time: each product is below 2^16, so none spills
// into the next.
inline uint32_t blend(uint32_t p, uint32_t q, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    uint32_t red_blue = (((p & 0xFF00FFu) * keep + (q & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
    uint32_t green = (((p & 0xFF00u) * keep + (q & 0xFF00u) * weight + 0x8000u) >> 8) & 0xFF00u;
    return red_blue | green;
}

// Blends two rows. Where they agree (most of a picture of lines on black)
// two pixels at a time are copied.
void blend_rows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t pa, pb;
        std::memcpy(&pa, a + i, 8);
        std::memcpy(&pb, b + i, 8);
        if (pa == pb) {
            std::memcpy(out + i, &pa, 8);
        } else {
            out[i] = blend(a[i], b[i], weight);
            out[i + 1] = blend(a[i + 1], b[i + 1], weight);
        }
    }
    for (; i < n; ++i) out[i] = blend(a[i], b[i], weight);
}

}  // namespace

SharpScaler::Taps SharpScaler::taps(int out_size, int page_size, int multiple) {
    Taps t;
    t.first.resize(size_t(out_size));
    t.second.resize(size_t(out_size));
    t.weight.resize(size_t(out_size));
    const int64_t texels = int64_t(page_size) * multiple;  // of the blown-up page
    for (int o = 0; o < out_size; ++o) {
        // The output pixel's centre in texels of the blown-up page, less
        // half a texel (the linear filter's own offset), in 1/65536ths,
        // then its fraction to the nearest 1/256th (a weight of 8 bits, as
        // graphics cards filter).
        int64_t u = (int64_t(2 * o + 1) * texels * 65536) / (2 * int64_t(out_size)) - 32768;
        u = u < 0 ? 0 : (u + 128) / 256;
        int64_t texel = u / 256;
        int64_t fraction = u % 256;
        if (texel >= texels - 1) {  // clamped at the far edge
            texel = texels - 1;
            fraction = 0;
        }
        int a = int(texel / multiple);
        int b = int((texel + 1) / multiple);
        if (b > page_size - 1) b = page_size - 1;
        bool same = a == b || fraction == 0;
        t.first[size_t(o)] = uint16_t(a);
        t.second[size_t(o)] = uint16_t(same ? a : b);
        t.weight[size_t(o)] = uint16_t(same ? 0 : fraction);
    }
    return t;
}

void SharpScaler::configure(int out_w, int out_h, SharpMultiples m, const uint32_t palette[16]) {
    w = out_w < 1 ? 1 : out_w;
    h = out_h < 1 ? 1 : out_h;
    k = m;
    for (int i = 0; i < 16; ++i) colours[i] = palette[i] & 0xFFFFFFu;
    across = taps(w, PAGE_WIDTH, k.kx);
    down = taps(h, PAGE_HEIGHT, k.ky);

    // One table of the 16 x 16 blends for every weight that occurs across.
    int table_for_weight[257];
    std::fill(std::begin(table_for_weight), std::end(table_for_weight), -1);
    tables.clear();
    table_of.resize(size_t(w));
    for (int x = 0; x < w; ++x) {
        int weight = across.weight[size_t(x)];
        if (table_for_weight[weight] < 0) {
            table_for_weight[weight] = int(tables.size() / 256);
            for (int a = 0; a < 16; ++a)
                for (int b = 0; b < 16; ++b) tables.push_back(blend(colours[a], colours[b], uint32_t(weight)));
        }
        table_of[size_t(x)] = uint16_t(table_for_weight[weight]);
    }
    // Where each group of 8 page pixels starts across: its output pixels
    // sample it and at most the first pixel of the next group.
    for (int g = 0; g <= GROUPS; ++g)
        group_start[g] = int(std::lower_bound(across.first.begin(), across.first.end(), g * GROUP) - across.first.begin());
    for (auto& r : rows_across) r.assign(size_t(w), 0);
    cached[0] = cached[1] = -1;
}

RowBand SharpScaler::output_rows(RowBand page_rows) const {
    if (page_rows.empty() || down.first.empty()) return {0, 0};
    // Both taps grow with the output row: the rows that touch the band
    // start where the second tap reaches it and end where the first leaves it.
    int first = int(std::lower_bound(down.second.begin(), down.second.end(), page_rows.first) - down.second.begin());
    int end = int(std::lower_bound(down.first.begin(), down.first.end(), page_rows.end) - down.first.begin());
    return {first, end < first ? first : end};
}

// Page row page_row scaled across. The two taps down are always the same
// or neighbouring rows, so a cache slot per row parity never evicts the
// other row in use.
const uint32_t* SharpScaler::row_across(const uint8_t* page, int page_row) {
    int slot = page_row & 1;
    std::vector<uint32_t>& out = rows_across[slot];
    if (cached[slot] == page_row) return out.data();
    const uint8_t* indices = page + size_t(page_row) * PAGE_WIDTH;
    const uint16_t* first = across.first.data();
    const uint16_t* second = across.second.data();
    const uint16_t* table = table_of.data();
    const uint32_t* blends = tables.data();
    uint32_t* to = out.data();
    for (int g = 0; g < GROUPS; ++g) {
        // A group of one colour, and the pixel after it too: every output
        // pixel sampling it is that colour (mostly the black background).
        uint64_t eight;
        std::memcpy(&eight, indices + g * GROUP, GROUP);
        uint8_t c = indices[g * GROUP];
        bool one_colour = eight == uint64_t(c) * 0x0101010101010101u &&
                          (g == GROUPS - 1 || indices[(g + 1) * GROUP] == c);
        int x = group_start[g], end = group_start[g + 1];
        if (one_colour) {
            std::fill(to + x, to + end, colours[c & 15]);
            continue;
        }
        for (; x < end; ++x) {
            unsigned entry = unsigned(indices[first[x]] & 15) * 16 + unsigned(indices[second[x]] & 15);
            to[x] = blends[size_t(table[x]) * 256 + entry];
        }
    }
    cached[slot] = page_row;
    return out.data();
}

void SharpScaler::scale(const uint8_t* page, RowBand rows, uint32_t* out, ptrdiff_t pitch) {
    cached[0] = cached[1] = -1;  // the page may have changed since the last call
    int end = rows.end > h ? h : rows.end;
    for (int y = rows.first < 0 ? 0 : rows.first; y < end; ++y) {
        uint32_t* to = out + ptrdiff_t(y - rows.first) * pitch;
        const uint32_t* a = row_across(page, down.first[size_t(y)]);
        uint32_t weight = down.weight[size_t(y)];
        if (weight == 0) {
            std::memcpy(to, a, size_t(w) * sizeof(uint32_t));
        } else {
            const uint32_t* b = row_across(page, down.second[size_t(y)]);
            blend_rows(a, b, weight, to, w);
        }
    }
}
