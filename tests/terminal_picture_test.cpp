// The terminal host's picture: what it writes, read back by a small
// terminal of the test's own (cursor positioning, cursor forward, colours,
// clear, UTF-8 characters), must show the page.
//
// The terminal used for the exact checks reports cells of 25 x 48 pixels
// at 80 x 25, so the 4:3 picture is 64 x 25 cells and its 2 x 2 quarters
// are exactly 5 x 7 page pixels each: a page made of such blocks has one
// right answer per quarter.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/terminal/quadrants.h"
#include "host/terminal/terminal_picture.h"
#include "pc/ega_adapter.h"

namespace {

constexpr uint32_t DEFAULT = 0xFF000000;  // the terminal's own colour

// A terminal just able to show what the picture writes; anything else it
// is sent fails the test.
struct Screen {
    struct Cell {
        uint32_t ch = ' ';
        uint32_t fg = DEFAULT, bg = DEFAULT;
        bool written = false;
    };
    int cols, rows;
    std::vector<Cell> cells;
    int x = 0, y = 0;
    uint32_t fg = DEFAULT, bg = DEFAULT;
    bool indexed = false;            // colours are palette indices, not RGB
    int clears = 0, images = 0;
    std::vector<std::string> image_heads;  // the first bytes of each image sequence

    Screen(int c, int r) : cols(c), rows(r), cells(size_t(c) * size_t(r)) {}
    Cell& at(int cx, int cy) { return cells[size_t(cy) * size_t(cols) + size_t(cx)]; }

    void sgr(const std::vector<int>& p) {
        for (size_t i = 0; i < p.size(); ++i) {
            int v = p[i];
            if (v == 0) fg = bg = DEFAULT;
            else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                uint32_t c = uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 8 | uint32_t(p[i + 4]);
                (v == 38 ? fg : bg) = c;
                i += 4;
            } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (v == 38 ? fg : bg) = uint32_t(p[i + 2]);
                i += 2;
            } else if (v >= 30 && v <= 37) fg = uint32_t(v - 30);
            else if (v >= 40 && v <= 47) bg = uint32_t(v - 40);
            else if (v >= 90 && v <= 97) fg = uint32_t(v - 90 + 8);
            else if (v >= 100 && v <= 107) bg = uint32_t(v - 100 + 8);
            else ADD_FAILURE() << "SGR " << v;
        }
    }

    void csi(const std::string& params, char final_byte) {
        if (!params.empty() && params[0] == '?') {
            if ((params != "?2026" || (final_byte != 'h' && final_byte != 'l')) && (params != "?1070" || final_byte != 'l'))
                ADD_FAILURE() << "private mode " << params << final_byte;
            return;
        }
        std::vector<int> p;
        int v = -1;
        for (char c : params) {
            if (c == ';') {
                p.push_back(v < 0 ? 0 : v);
                v = -1;
            } else if (c >= '0' && c <= '9') {
                v = (v < 0 ? 0 : v * 10) + (c - '0');
            } else {
                ADD_FAILURE() << "parameter byte " << c;
            }
        }
        if (v >= 0 || !p.empty()) p.push_back(v < 0 ? 0 : v);
        auto arg = [&](size_t i, int def) { return i < p.size() && p[i] > 0 ? p[i] : def; };
        switch (final_byte) {
        case 'H': y = arg(0, 1) - 1; x = arg(1, 1) - 1; break;
        case 'C': x = std::min(cols - 1, x + arg(0, 1)); break;
        case 'm': if (p.empty()) fg = bg = DEFAULT; else sgr(p); break;
        case 'J':
            if (arg(0, 0) != 2) ADD_FAILURE() << "ED " << params;
            for (Cell& c : cells) c = Cell{' ', DEFAULT, bg, c.written};
            ++clears;
            break;
        default: ADD_FAILURE() << "CSI " << params << final_byte; break;
        }
    }

    void put(uint32_t ch) {
        ASSERT_TRUE(x >= 0 && x < cols && y >= 0 && y < rows) << "writing outside the screen at " << x << "," << y;
        at(x, y) = Cell{ch, fg, bg, true};
        if (x < cols - 1) ++x;  // no autowrap: the last column is written over
    }

    void write(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            uint8_t b = uint8_t(s[i]);
            if (b == 0x1B) {
                ASSERT_LT(i + 1, s.size());
                char kind = s[i + 1];
                if (kind == '[') {
                    size_t j = i + 2;
                    std::string params;
                    while (j < s.size() && (uint8_t(s[j]) < 0x40 || uint8_t(s[j]) > 0x7E)) params += s[j++];
                    ASSERT_LT(j, s.size());
                    csi(params, s[j]);
                    i = j + 1;
                } else if (kind == 'P' || kind == '_') {  // sixels (DCS) and kitty images (APC), to ST
                    size_t j = s.find("\x1b\\", i);
                    ASSERT_NE(j, std::string::npos);
                    // Deletions and the chunks after an image's first are not images.
                    const std::string head = s.substr(i, std::min<size_t>(j - i, 80));
                    if (head.find("_Ga=d") == std::string::npos && head.find("_Gm=") == std::string::npos) {
                        image_heads.push_back(head);
                        ++images;
                    }
                    i = j + 2;
                } else {
                    ADD_FAILURE() << "ESC " << kind;
                    return;
                }
            } else if (b < 0x20) {
                ADD_FAILURE() << "control byte " << int(b);
                ++i;
            } else if (b < 0x80) {
                put(b);
                ++i;
            } else {
                ASSERT_EQ(b & 0xF0, 0xE0) << "a character of three bytes expected";
                ASSERT_LE(i + 3, s.size());
                put(uint32_t(b & 0x0F) << 12 | uint32_t(s[i + 1] & 0x3F) << 6 | uint32_t(s[i + 2] & 0x3F));
                i += 3;
            }
        }
    }

    // The colour of quarter (qx, qy) of cell (cx, cy): 0 upper, 1 lower / 0 left, 1 right.
    uint32_t quarter(int cx, int cy, int qx, int qy) {
        const Cell& c = at(cx, cy);
        int pattern = quadrant_pattern(c.ch);
        EXPECT_GE(pattern, 0) << "not a quadrant character: " << std::hex << c.ch;
        return pattern >> (qy * 2 + qx) & 1 ? c.fg : c.bg;
    }
};

