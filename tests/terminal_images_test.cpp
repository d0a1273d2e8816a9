// kitty images and sixels decoded as a terminal would: frame after frame,
// the terminal's composite is the page's picture.
#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/terminal_images.h"
#include "host/terminal/terminal_picture.h"
#include "host/terminal/terminal_sampler.h"
#include "pc/ega_adapter.h"

namespace {

constexpr int SCREEN_COLS = 100, SCREEN_ROWS = 30;

// The value 0 to 63 of a base64 character, or -1 for anything else, the padding "=" included.
int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Each character adds six bits to v, and a byte leaves as soon as eight are there. "YQ==" gives 24
// and 16, the bits 011000 010000; the first eight are 0x61, "a", and the last four are dropped.
// Old bits left high in v do no harm, since the cast keeps the low byte only.
std::vector<uint8_t> unbase64(const std::string& s) {
    std::vector<uint8_t> out;
    uint32_t v = 0;
    int bits = 0;
    for (char c : s) {
        int d = b64_value(c);
        if (d < 0) continue;
        v = v << 6 | uint32_t(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(v >> bits));
        }
    }
    return out;
}

// Only an exact match counts; -1 makes decode_png fail, so an image in slightly wrong colours
// cannot pass.
int ega_index(uint8_t r, uint8_t g, uint8_t b) {
    for (int i = 0; i < 16; ++i)
        if (EGA_DEFAULT_PALETTE[i] == (uint32_t(r) << 16 | uint32_t(g) << 8 | b)) return i;
    return -1;
}

// A PNG decoded to colour indices (by its RGB), width and height.
bool decode_png(const std::vector<uint8_t>& data, std::vector<uint8_t>& pixels, int& w, int& h) {
    png_image image;
    // libpng's simplified reader needs a zeroed structure with its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    // Set before PNG_IMAGE_SIZE, which works out the buffer from the format: three bytes a pixel
    // here.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    w = int(image.width);
    h = int(image.height);
    pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i) {
        int c = ega_index(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        if (c < 0) return false;
        pixels[i] = uint8_t(c);
    }
    return true;
}

// A terminal that knows cursor moves, synchronised update, the kitty
// protocol's transmit-and-place and delete by id, and sixels; its screen
// is kept in image pixels per cell. Anything else fails the test.
struct PixelScreen {
    ImageCells g;            // the cells the picture is in, image pixels per cell
    bool sixel_scale = false;
    bool cells_replaced = false;  // sixels: an image replaces what its cells held (as mlterm does)
    int cx = 0, cy = 0;      // the cursor
    struct Image {
        std::vector<uint8_t> pixels;
        int w = 0, h = 0, x = 0, y = 0, z = 0;  // x, y: the cell it is placed at
    };
    std::map<int, Image> images;  // kitty, by id
    std::vector<int> canvas;      // sixels: screen pixels of the picture; -1 never drawn
    int sixel_registers[16][3];
    bool registers_known[16] = {};
    std::string pending_keys, pending_payload;
    int kitty_commands = 0;

    explicit PixelScreen(const ImageCells& cells) : g(cells), canvas(size_t(cells.width()) * size_t(cells.height()), -1) {}

    // Splits "a=T,f=100" into a map from key to value. A piece without "=" is skipped, and a
    // repeated key keeps its last value.
    std::map<std::string, std::string> keys_of(const std::string& k) {
        std::map<std::string, std::string> m;
        size_t i = 0;
        while (i < k.size()) {
            size_t comma = k.find(',', i);
            std::string kv = k.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            size_t eq = kv.find('=');
            if (eq != std::string::npos) m[kv.substr(0, eq)] = kv.substr(eq + 1);
            if (comma == std::string::npos) break;
            i = comma + 1;
        }
        return m;
    }

