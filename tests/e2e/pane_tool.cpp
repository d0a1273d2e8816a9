// Reads what `tmux capture-pane -e -p` prints of a pane (characters with
// the SGR sequences of their colours) back into cells, for the terminal
// tests and the README's picture.
//
//   pane_tool colours CAPTURE        every colour of the picture's quarters: "RRGGBB count", most first
//   pane_tool bounds CAPTURE         the cells with a colour of their own: "x0 y0 x1 y1" (ends exclusive)
//   pane_tool lit CAPTURE            the quarters that are not black: "x0 y0 x1 y1" in quarters
//   pane_tool differ A B             how many cells differ between two captures
//   pane_tool png CAPTURE FILE [COLS ROWS]
//                                    the pane (of COLS x ROWS cells; by default as large as the capture)
//                                    as a PNG, 8 x 16 pixels a cell, quadrant characters drawn exactly,
//                                    the terminal's own colours black and light grey
//
// Each cell is split into 2 x 2 quarters by the quadrant characters of
// host/terminal/quadrants.h; other characters count as their background.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/quadrants.h"

namespace {

constexpr uint32_t DEFAULT = 0xFF000000;

struct Cell {
    uint32_t ch = ' ';
    uint32_t fg = DEFAULT, bg = DEFAULT;
};

using Grid = std::vector<std::vector<Cell>>;

// The 16 colours as tmux writes SGR 30..37 / 90..97 for them (not used by
// truecolor captures, but a capture of another mode reads too).
uint32_t ansi(int i) {
    static const uint32_t table[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                                       0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
    return table[i & 15];
}

void sgr(const std::vector<int>& p, uint32_t& fg, uint32_t& bg) {
    if (p.empty()) fg = bg = DEFAULT;
    for (size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        if (v == 0) {
            fg = bg = DEFAULT;
        } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            (v == 38 ? fg : bg) = uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 8 | uint32_t(p[i + 4]);
            i += 4;
        } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? fg : bg) = p[i + 2] < 16 ? ansi(p[i + 2]) : 0x808080;
            i += 2;
        } else if (v >= 30 && v <= 37) {
            fg = ansi(v - 30);
        } else if (v >= 90 && v <= 97) {
            fg = ansi(v - 90 + 8);
        } else if (v >= 40 && v <= 47) {
            bg = ansi(v - 40);
        } else if (v >= 100 && v <= 107) {
            bg = ansi(v - 100 + 8);
        } else if (v == 39) {
            fg = DEFAULT;
        } else if (v == 49) {
            bg = DEFAULT;
        }
    }
}

Grid read_capture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pane_tool: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    Grid grid(1);
    uint32_t fg = DEFAULT, bg = DEFAULT;  // capture-pane carries the colours across lines
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        if (b == '\n') {
            grid.emplace_back();
            ++i;
        } else if (b == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = i + 2;
            std::vector<int> p;
            int v = -1;
            while (j < s.size() && (std::isdigit(uint8_t(s[j])) || s[j] == ';')) {
                if (s[j] == ';') {
                    p.push_back(v < 0 ? 0 : v);
                    v = -1;
                } else {
                    v = (v < 0 ? 0 : v * 10) + (s[j] - '0');
                }
                ++j;
            }
            if (v >= 0) p.push_back(v);
            if (j < s.size() && s[j] == 'm') sgr(p, fg, bg);
            i = j + 1;
        } else if (b < 0x20) {
            ++i;
        } else {
            uint32_t c = b;
            int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            if (more) c = b & (0x3F >> more);
            for (int k = 1; k <= more && i + size_t(k) < s.size(); ++k) c = c << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
            i += size_t(more) + 1;
            grid.back().push_back({c, fg, bg});
        }
    }
    while (!grid.empty() && grid.back().empty()) grid.pop_back();
    return grid;
}

// The colour of quarter q (bit of quadrants.h) of a cell.
uint32_t quarter(const Cell& c, int q) {
    int pattern = quadrant_pattern(c.ch);
    if (pattern < 0) pattern = 0;
    return pattern >> q & 1 ? c.fg : c.bg;
}

int width(const Grid& g) {
    size_t w = 0;
    for (const auto& row : g) w = std::max(w, row.size());
    return int(w);
}