// A page made of blocks of 5 x 7 pixels: block (bx, by) has colour q[by][bx].
using Quarters = std::vector<std::vector<uint8_t>>;  // 50 rows of 128
std::vector<uint8_t> page_of(const Quarters& q) {
    std::vector<uint8_t> page(size_t(SCAN_WIDTH) * SCAN_HEIGHT);
    for (int y = 0; y < SCAN_HEIGHT; ++y)
        for (int x = 0; x < SCAN_WIDTH; ++x) page[size_t(y) * SCAN_WIDTH + size_t(x)] = q[size_t(y / 7)][size_t(x / 5)];
    return page;
}

// Random quarters with at most two colours in a cell (2 x 2 blocks).
Quarters random_quarters(std::mt19937& rng) {
    Quarters q(50, std::vector<uint8_t>(128));
    for (int cy = 0; cy < 25; ++cy)
        for (int cx = 0; cx < 64; ++cx) {
            uint8_t a = uint8_t(rng() % 16), b = uint8_t(rng() % 16);
            for (int i = 0; i < 4; ++i) q[size_t(cy * 2 + i / 2)][size_t(cx * 2 + i % 2)] = rng() % 2 ? a : b;
        }
    return q;
}

const TerminalSize EXACT{80, 25, 80 * 25, 25 * 48};  // cells of 25 x 48 pixels
const TerminalMode TRUECOLOR{TerminalPixels::SYMBOLS, TerminalColours::TRUECOLOR};
char* ENV_XTERM[] = {const_cast<char*>("TERM=xterm-256color"), nullptr};

// The screen shows exactly these quarters, in truecolor, inside the picture.
void expect_shows(Screen& s, const PictureRect& r, const Quarters& q, const char* when) {
    int wrong = 0;
    for (int cy = 0; cy < r.h; ++cy)
        for (int cx = 0; cx < r.w; ++cx)
            for (int i = 0; i < 4; ++i) {
                uint32_t want = EGA_DEFAULT_PALETTE[q[size_t(cy * 2 + i / 2)][size_t(cx * 2 + i % 2)]];
                if (s.quarter(r.x + cx, r.y + cy, i % 2, i / 2) != want) ++wrong;
            }
    EXPECT_EQ(wrong, 0) << when;
}