    // Takes one graphics command without its ESC _ and ESC \: a letter, the keys, then after ";"
    // the base64 payload. Deletions act at once; images are gathered chunk by chunk in
    // pending_keys and pending_payload until a chunk says m=0, when finish decodes them.
    void kitty(const std::string& body) {
        ++kitty_commands;
        const size_t semi = body.find(';');
        auto k = keys_of(body.substr(1, semi == std::string::npos ? std::string::npos : semi - 1));
        // Has to be asked before k["a"] is read, because operator[] would insert the key and make
        // every command seem to have an action.
        const bool has_action = k.count("a") != 0;
        if (k["a"] == "d") {
            ASSERT_EQ(k["q"], "2") << "replies to deletions would come back as input";
            ASSERT_TRUE(k["d"] == "I" || k["d"] == "i") << body;
            images.erase(std::stoi(k["i"]));
            return;
        }
        const std::string payload = semi == std::string::npos ? "" : body.substr(semi + 1);
        if (!pending_keys.empty() && !has_action) {  // a chunk after the first
            pending_payload += payload;
            // Later chunks add payload only; the keys of the first one stay in force. Since
            // nothing but m=0 ends a transfer here, an image sent in one piece must say so too.
            if (k["m"] == "0") finish();
            return;
        }
        ASSERT_TRUE(k["a"] == "T" || k["a"] == "f") << body.substr(0, 60);
        // Format 100 is PNG, the one format finish can decode.
        ASSERT_EQ(k["f"], "100");
        ASSERT_EQ(k["q"], "2") << "replies would come back as input";
        if (k["a"] == "T") {
            // C=1 keeps the terminal from moving the cursor past the image it places.
            ASSERT_EQ(k["C"], "1");
        }
        pending_keys = body.substr(1, semi - 1);
        pending_payload = payload;
        if (k["m"] == "0") finish();
    }

    // Decodes the gathered image and applies it: a=f overwrites a rectangle of an image already
    // held, a=T places a new one at the cursor.
    void finish() {
        auto k = keys_of(pending_keys);
        Image im;
        ASSERT_TRUE(decode_png(unbase64(pending_payload), im.pixels, im.w, im.h));
        const int id = std::stoi(k["i"]);
        pending_keys.clear();
        pending_payload.clear();
        if (k["a"] == "f") {  // pixels written into the image on screen
            ASSERT_EQ(images.count(id), 1u) << "a frame written into an image not on screen";
            ASSERT_EQ(k["r"], "1");
            ASSERT_EQ(k["X"], "1") << "the pixels replaced, not blended";
            Image& base = images[id];
            // These are image pixels from the top left of the base, not cells, and the patch has
            // to fit inside it whole.
            const int x = std::stoi(k["x"]), y = std::stoi(k["y"]);
            ASSERT_LE(x + im.w, base.w);
            ASSERT_LE(y + im.h, base.h);
            for (int r = 0; r < im.h; ++r)
                for (int c = 0; c < im.w; ++c)
                    base.pixels[size_t(y + r) * size_t(base.w) + size_t(x + c)] = im.pixels[size_t(r) * size_t(im.w) + size_t(c)];
            return;
        }
        // Two units meet here: w and h are image pixels, while the keys c and r give the screen
        // cells the terminal stretches the image over.
        EXPECT_EQ(im.w, g.width()) << "the image is the page's own pixels";
        EXPECT_EQ(im.h, g.height());
        EXPECT_EQ(std::stoi(k["c"]), g.place_cols) << "scaled to the picture's cells";
        EXPECT_EQ(std::stoi(k["r"]), g.place_rows);
        im.x = cx - g.x;
        im.y = cy - g.y;
        EXPECT_EQ(im.x, 0) << "placed at the picture's corner";
        EXPECT_EQ(im.y, 0);
        im.z = 0;
        EXPECT_EQ(images.count(id), 0u) << "an image sent over one not deleted";
        images[id] = im;
    }