int colours(const Grid& g) {
    std::map<uint32_t, long> count;
    for (const auto& row : g)
        for (const Cell& c : row)
            if (c.bg != DEFAULT || quadrant_pattern(c.ch) > 0)
                for (int q = 0; q < 4; ++q) ++count[quarter(c, q)];
    std::vector<std::pair<long, uint32_t>> list;
    for (auto [colour, n] : count) list.push_back({n, colour});
    std::sort(list.rbegin(), list.rend());
    for (auto [n, colour] : list) {
        if (colour == DEFAULT) std::printf("default %ld\n", n);
        else std::printf("%06X %ld\n", unsigned(colour), n);
    }
    return 0;
}

int bounds(const Grid& g, bool lit) {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int y = 0; y < int(g.size()); ++y)
        for (int x = 0; x < int(g[size_t(y)].size()); ++x) {
            const Cell& c = g[size_t(y)][size_t(x)];
            if (!lit) {
                if (c.bg == DEFAULT && quadrant_pattern(c.ch) <= 0) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                continue;
            }
            for (int q = 0; q < 4; ++q) {
                uint32_t colour = quarter(c, q);
                if (colour == DEFAULT || colour == 0) continue;
                int qx = x * 2 + (q & 1), qy = y * 2 + (q >> 1);
                x0 = std::min(x0, qx), y0 = std::min(y0, qy), x1 = std::max(x1, qx + 1), y1 = std::max(y1, qy + 1);
            }
        }
    if (x1 < 0) {
        std::printf("none\n");
        return 1;
    }
    std::printf("%d %d %d %d\n", x0, y0, x1, y1);
    return 0;
}

int differ(const Grid& a, const Grid& b) {
    int n = 0;
    const size_t rows = std::max(a.size(), b.size());
    const size_t cols = size_t(std::max(width(a), width(b)));
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < cols; ++x) {
            Cell ca = y < a.size() && x < a[y].size() ? a[y][x] : Cell{};
            Cell cb = y < b.size() && x < b[y].size() ? b[y][x] : Cell{};
            for (int q = 0; q < 4; ++q)
                if (quarter(ca, q) != quarter(cb, q) || (quadrant_pattern(ca.ch) < 0 && ca.ch != cb.ch)) {
                    ++n;
                    break;
                }
        }
    std::printf("%d\n", n);
    return 0;
}

int png(const Grid& g, const std::string& file, int cols, int rows) {
    const int cw = 8, ch = 16;
    if (cols <= 0) cols = std::max(1, width(g));
    if (rows <= 0) rows = std::max<int>(1, int(g.size()));
    const int w = cols * cw, h = rows * ch;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 0);
    for (int y = 0; y < std::min(rows, int(g.size())); ++y)
        for (int x = 0; x < std::min(cols, int(g[size_t(y)].size())); ++x) {
            const Cell& c = g[size_t(y)][size_t(x)];
            const bool text = quadrant_pattern(c.ch) < 0 && c.ch != ' ';
            for (int py = 0; py < ch; ++py)
                for (int px = 0; px < cw; ++px) {
                    int q = (py >= ch / 2 ? 2 : 0) + (px >= cw / 2 ? 1 : 0);
                    uint32_t colour = quarter(c, q);
                    // Text, which the picture never has: a plain box in its colour.
                    if (text) colour = (px > 0 && px < cw - 1 && py > 3 && py < ch - 2) ? c.fg : c.bg;
                    if (colour == DEFAULT) colour = text && colour == c.fg ? 0xAAAAAA : 0x000000;
                    uint8_t* p = &rgb[(size_t(y * ch + py) * size_t(w) + size_t(x * cw + px)) * 3];
                    p[0] = uint8_t(colour >> 16);
                    p[1] = uint8_t(colour >> 8);
                    p[2] = uint8_t(colour);
                }
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "pane_tool: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "colours" && argc == 3) return colours(read_capture(argv[2]));
    if (cmd == "bounds" && argc == 3) return bounds(read_capture(argv[2]), false);
    if (cmd == "lit" && argc == 3) return bounds(read_capture(argv[2]), true);
    if (cmd == "differ" && argc == 4) return differ(read_capture(argv[2]), read_capture(argv[3]));
    if (cmd == "png" && argc == 4) return png(read_capture(argv[2]), argv[3], 0, 0);
    if (cmd == "png" && argc == 6) return png(read_capture(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    std::fprintf(stderr, "usage: pane_tool colours|bounds|lit CAPTURE | differ A B | png CAPTURE FILE [COLS ROWS]\n");
    return 2;
}