TEST(TerminalPicture, TheRectangleIs43InRealCellShapes) {
    struct Case {
        TerminalSize size;
        PictureRect rect;
    };
    const std::vector<Case> cases = {
        {{80, 24, 0, 0}, {8, 0, 64, 24}},            // not reported: cells of 1 x 2
        {{80, 25, 2000, 1200}, {8, 0, 64, 25}},      // 25 x 48 pixels
        {{200, 60, 1600, 960}, {20, 0, 160, 60}},    // 8 x 16
        {{100, 80, 0, 0}, {0, 21, 100, 38}},         // tall: bars above and below (37.5 rows)
        {{120, 40, 1080, 800}, {0, 0, 119, 40}},     // 9 x 20: 4:3 of 800 pixels is 1067 wide, 118.5 cells
    };
    for (const Case& c : cases) {
        TerminalPicture p(TRUECOLOR, ENV_XTERM);
        p.resize(c.size);
        PictureRect r = p.rect();
        // Within a cell of the exact rectangle, centred.
        EXPECT_NEAR(r.w, c.rect.w, 1) << c.size.cols << "x" << c.size.rows;
        EXPECT_NEAR(r.h, c.rect.h, 1) << c.size.cols << "x" << c.size.rows;
        EXPECT_NEAR(r.x, (c.size.cols - r.w) / 2, 0);
        EXPECT_NEAR(r.y, (c.size.rows - r.h) / 2, 0);
    }
}

TEST(TerminalPicture, ShowsThePageExactlyAndThenOnlyWhatChanged) {
    std::mt19937 rng(865);
    TerminalPicture picture(TRUECOLOR, ENV_XTERM);
    picture.resize(EXACT);
    const PictureRect r = picture.rect();
    ASSERT_EQ(r.w, 64);
    ASSERT_EQ(r.h, 25);
    Screen screen(80, 25);

    Quarters q = random_quarters(rng);
    std::string out;
    ASSERT_TRUE(picture.frame(page_of(q).data(), out));
    screen.write(out);
    EXPECT_EQ(screen.clears, 1);
    expect_shows(screen, r, q, "the first frame");

    // The same page again: nothing at all is written.
    out.clear();
    EXPECT_FALSE(picture.frame(page_of(q).data(), out));
    EXPECT_EQ(out.size(), 0u);

    // Changes here and there: each frame brings the screen up to date with
    // a few bytes per changed cell, never a clear.
    for (int round = 0; round < 30; ++round) {
        int changed = 1 + int(rng() % 40);
        for (int k = 0; k < changed; ++k) {
            int cx = int(rng() % 64), cy = int(rng() % 25);
            uint8_t a = uint8_t(rng() % 16), b = uint8_t(rng() % 16);
            for (int i = 0; i < 4; ++i) q[size_t(cy * 2 + i / 2)][size_t(cx * 2 + i % 2)] = rng() % 2 ? a : b;
        }
        out.clear();
        picture.frame(page_of(q).data(), out);
        screen.write(out);
        EXPECT_LE(out.size(), size_t(changed) * 50 + 16) << "round " << round;
        expect_shows(screen, r, q, "after a change");
    }
    EXPECT_EQ(screen.clears, 1);

    // Nothing is ever written outside the picture: the bars keep the
    // terminal's background.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            if (x < r.x || x >= r.x + r.w) {
                EXPECT_FALSE(screen.at(x, y).written) << x << "," << y;
            }
}

TEST(TerminalPicture, CellsOfTwoColoursTakeTheSymbolChafaFindsForThem) {
    // The symbol of a cell of two colours is fixed; chafa, asked about
    // every such cell, must write exactly the same.
    std::mt19937 rng(2);
    TerminalPicture fixed(TRUECOLOR, ENV_XTERM), asked(TRUECOLOR, ENV_XTERM);
    asked.match_two_colours_with_chafa(true);
    fixed.resize(EXACT);
    asked.resize(EXACT);
    for (int round = 0; round < 3; ++round) {
        std::vector<uint8_t> page = page_of(random_quarters(rng));
        std::string a, b;
        fixed.frame(page.data(), a);
        asked.frame(page.data(), b);
        EXPECT_GT(asked.cells_matched(), 1000);
        EXPECT_EQ(fixed.cells_matched(), 0);
        EXPECT_TRUE(a == b) << "round " << round << ": " << a.size() << " against " << b.size() << " bytes";
    }
}