    // Draws one sixel image onto the canvas. A line of sixels is six pixels high, x and y are
    // counted from the image's corner, and i runs through the body while each branch consumes its
    // own command. Pixels whose bit is not set keep what they held, so a later image can change
    // part of the picture.
    void sixel(const std::string& body) {
        ASSERT_EQ(body.compare(0, 6, "0;1;0q"), 0) << "transparent background expected";
        int x = 0, y = 0, colour = -1;
        // The cursor counts cells of the whole screen and the canvas starts at the picture's
        // corner, hence the subtraction before scaling to pixels.
        const int ox = (cx - g.x) * g.cell_w, oy = (cy - g.y) * g.cell_h;
        size_t i = 6;
        // Reads a decimal number and leaves i on the first character after it; without digits the
        // value is 0.
        auto number = [&](int& v) {
            v = 0;
            while (i < body.size() && body[i] >= '0' && body[i] <= '9') v = v * 10 + (body[i++] - '0');
        };
        int band_w = 0, band_h = 0;
        while (i < body.size()) {
            char ch = body[i];
            if (ch == '"') {
                ++i;
                int a, b, w, h;
                // The raster attributes "a;b;w;h": each ++i between the numbers steps over a
                // semicolon.
                number(a), ++i, number(b), ++i, number(w), ++i, number(h);
                EXPECT_LE(ox + w, g.width());
                EXPECT_EQ(a, g.aspect) << "the pixel aspect ratio";
                EXPECT_EQ(b, 1);
                band_w = w;
                band_h = h;
                if (cells_replaced) registers_known[0] = false;  // mlterm: register 0 holds only in the image that sets it
                if (cells_replaced) {  // every cell the image touches loses what it held
                    // The right and bottom edges are rounded up to whole cells. With cells 10
                    // wide, an image from 20 with width 25 ends at 45 and clears up to (45 + 9) /
                    // 10 * 10 = 50.
                    const int x1 = (ox + w + g.cell_w - 1) / g.cell_w * g.cell_w;
                    const int y1 = std::min(g.height(), (oy + h + g.cell_h - 1) / g.cell_h * g.cell_h);
                    for (int yy = oy; yy < y1; ++yy)
                        for (int xx = ox; xx < std::min(x1, g.width()); ++xx) canvas[size_t(yy) * size_t(g.width()) + size_t(xx)] = -1;
                }
            } else if (ch == '#') {
                ++i;
                int n;
                number(n);
                // "#3" only selects a register, while "#3;2;r;g;b" defines it first, type 2 being
                // RGB in percent. Both forms leave it selected.
                if (i < body.size() && body[i] == ';') {
                    int type, r, gg, b;
                    ++i, number(type), ++i, number(r), ++i, number(gg), ++i, number(b);
                    ASSERT_EQ(type, 2);
                    ASSERT_LT(n, 16);
                    sixel_registers[n][0] = r, sixel_registers[n][1] = gg, sixel_registers[n][2] = b;
                    registers_known[n] = true;
                }
                colour = n;
            } else if (ch == '$') {
                x = 0, ++i;
            } else if (ch == '-') {
                x = 0, y += 6, ++i;
            } else if (ch == '!' || (ch >= 63 && ch <= 126)) {
                // "!5~" repeats the sixel after the count five times; a bare sixel is a run of
                // one.
                int run = 1;
                if (ch == '!') {
                    ++i;
                    number(run);
                    ch = body[i];
                }
                ++i;
                ASSERT_GE(colour, 0);
                ASSERT_TRUE(registers_known[colour]) << "colour register " << colour << " used before it was set";
                // The lowest bit is the top pixel: "?" is 63 and draws nothing, "A" is 65, giving
                // 2, the second pixel down, and "~" is 126, giving 63, all six.
                const int bits = ch - 63;
                // x moves on for blank sixels too, which is how an encoder skips columns.
                for (int k = 0; k < run; ++k, ++x)
                    for (int r = 0; r < 6; ++r)
                        if (bits >> r & 1) {
                            ASSERT_LT(y + r, band_h) << "a sixel below the band";
                            ASSERT_LT(x, band_w) << "a sixel right of the image";
                            const size_t at = size_t(oy + y + r) * size_t(g.width()) + size_t(ox + x);
                            ASSERT_LT(at, canvas.size());
                            canvas[at] = colour;
                        }
            } else {
                FAIL() << "sixel byte " << int(ch);
            }
        }
    }

