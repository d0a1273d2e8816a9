// The CPU's sharp scaling against its definition: the page blown up by the
// whole multiples, then sampled linearly at every output pixel's centre
// (clamped at the edges), computed here the slow way in floating point.
// The scaler's weights are 8 bits and its two blends each round, as a
// graphics card's do: within 2 of 255 in every channel.
// And redrawing only the rows a changed band touches gives the picture a
// full redraw gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/sharp_scaler.h"
#include "pc/ega_adapter.h"

namespace {

using Page = std::vector<uint8_t>;

Page random_page(unsigned seed) {
    std::mt19937 r(seed);
    Page p(size_t(PAGE_WIDTH) * PAGE_HEIGHT);
    for (auto& v : p) v = uint8_t(r() & 15);
    return p;
}

// A page like the viewer's: black, with lines of a few colours.
Page figure_page(int shift) {
    Page p(size_t(PAGE_WIDTH) * PAGE_HEIGHT, 0);
    for (int x = 0; x < PAGE_WIDTH; ++x) {
        p[size_t((x / 3 + shift) % PAGE_HEIGHT) * PAGE_WIDTH + size_t(x)] = 11;
        p[size_t(175) * PAGE_WIDTH + size_t(x)] = 14;
    }
    for (int y = 0; y < PAGE_HEIGHT; ++y) p[size_t(y) * PAGE_WIDTH + size_t((y * 2 + shift) % PAGE_WIDTH)] = 9;
    return p;
}

// The definition, one channel of one output pixel at a time.
double reference(const Page& page, SharpMultiples k, int w, int h, int x, int y, int shift) {
    const int tw = PAGE_WIDTH * k.kx, th = PAGE_HEIGHT * k.ky;
    double u = (x + 0.5) * tw / w - 0.5, v = (y + 0.5) * th / h - 0.5;
    auto texel = [&](int tx, int ty) {
        tx = tx < 0 ? 0 : tx >= tw ? tw - 1 : tx;
        ty = ty < 0 ? 0 : ty >= th ? th - 1 : ty;
        uint8_t index = page[size_t(ty / k.ky) * PAGE_WIDTH + size_t(tx / k.kx)];
        return double((EGA_DEFAULT_PALETTE[index] >> shift) & 0xFF);
    };
    int u0 = int(std::floor(u)), v0 = int(std::floor(v));
    double fu = u - u0, fv = v - v0;
    return (texel(u0, v0) * (1 - fu) + texel(u0 + 1, v0) * fu) * (1 - fv) +
           (texel(u0, v0 + 1) * (1 - fu) + texel(u0 + 1, v0 + 1) * fu) * fv;
}

std::vector<uint32_t> scaled(SharpScaler& s, const Page& page) {
    std::vector<uint32_t> out(size_t(s.width()) * s.height(), 0xDEADBEEF);
    s.scale(page.data(), RowBand{0, s.height()}, out.data(), s.width());
    return out;
}

TEST(SharpScaler, MatchesLinearSamplingOfTheBlownUpPage) {
    const int sizes[][2] = {{960, 720}, {640, 480}, {1001, 777}, {466, 350}, {500, 375},
                            {1600, 1200}, {1920, 1440}, {333, 250}, {640, 350}, {7, 5}, {1, 1}};
    Page page = random_page(7);
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SharpMultiples k = sharp_multiples(w, h, int64_t(1) << 60);
        SharpScaler s;
        s.configure(w, h, k, EGA_DEFAULT_PALETTE);
        std::vector<uint32_t> out = scaled(s, page);
        int worst = 0;
        std::string where;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t got = out[size_t(y) * w + size_t(x)];
                if (got >> 24) {
                    where = "a pixel with its fourth byte set or not written";
                    worst = 255;
                }
                for (int shift : {0, 8, 16}) {
                    int d = int(std::lround(std::fabs(((got >> shift) & 0xFF) - reference(page, k, w, h, x, y, shift))));
                    if (d > worst) {
                        worst = d;
                        where = std::to_string(x) + "," + std::to_string(y);
                    }
                }
            }
        }
        EXPECT_LE(worst, 2) << w << " x " << h << " (multiples " << k.kx << " x " << k.ky << "): off by " << worst
                            << " at " << where;
    }
}