TEST(TerminalPicture, ManyColoursInACellComeOutAsTwoOfThemNeverABlend) {
    // Every quarter a colour of its own: cells of four colours.
    Quarters q(50, std::vector<uint8_t>(128));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 128; ++x) q[size_t(y)][size_t(x)] = uint8_t((x * 7 + y * 3) % 16);
    TerminalPicture picture(TRUECOLOR, ENV_XTERM);
    picture.resize(EXACT);
    const PictureRect r = picture.rect();
    Screen screen(80, 25);
    std::string out;
    ASSERT_TRUE(picture.frame(page_of(q).data(), out));
    screen.write(out);
    for (int cy = 0; cy < r.h; ++cy)
        for (int cx = 0; cx < r.w; ++cx) {
            std::set<uint32_t> present;
            for (int i = 0; i < 4; ++i) present.insert(EGA_DEFAULT_PALETTE[q[size_t(cy * 2 + i / 2)][size_t(cx * 2 + i % 2)]]);
            int right = 0;
            for (int i = 0; i < 4; ++i) {
                uint32_t shown = screen.quarter(r.x + cx, r.y + cy, i % 2, i / 2);
                EXPECT_TRUE(present.count(shown)) << "a colour not in the cell at " << cx << "," << cy;
                right += shown == EGA_DEFAULT_PALETTE[q[size_t(cy * 2 + i / 2)][size_t(cx * 2 + i % 2)]];
            }
            EXPECT_GE(right, 2) << cx << "," << cy;
        }
}

TEST(TerminalPicture, ThinLinesStayWholeWhenThePageIsReduced) {
    // One-pixel lines on black at 80 x 24 (a quarter covers 5 x 7.3 page
    // pixels): every row and column the line crosses is lit, in its colour.
    std::vector<uint8_t> page(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0);
    for (int x = 0; x < SCAN_WIDTH; ++x) page[size_t(101) * SCAN_WIDTH + size_t(x)] = 14;  // yellow, row 101
    for (int y = 0; y < SCAN_HEIGHT; ++y) page[size_t(y) * SCAN_WIDTH + 333] = 12;        // light red, column 333
    TerminalPicture picture(TRUECOLOR, ENV_XTERM);
    picture.resize({80, 24, 0, 0});
    const PictureRect r = picture.rect();
    Screen screen(80, 24);
    std::string out;
    ASSERT_TRUE(picture.frame(page.data(), out));
    screen.write(out);
    // The quarters the lines fall in; the cell where they cross holds three
    // colours and is left out.
    const int qy = 101 * r.h * 2 / SCAN_HEIGHT, qx = 333 * r.w * 2 / SCAN_WIDTH;
    int yellow = 0, red = 0;
    std::set<uint32_t> colours;
    for (int cy = 0; cy < r.h; ++cy)
        for (int cx = 0; cx < r.w; ++cx)
            for (int i = 0; i < 4; ++i) {
                int x = cx * 2 + i % 2, y = cy * 2 + i / 2;
                uint32_t c = screen.quarter(r.x + cx, r.y + cy, i % 2, i / 2);
                colours.insert(c);
                if (cx == qx / 2 && cy == qy / 2) continue;
                if (y == qy) yellow += c == 0xFFFF55;
                else if (x == qx) red += c == 0xFF5555;
                else EXPECT_EQ(c, 0u) << "lit away from the lines at " << x << "," << y;
            }
    EXPECT_EQ(yellow, r.w * 2 - 2);
    EXPECT_EQ(red, r.h * 2 - 2);
    EXPECT_EQ(colours, (std::set<uint32_t>{0x000000, 0xFFFF55, 0xFF5555}));
}