    // Interprets one frame of output. Every byte has to belong to an escape sequence, and i moves
    // from the end of one to the start of the next. Cursor moves set the place that the next image
    // is drawn at, so order within the string matters.
    void write(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            ASSERT_EQ(s[i], '\x1b') << "text where only images belong, at " << i;
            const char kind = s[i + 1];
            if (kind == '[') {
                // A control sequence runs up to its final byte, the first one from 0x40 to 0x7E.
                size_t j = i + 2;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
                const std::string params = s.substr(i + 2, j - i - 2);
                if (s[j] == 'H') {
                    // Cursor addresses are "row;column" counted from 1, so "3;4H" gives cy = 2 and
                    // cx = 3. The first stoi stops at the semicolon.
                    int row = std::stoi(params), col = std::stoi(params.substr(params.find(';') + 1));
                    cy = row - 1, cx = col - 1;
                } else if (!(params == "?2026" || params == "?1070" || params == "0" || params == "2" || params.empty())) {
                    ADD_FAILURE() << "CSI " << params << s[j];
                } else if (s[j] == 'J') {
                    // A patch to an image sent before this fails in finish, so the encoder has to
                    // start again with a whole one.
                    images.clear();  // a whole frame: the screen as if new
                    std::fill(canvas.begin(), canvas.end(), -1);
                }
                i = j + 1;
            } else if (kind == '_' || kind == 'P') {
                // Graphics commands and sixels both end at the first ESC \, and j + 2 below steps
                // over it.
                size_t j = s.find("\x1b\\", i);
                ASSERT_NE(j, std::string::npos);
                const std::string body = s.substr(i + 2, j - i - 2);
                if (kind == '_') kitty(body);
                else sixel(body);
                i = j + 2;
            } else {
                FAIL() << "ESC " << kind;
            }
        }
    }

    // The composite, image pixel by image pixel; -1 where nothing is.
    std::vector<int> composite() const {
        if (!sixel_scale) {
            std::vector<int> out(canvas.size(), -1);
            // Higher z covers lower; within one z the map's order makes a higher id cover a lower
            // one.
            for (int z : {0, 1})
                for (const auto& [id, im] : images) {
                    if (im.z != z) continue;
                    for (int y = 0; y < im.h; ++y)
                        for (int x = 0; x < im.w; ++x)
                            out[size_t(im.y * g.cell_h + y) * size_t(g.width()) + size_t(im.x * g.cell_w + x)] =
                                im.pixels[size_t(y) * size_t(im.w) + size_t(x)];
                }
            return out;
        }
        std::vector<int> out = canvas;
        // Colours are looked up in the registers as they stand now, not as they were when a pixel
        // was drawn.
        for (int& c : out)  // the registers' colours back to EGA indices
            if (c >= 0) {
                int best = -1;
                for (int e = 0; e < 16 && best < 0; ++e) {
                    bool same = true;
                    for (int k = 0; k < 3; ++k) {
                        // A palette byte as a rounded percentage, the form sixel definitions
                        // carry: 0xAA is 170, and (17000 + 127) / 255 = 67; 0x55 is 85 and gives
                        // 33.
                        int want = int((EGA_DEFAULT_PALETTE[e] >> (16 - 8 * k) & 255) * 100 + 127) / 255;
                        same = same && sixel_registers[c][k] == want;
                    }
                    if (same) best = e;
                }
                // A register matching no EGA colour turns into -1, which the comparison with the
                // page then reports.
                c = best;
            }
        return out;
    }
};

// Pages of moving lines: each frame erases some and draws others, some
// frames leave the page as it was, some move everything.
struct Pages {
    // One colour index per byte, row by row.
    std::vector<uint8_t> page = std::vector<uint8_t>(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0);
    // The fixed seed repeats the same pages on every run of one build. Other standard libraries
    // may draw other lines, because the distributions' algorithm is left open; the test compares
    // with the page itself, not with a stored picture.
    std::mt19937 rng{7};
    void line(int x0, int y0, int x1, int y1, uint8_t c) {
        // One point for each step along the longer axis, so the line has no gaps: from (0,0) to
        // (4,2) n is 5 and y runs 0, 0, 1, 1, 2. The max(1, n - 1) below keeps a single point from
        // dividing by zero.
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
        for (int k = 0; k < n; ++k) {
            int x = x0 + (x1 - x0) * k / std::max(1, n - 1), y = y0 + (y1 - y0) * k / std::max(1, n - 1);
            page[size_t(y) * SCAN_WIDTH + size_t(x)] = c;
        }
    }
    // Over 30 frames this leaves the page alone at k = 3, 10, 17 and 24 and blanks it before
    // drawing at 4, 9, 14, 19 and 29. The first check wins, so 24 does not blank. Colour 0 is
    // among the colours drawn, so a line can also erase.
    void step(int k) {
        if (k % 7 == 3) return;  // unchanged
        if (k % 5 == 4) std::fill(page.begin(), page.end(), 0);  // everything moves
        std::uniform_int_distribution<int> x(0, SCAN_WIDTH - 1), y(0, SCAN_HEIGHT - 1), c(0, 15);
        const int small = k % 3 == 0;  // a small change in one corner
        for (int i = 0; i < (small ? 1 : 6); ++i) {
            if (small) line(20, 20 + k % 10, 40, 30, uint8_t(c(rng)));
            else line(x(rng), y(rng), x(rng), y(rng), uint8_t(c(rng)));
        }
    }
};