// Sharp: inside a page pixel the colour is the page pixel's own; only the
// output pixels across a border blend. For the default window almost
// every pixel of a page of wide stripes is an exact palette colour.
TEST(SharpScaler, BlendsOnlyAtBorders) {
    Page stripes(size_t(PAGE_WIDTH) * PAGE_HEIGHT);
    for (int y = 0; y < PAGE_HEIGHT; ++y)
        for (int x = 0; x < PAGE_WIDTH; ++x) stripes[size_t(y) * PAGE_WIDTH + size_t(x)] = uint8_t((x / 8 + y / 8) % 16);
    SharpScaler s;
    s.configure(960, 720, sharp_multiples(960, 720), EGA_DEFAULT_PALETTE);
    std::vector<uint32_t> out = scaled(s, stripes);
    long exact = 0;
    for (uint32_t p : out)
        for (int i = 0; i < 16; ++i)
            if (p == EGA_DEFAULT_PALETTE[i]) {
                ++exact;
                break;
            }
    // Borders every 8 page pixels: at most one blended column in 12 and one row in 16.
    EXPECT_GE(double(exact) / double(out.size()), (1 - 1.0 / 12) * (1 - 1.0 / 16) - 0.01);

}

// A changed band of page rows, redrawn only in the output rows it
// touches, gives the full redraw's picture, in every size.
TEST(SharpScaler, RedrawingTheTouchedRowsEqualsAFullRedraw) {
    const int sizes[][2] = {{960, 720}, {1001, 777}, {500, 375}, {1920, 1440}, {640, 480}};
    const RowBand bands[] = {{0, 1}, {349, 350}, {100, 180}, {174, 176}, {0, 350}, {17, 18}};
    for (const auto& size : sizes) {
        SharpScaler s;
        s.configure(size[0], size[1], sharp_multiples(size[0], size[1], int64_t(1) << 60), EGA_DEFAULT_PALETTE);
        for (RowBand band : bands) {
            Page before = figure_page(0), after = before;
            Page other = figure_page(40);
            for (int y = band.first; y < band.end; ++y)
                std::copy_n(other.begin() + y * PAGE_WIDTH, PAGE_WIDTH, after.begin() + y * PAGE_WIDTH);
            std::vector<uint32_t> picture = scaled(s, before);
            RowBand rows = s.output_rows(band);
            ASSERT_LE(0, rows.first);
            ASSERT_LE(rows.end, s.height());
            s.scale(after.data(), rows, picture.data() + size_t(rows.first) * s.width(), s.width());
            EXPECT_TRUE(picture == scaled(s, after))
                << size[0] << " x " << size[1] << ", page rows " << band.first << ".." << band.end << " -> output rows "
                << rows.first << ".." << rows.end;
        }
        EXPECT_TRUE(s.output_rows(RowBand{350, 350}).empty());
    }
}

// The fourth byte of a pixel is left 0 and the channels may be in any
// byte order: the palette given is what comes out.
TEST(SharpScaler, PaletteInTheDisplaysOwnByteOrder) {
    uint32_t bgr[16];
    for (int i = 0; i < 16; ++i) {
        uint32_t c = EGA_DEFAULT_PALETTE[i];
        bgr[i] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF) | 0xFF000000u;
    }
    Page page(size_t(PAGE_WIDTH) * PAGE_HEIGHT, 4);  // red
    SharpScaler s;
    s.configure(960, 720, sharp_multiples(960, 720), bgr);
    std::vector<uint32_t> out = scaled(s, page);
    for (uint32_t p : out) ASSERT_EQ(p, 0x0000AAu);
}

}  // namespace