TEST(TerminalPicture, IndexedColoursAreTheNearestTerminalColours) {
    // EGA colour -> the colour the screen shows for it, in 16 and 256 colours.
    struct Case {
        TerminalColours depth;
        std::map<int, uint32_t> want;
    };
    const std::vector<Case> cases = {
        {TerminalColours::INDEXED_16, {{0, 0}, {1, 4}, {4, 1}, {6, 3}, {7, 7}, {8, 8}, {9, 12}, {14, 11}, {15, 15}}},
        {TerminalColours::INDEXED_8, {{1, 4}, {6, 3}, {8, 7}, {9, 4}, {14, 3}, {15, 7}}},
        // The cube's levels 00 5F 87 AF D7 FF: AA is AF, 55 is 5F; greys from the ramp.
        {TerminalColours::INDEXED_256, {{1, 19}, {2, 34}, {4, 124}, {6, 130}, {14, 227}, {8, 240}, {7, 248}, {15, 231}}},
    };
    for (const Case& c : cases) {
        TerminalPicture picture({TerminalPixels::SYMBOLS, c.depth}, ENV_XTERM);
        picture.resize(EXACT);
        const PictureRect r = picture.rect();
        for (const auto& [ega, want] : c.want) {
            Quarters q(50, std::vector<uint8_t>(128, uint8_t(ega)));
            Screen screen(80, 25);
            std::string out;
            picture.forget();
            ASSERT_TRUE(picture.frame(page_of(q).data(), out));
            screen.write(out);
            EXPECT_EQ(screen.quarter(r.x + 3, r.y + 3, 0, 0), want) << "EGA colour " << ega;
        }
    }
}

TEST(TerminalPicture, ResizingClearsAndDrawsAllAtTheNewSize) {
    std::mt19937 rng(1);
    Quarters q = random_quarters(rng);
    TerminalPicture picture(TRUECOLOR, ENV_XTERM);
    picture.resize({80, 24, 0, 0});
    std::string out;
    ASSERT_TRUE(picture.frame(page_of(q).data(), out));
    picture.resize({120, 30, 0, 0});
    out.clear();
    ASSERT_TRUE(picture.frame(page_of(q).data(), out));  // the same page, all of it again
    Screen screen(120, 30);
    screen.write(out);
    EXPECT_EQ(screen.clears, 1);
    const PictureRect r = picture.rect();
    EXPECT_EQ(r.h, 30);
    EXPECT_EQ(r.w, 80);
    int written = 0;
    for (const Screen::Cell& c : screen.cells) written += c.written;
    EXPECT_EQ(written, r.w * r.h);
}