struct Layout {
    // Becomes part of the test's name, where googletest accepts letters, digits and underscores
    // only.
    const char* name;
    TerminalPixels pixels;
    TerminalSize size;
    bool replaces = false;  // sixels: the terminal replaces what a sixel's cells held
    bool aspect = false;    // sixels: the terminal honours the pixel aspect ratio
};

// Whether the sixels in out select a second colour within one line of
// sixels (no "$" or "-" between), and whether black goes as a run of
// whole sixels ("!n~"): the forms that pieces sharing a line and cleared
// columns take.
void sixel_forms(const std::string& out, bool& shared_line, bool& cleared_run) {
    // Visits each sixel image in the output. The two flags are only ever set, so the caller can
    // gather them over many frames.
    for (size_t at = out.find("\x1bP"); at != std::string::npos; at = out.find("\x1bP", at + 2)) {
        const size_t end = out.find("\x1b\\", at);
        bool drawn = false;  // sixels since the line began
        int colour = -1;
        // The raster attributes after "q" match no branch, since the quote, digits and semicolon
        // all lie below 63, and are passed over.
        for (size_t i = out.find('q', at) + 1; i < end; ++i) {
            const char ch = out[i];
            if (ch == '$' || ch == '-') {
                drawn = false;
            } else if (ch == '#') {
                size_t j = i + 1;
                int n = 0;
                while (j < end && std::isdigit(uint8_t(out[j]))) n = n * 10 + (out[j++] - '0');
                if (j < end && out[j] == ';') {  // a definition
                    while (j < end && (out[j] == ';' || std::isdigit(uint8_t(out[j])))) ++j;
                } else {
                    // Selecting a colour is not enough: something must already have been drawn on
                    // this line in another one.
                    if (drawn && n != colour) shared_line = true;
                    colour = n;
                }
                // One short of j, because the loop's own ++i follows.
                i = j - 1;
            } else if (ch == '!') {
                size_t j = i + 1;
                int n = 0;
                while (j < end && std::isdigit(uint8_t(out[j]))) n = n * 10 + (out[j++] - '0');
                // "~" has all six bits set; a run counts from eight columns on, so short ones do
                // not satisfy the test.
                if (colour == 0 && j < end && out[j] == '~' && n >= 8) cleared_run = true;
                drawn = true;
                i = j;
            } else if (ch >= 63 && ch <= 126) {
                drawn = true;
            }
        }
        if (end == std::string::npos) break;
    }
}

class FrameSequence : public testing::TestWithParam<Layout> {};

// The encoders driven by the picture: every frame decoded and composed
// equals the page sampled to the picture; after a resize, the frame is
// whole (kitty: the base again; sixels: every row, the palette again).
TEST_P(FrameSequence, ComposedEqualsThePicture) {
    const Layout& s = GetParam();
    // The picture is given this one-entry environment, so variables set where the tests run do not
    // reach it through env.
    char* env[] = {const_cast<char*>("TERM=xterm-256color"), nullptr};
    TerminalPicture picture({s.pixels, TerminalColours::TRUECOLOR, false, s.replaces, s.aspect}, env);
    Pages pages;
    TerminalSize size = s.size;
    picture.resize(size);
    // Built after resize, since the canvas takes its size from the cells the picture has settled
    // on.
    PixelScreen screen(picture.image_cells());
    screen.sixel_scale = s.pixels == TerminalPixels::SIXELS;
    screen.cells_replaced = s.replaces;
    if (s.aspect) {
        EXPECT_GT(picture.image_cells().aspect, 1) << "fewer rows sent where the aspect ratio is honoured";
    }
    int patches = 0, wholes = 0;
    bool shared_line = false, cleared_run = false;
    for (int k = 0; k < 30; ++k) {
        if (k == 20) {  // a resize: new cells, a whole frame
            // 83 columns and 34 rows with cells of 9 x 18, so that both the grid and the cell size
            // change.
            size = {SCREEN_COLS - 17, SCREEN_ROWS + 4, (SCREEN_COLS - 17) * 9, (SCREEN_ROWS + 4) * 18};
            picture.resize(size);
            // The new screen holds no images and knows no colour registers. Output that relied on
            // either from before the resize fails in the decoder. The two flags start false again
            // and have to be set once more.
            screen = PixelScreen(picture.image_cells());
            screen.sixel_scale = s.pixels == TerminalPixels::SIXELS;
            screen.cells_replaced = s.replaces;
        }
        pages.step(k);
        std::string out;
        const bool sent = picture.frame(pages.page.data(), out);
        const bool after_resize = k == 20;
        if (after_resize) {
            ASSERT_TRUE(sent);
            EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "a resize clears and draws whole";
            if (s.pixels == TerminalPixels::KITTY) EXPECT_TRUE(picture.last_image_whole());
            else EXPECT_NE(out.find("#15;2;100;100;100"), std::string::npos) << "the palette again after a resize";
        }
        // Nothing is compared for a silent frame; the next one sent is checked against the whole
        // page as it then stands.
        if (!sent) continue;
        ASSERT_EQ(out.compare(0, 8, "\x1b[?2026h"), 0) << "every frame in synchronised output";
        ASSERT_EQ(out.compare(out.size() - 8, 8, "\x1b[?2026l"), 0);
        screen.write(out);
        // A failed ASSERT in the decoder only returns from the decoder's own function, so the test
        // has to stop itself here.
        if (HasFatalFailure()) return;
        if (s.pixels == TerminalPixels::SIXELS) sixel_forms(out, shared_line, cleared_run);
        if (s.pixels == TerminalPixels::KITTY) {
            EXPECT_LE(screen.images.size(), 2u) << "images pile up";
            (picture.last_image_whole() ? wholes : patches) += 1;
        }
        const ImageCells g = picture.image_cells();
        // The part of the image that the picture fills. The sampler writes just this rectangle,
        // with the image's width as stride, and the margin around it stays 0 in want.
        const PictureRect inside = picture.image_picture();
        TerminalSampler sampler;
        sampler.resize(inside.w, inside.h);
        sampler.stride = g.width();
        sampler.ox = inside.x;
        sampler.oy = inside.y;
        std::vector<uint8_t> want(size_t(g.width()) * size_t(g.height()), 0);
        sampler.sample(pages.page.data(), 0, inside.h, want.data());
        // A pixel never drawn is -1 and equals no colour, so black margins must have been sent as
        // well.
        const std::vector<int> got = screen.composite();
        size_t wrong = 0, first_wrong = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (got[i] != want[i] && wrong++ == 0) first_wrong = i;
        EXPECT_EQ(wrong, 0u) << "frame " << k << ": first wrong pixel at " << first_wrong % size_t(g.width()) << ","
                             << first_wrong / size_t(g.width()) << " is " << got[first_wrong] << ", not "
                             << int(want[first_wrong]);
    }
    if (s.pixels == TerminalPixels::SIXELS) {  // the shorter forms were among those decoded
        EXPECT_TRUE(shared_line) << "two colours on one line of sixels";
        EXPECT_TRUE(cleared_run) << "black as a run of whole sixels under the lit pixels";
    }
    if (s.pixels == TerminalPixels::KITTY) {
        EXPECT_GT(patches, 3) << "small changes go as patches";
        // The first image and the one after the resize must be whole, as the screen has nothing to
        // patch, so this asks for at least one more.
        EXPECT_GT(wholes, 2);
    }
}

// Sizes are columns, rows, then the same area in pixels: SCREEN_COLS * 7 by SCREEN_ROWS * 13 means
// cells of 7 x 13, and zeros mean no pixel size is known. The trailing flags are replaces and
// aspect, false when left out.
const Layout SETUPS[] = {
    {"kitty_cells_from_the_terminal", TerminalPixels::KITTY, {SCREEN_COLS, SCREEN_ROWS, SCREEN_COLS * 10, SCREEN_ROWS * 20}},
    {"kitty_cells_assumed", TerminalPixels::KITTY, {SCREEN_COLS, SCREEN_ROWS, 0, 0}},
    {"sixels_cells_from_the_terminal", TerminalPixels::SIXELS, {SCREEN_COLS, SCREEN_ROWS, SCREEN_COLS * 7, SCREEN_ROWS * 13}},
    {"sixels_whole_steps", TerminalPixels::SIXELS, {SCREEN_COLS, SCREEN_ROWS, SCREEN_COLS * 15, SCREEN_ROWS * 30}},
    {"sixels_in_a_terminal_that_replaces_cells", TerminalPixels::SIXELS,
     {SCREEN_COLS, SCREEN_ROWS, SCREEN_COLS * 10, SCREEN_ROWS * 19}, true},
    {"sixels_with_the_aspect_ratio", TerminalPixels::SIXELS, {SCREEN_COLS, SCREEN_ROWS, SCREEN_COLS * 16, SCREEN_ROWS * 40},
     false, true},
};