TEST(TerminalPicture, SixelsAndKittyImagesWhenThePageChanged) {
    struct Case {
        TerminalPixels pixels;
        const char* head;
    };
    for (const Case& c : {Case{TerminalPixels::SIXELS, "\x1bP"}, Case{TerminalPixels::KITTY, "\x1b_G"}}) {
        // Black, a yellow line, a thin light blue one and a short brown one.
        std::vector<uint8_t> page(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0);
        for (int x = 100; x < 500; ++x) page[size_t(175) * SCAN_WIDTH + size_t(x)] = 14;
        for (int y = 0; y < SCAN_HEIGHT; ++y) page[size_t(y) * SCAN_WIDTH + 300] = 9;
        for (int x = 0; x < 30; ++x) page[size_t(50) * SCAN_WIDTH + size_t(x)] = 6;
        TerminalPicture picture({c.pixels, TerminalColours::TRUECOLOR}, ENV_XTERM);
        picture.resize({100, 40, 1000, 800});  // 10 x 20 pixels: 4:3 in 39 rows is 104 x 39 ... 100 x 37
        const PictureRect r = picture.rect();
        EXPECT_LE(r.y + r.h, 39) << "the last row stays free";
        std::string out;
        ASSERT_TRUE(picture.frame(page.data(), out));
        char position[32];
        std::snprintf(position, sizeof position, "\x1b[%d;%dH%s", r.y + 1, r.x + 1, c.head);
        EXPECT_NE(out.find(position), std::string::npos) << "the image at the picture's corner";
        Screen screen(100, 40);
        screen.write(out);
        EXPECT_GE(screen.images, 1);
        if (c.pixels == TerminalPixels::SIXELS) {
            // The colours the image uses (#n not followed by a definition)
            // are, in percent, within a few points of the page's colours,
            // and every colour of the page is among them.
            std::map<int, std::vector<int>> defined;
            std::set<int> used;
            for (size_t i = out.find('#'); i != std::string::npos; i = out.find('#', i + 1)) {
                int n = 0, k = 0;
                std::vector<int> v;
                size_t j = i + 1;
                for (; j < out.size() && (std::isdigit(uint8_t(out[j])) || out[j] == ';'); ++j) {
                    if (out[j] == ';') {
                        v.push_back(n);
                        n = 0;
                        ++k;
                    } else {
                        n = n * 10 + (out[j] - '0');
                    }
                }
                v.push_back(n);
                if (v.size() == 5) defined[v[0]] = {v[2], v[3], v[4]};
                else if (v.size() == 1) used.insert(v[0]);
            }
            auto near = [&](int index, uint32_t rgb) {
                const std::vector<int>& d = defined[index];
                for (int ch = 0; ch < 3; ++ch)
                    if (std::abs(d[size_t(ch)] - int((rgb >> (16 - 8 * ch) & 0xFF) * 100 / 255)) > 8) return false;
                return true;
            };
            for (int ega : {0, 6, 9, 14}) {
                bool found = false;
                for (int u : used) found = found || near(u, EGA_DEFAULT_PALETTE[ega]);
                EXPECT_TRUE(found) << "EGA colour " << ega << " in the sixel image";
            }
            for (int u : used) {
                bool ok = false;
                for (int ega : {0, 6, 9, 14}) ok = ok || near(u, EGA_DEFAULT_PALETTE[ega]);
                EXPECT_TRUE(ok) << "palette entry " << u << " is none of the page's colours: " << defined[u][0] << " " << defined[u][1] << " " << defined[u][2];
            }
        }
        out.clear();
        EXPECT_FALSE(picture.frame(page.data(), out));
        EXPECT_NE(screen.image_heads[0].find(c.pixels == TerminalPixels::KITTY
                                                 ? ",c=" + std::to_string(r.w) + ",r=" + std::to_string(r.h)
                                                 : "\"1;1;" + std::to_string(r.w * 10) + ";" + std::to_string(r.h * 20)),
                  std::string::npos)
            << "the whole picture first, scaled to its cells: " << screen.image_heads[0];
        // One pixel changes: only that pixel written into the image (kitty)
        // or its cell (sixels) goes.
        page[size_t(10) * SCAN_WIDTH + 10] = 15;
        out.clear();
        EXPECT_TRUE(picture.frame(page.data(), out));
        screen.write(out);
        ASSERT_EQ(screen.image_heads.size(), 2u);
        if (c.pixels == TerminalPixels::KITTY) {
            EXPECT_NE(screen.image_heads[1].find("a=f,f=100,i=1,r=1,x=10,y=10,X=1,q=2"), std::string::npos)
                << "the one pixel written into the image on screen: " << screen.image_heads[1];
            EXPECT_LT(out.size(), 400u);
        } else {
            EXPECT_NE(screen.image_heads[1].find("\"1;1;10;20"), std::string::npos)
                << "the one cell that changed: " << screen.image_heads[1];
            EXPECT_EQ(out.find(";2;"), std::string::npos) << "the palette is not sent again";
        }
    }
}

TEST(TerminalPicture, ModeFromTheEnvironment) {
    struct Case {
        std::vector<const char*> env;
        const char* forced;
        TerminalMode mode;
        bool warns;
    };
    using P = TerminalPixels;
    using C = TerminalColours;
    const std::vector<Case> cases = {
        {{"TERM=xterm-256color", "COLORTERM=truecolor"}, nullptr, {P::SYMBOLS, C::TRUECOLOR}, false},
        {{"TERM=screen", "COLORTERM=24bit"}, nullptr, {P::SYMBOLS, C::TRUECOLOR}, false},
        {{"TERM=xterm-256color"}, nullptr, {P::SYMBOLS, C::INDEXED_256}, false},
        {{"TERM=xterm-256color", "COLORTERM=yes"}, nullptr, {P::SYMBOLS, C::INDEXED_256}, false},
        {{"TERM=linux"}, nullptr, {P::SYMBOLS, C::INDEXED_16}, false},
        {{"TERM=foot", "COLORTERM=truecolor"}, nullptr, {P::SIXELS, C::TRUECOLOR}, false},
        {{"TERM=xterm-kitty"}, nullptr, {P::KITTY, C::INDEXED_256}, false},
        {{"TERM=xterm-kitty"}, "symbols", {P::SYMBOLS, C::INDEXED_256}, false},
        {{"TERM=xterm-256color"}, "sixels", {P::SIXELS, C::INDEXED_256}, false},
        {{"TERM=xterm-256color"}, "kitty", {P::KITTY, C::INDEXED_256}, false},
        {{"TERM=foot"}, "ascii", {P::SIXELS, C::INDEXED_256}, true},
        {{"TERM=xterm-256color"}, "", {P::SYMBOLS, C::INDEXED_256}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> env;
        for (const char* e : c.env) env.push_back(const_cast<char*>(e));
        env.push_back(nullptr);
        std::string warning;
        TerminalMode m = terminal_mode(env.data(), c.forced, warning);
        EXPECT_TRUE(m == c.mode) << c.env[0] << " " << (c.forced ? c.forced : "-");
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
    }
}

}  // namespace