INSTANTIATE_TEST_SUITE_P(Pages, FrameSequence, testing::ValuesIn(SETUPS),
                         [](const testing::TestParamInfo<Layout>& p) { return std::string(p.param.name); });

// Through tmux the image's place on the outer terminal is the pane's
// place plus the picture's in the pane, for both kinds of image.
TEST(TerminalImages, ThroughTmuxImagesLandInsideTheirPane) {
    const ImageCells g{3, 2, 4, 2, 10, 20, 1, 51, 16};
    std::vector<uint8_t> image(size_t(g.width()) * size_t(g.height()), 0);
    image[5] = 14;
    std::string kitty_out, sixel_out;
    KittyImages kitty;
    kitty.frame(image.data(), g, true, kitty_out);
    SixelImages sixels;
    ASSERT_TRUE(sixels.frame(image.data(), g, true, sixel_out));
    for (const std::string& out : {kitty_out, sixel_out}) {
        // The picture lies 3 columns and 2 rows into the pane, and the pane 51 columns and 16 rows
        // into the outer terminal. Counted from 1, that is row 3, column 4 in the pane, and row 16
        // + 2 + 1 = 19, column 51 + 3 + 1 = 55 outside.
        const size_t in_pane = out.find("\x1b[3;4H"), outer = out.find("\x1bPtmux;\x1b\x1b[19;55H\x1b\x1b");
        EXPECT_NE(in_pane, std::string::npos) << "the cursor in the pane";
        EXPECT_NE(outer, std::string::npos) << "and on the outer terminal, the image after it in the same passthrough";
        EXPECT_LT(in_pane, outer);
    }
}

TEST(TerminalImages, TmuxPassthroughDoublesEveryEscapeAndWrapsEachCommand) {
    std::string out;
    append_tmux_passthrough("\x1b_Ga=d\x1b\\", out);
    EXPECT_EQ(out, "\x1bPtmux;\x1b\x1b_Ga=d\x1b\x1b\\\x1b\\");
    // Every image command of a frame goes through, and nothing of an image outside it.
    std::vector<uint8_t> image(size_t(40) * 40, 3);
    // 4 cells of 10 by 2 cells of 20 make the 40 x 40 pixels of the image above.
    ImageCells g{2, 1, 4, 2, 10, 20};
    KittyImages kitty;
    std::string frame;
    kitty.frame(image.data(), g, true, frame);
    size_t wrapped = 0;
    for (size_t i = frame.find("\x1bPtmux;"); i != std::string::npos; i = frame.find("\x1bPtmux;", i + 1)) ++wrapped;
    EXPECT_GE(wrapped, 2u);  // the deletion; the cursor with the image
    std::string bare = frame;
    for (size_t i; (i = bare.find("\x1bPtmux;")) != std::string::npos;) bare.erase(i, bare.find("\x1b\\", i) + 2 - i);
    EXPECT_EQ(bare.find("\x1b_G"), std::string::npos) << "an image command outside the passthrough";
}

TEST(TerminalImages, Base64AndPngRoundTrip) {
    // Lengths 0 to 4 cover every remainder modulo 3, hence no, one and two padding characters.
    // unbase64 skips the padding, so only the length check sees it.
    for (const std::string& s : {std::string(""), std::string("a"), std::string("ab"), std::string("abc"), std::string("abcd")}) {
        std::string b;
        append_base64(reinterpret_cast<const uint8_t*>(s.data()), s.size(), b);
        EXPECT_EQ(b.size() % 4, 0u);
        std::vector<uint8_t> back = unbase64(b);
        EXPECT_EQ(std::string(back.begin(), back.end()), s);
    }
    // An odd width packs the last pixel alone; all 16 colours survive.
    std::vector<uint8_t> pixels(size_t(17) * 3);
    // 17 modulo 16 is 1, so each row starts one colour later than the row above and swapped rows
    // would show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 16);
    std::string png;
    ASSERT_TRUE(append_png(pixels.data(), 17, 17, 3, png));
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(decode_png(std::vector<uint8_t>(png.begin(), png.end()), back, w, h));
    EXPECT_EQ(w, 17);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(back, pixels);
}

}  // namespace