// A warning at start stands on the last row of every whole frame, in each
// mode; the picture keeps that row free, and frames of changes leave it.
TEST(TerminalPicture, TheNoticeOnTheLastRowOfEveryWholeFrame) {
    const std::string text = "kvirl: tmux passes no images here (allow-passthrough is off): symbols instead of kitty";
    for (TerminalPixels pixels : {TerminalPixels::SYMBOLS, TerminalPixels::SIXELS, TerminalPixels::KITTY}) {
        SCOPED_TRACE(int(pixels));
        TerminalPicture picture({pixels, TerminalColours::TRUECOLOR}, ENV_XTERM);
        picture.set_notice(text + "\x1b[2J");  // a control byte cannot reach the terminal
        picture.resize({80, 24, 800, 480});
        EXPECT_LE(picture.rect().y + picture.rect().h, 23) << "the last row is the notice's";
        std::vector<uint8_t> page(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0);
        for (int x = 100; x < 500; ++x) page[size_t(175) * SCAN_WIDTH + size_t(x)] = 14;
        std::string out;
        ASSERT_TRUE(picture.frame(page.data(), out));
        const size_t at = out.find("\x1b[24;1H" + text.substr(0, 80));
        EXPECT_NE(at, std::string::npos) << "on the last row, cut to the width";
        EXPECT_EQ(out.find(text.substr(0, 81)), std::string::npos);
        EXPECT_EQ(out.find("\x1b[2J", at), std::string::npos) << "the notice's own bytes are no control";
        page[size_t(100) * SCAN_WIDTH + 300] = 9;
        out.clear();
        ASSERT_TRUE(picture.frame(page.data(), out));
        EXPECT_EQ(out.find("tmux passes"), std::string::npos) << "a frame of changes leaves it";
        picture.resize({100, 30, 1000, 600});
        out.clear();
        ASSERT_TRUE(picture.frame(page.data(), out));
        EXPECT_NE(out.find("\x1b[30;1H" + text), std::string::npos) << "again after a resize, on the new last row";
    }
}

// kitty scales: the image is the page's own 640 x 350 pixels, scaled by
// the terminal to the picture's cells; a picture of fewer screen pixels
// gets the page sampled down to them instead.
TEST(TerminalPicture, KittyGetsThePagesOwnPixels) {
    struct Case {
        TerminalSize size;
        int w, h;  // the image
    };
    const std::vector<Case> cases = {
        {{100, 30, 1000, 600}, SCAN_WIDTH, SCAN_HEIGHT},
        {{200, 60, 0, 0}, SCAN_WIDTH, SCAN_HEIGHT},  // cells not reported: 10 x 20 assumed
        {{49, 14, 441, 266}, 0, 0},                  // a small pane: its own pixels
    };
    for (const Case& c : cases) {
        TerminalPicture picture({TerminalPixels::KITTY, TerminalColours::TRUECOLOR}, ENV_XTERM);
        picture.resize(c.size);
        const PictureRect r = picture.rect();
        const ImageCells g = picture.image_cells();
        SCOPED_TRACE(std::to_string(c.size.cols) + "x" + std::to_string(c.size.rows));
        EXPECT_EQ(g.place_cols, r.w);
        EXPECT_EQ(g.place_rows, r.h);
        const int cell_w = c.size.width_px ? c.size.width_px / c.size.cols : 10;
        const int cell_h = c.size.height_px ? c.size.height_px / c.size.rows : 20;
        EXPECT_EQ(g.width(), c.w ? c.w : std::min(SCAN_WIDTH, r.w * cell_w));
        EXPECT_EQ(g.height(), c.h ? c.h : std::min(SCAN_HEIGHT, r.h * cell_h));
        EXPECT_EQ(r.y + r.h <= c.size.rows && r.x + r.w <= c.size.cols, true);
        EXPECT_EQ(r.x, (c.size.cols - r.w) / 2) << "centred";
    }
}
