// kitty images and sixels of the picture; see terminal_images.h.
#include "host/terminal/terminal_images.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "pc/ega_adapter.h"

namespace {

constexpr int KITTY_CHUNK = 4096;        // base64 bytes per command, as the protocol allows
constexpr int BASE_ID = 1;
constexpr int SIXEL_RUN_MIN = 4;
constexpr int SIXEL_PIECE_GAP = 4;     // blank columns that split a colour's sixels into two pieces
constexpr int SIXEL_SPLIT_GAP = 2;       // unchanged cell columns that split a band's sixels into two images
constexpr int SIXEL_BAND_ROWS = 1 << 16;   // cell rows of a band of patches: one band (bands of 2, 4 or 8 rows cost the cube 20, 10 and 2 % more)

void append_cursor_to(int x, int y, std::string& out) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", y + 1, x + 1);
    out.append(buf, size_t(n));
}

// seq as it goes to the terminal: itself, or through tmux.
void put(std::string_view seq, bool tmux, std::string& out) {
    if (tmux) append_tmux_passthrough(seq, out);
    else out.append(seq);
}

struct PngTarget {
    std::string* out;
    char message[160];
};

void png_append(png_structp png, png_bytep data, png_size_t n) {
    auto* t = static_cast<PngTarget*>(png_get_io_ptr(png));
    t->out->append(reinterpret_cast<const char*>(data), n);
}
void png_flush(png_structp) {}
void png_fail(png_structp png, png_const_charp message) {
    auto* t = static_cast<PngTarget*>(png_get_error_ptr(png));
    std::snprintf(t->message, sizeof t->message, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}
void png_quiet(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: only plain locals here. rows holds the
// packed rows, (w + 1) / 2 bytes each.
int write_png_packed(const uint8_t* rows, int w, int h, int level, PngTarget* target) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, target, png_fail, png_quiet);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_set_write_fn(png, target, png_append, png_flush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i].red = png_byte(EGA_DEFAULT_PALETTE[i] >> 16);
        palette[i].green = png_byte(EGA_DEFAULT_PALETTE[i] >> 8);
        palette[i].blue = png_byte(EGA_DEFAULT_PALETTE[i]);
    }
    png_set_PLTE(png, info, palette, 16);
    // Line drawings on black: no filter is both the smallest and the
    // quickest for palette images.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, level);
    png_set_compression_mem_level(png, 9);
    png_write_info(png, info);
    const size_t row_bytes = size_t(w + 1) / 2;
    for (int r = 0; r < h; ++r) png_write_row(png, rows + size_t(r) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// The rectangle [x0, x1) x [y0, y1) of the w x h pixels in which a and b
// differ: false when none.
bool changed_pixels(const uint8_t* a, const uint8_t* b, int w, int h, int& x0, int& y0, int& x1, int& y1) {
    x0 = w;
    x1 = -1;
    y0 = h;
    y1 = -1;
    for (int y = 0; y < h; ++y) {
        const uint8_t* ra = a + size_t(y) * size_t(w);
        const uint8_t* rb = b + size_t(y) * size_t(w);
        if (std::memcmp(ra, rb, size_t(w)) == 0) continue;
        y0 = std::min(y0, y);
        y1 = y + 1;
        int l = 0;
        while (ra[l] == rb[l]) ++l;
        int r = w - 1;
        while (ra[r] == rb[r]) --r;
        x0 = std::min(x0, l);
        x1 = std::max(x1, r + 1);
    }
    return y1 > 0;
}

const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void append_tmux_passthrough(std::string_view seq, std::string& out) {
    out += "\x1bPtmux;";
    for (char c : seq) {
        if (c == '\x1b') out += '\x1b';
        out += c;
    }
    out += "\x1b\\";
}

void append_base64(const uint8_t* p, size_t n, std::string& out) {
    out.reserve(out.size() + (n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        out += B64[v >> 18];
        out += B64[v >> 12 & 63];
        out += B64[v >> 6 & 63];
        out += B64[v & 63];
    }
    if (i < n) {
        uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0);
        out += B64[v >> 18];
        out += B64[v >> 12 & 63];
        out += i + 1 < n ? B64[v >> 6 & 63] : '=';
        out += '=';
    }
}

bool append_png(const uint8_t* pixels, int stride, int w, int h, std::string& out, int level) {
    if (w <= 0 || h <= 0) return false;
    const size_t row_bytes = size_t(w + 1) / 2;
    std::vector<uint8_t> rows(row_bytes * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = pixels + size_t(y) * size_t(stride);
        uint8_t* dst = rows.data() + size_t(y) * row_bytes;
        for (int x = 0; x < w; ++x) dst[x / 2] |= uint8_t((src[x] & 15) << (x & 1 ? 0 : 4));
    }
    PngTarget target{&out, {0}};
    const size_t start = out.size();
    if (write_png_packed(rows.data(), w, h, level, &target) != 0) {
        out.resize(start);
        return false;
    }
    return true;
}

// ---- kitty ------------------------------------------------------------------------

// Transmits the pixels [x, x + w) x [y, y + h) of image: the whole image
// as image 1 placed over the picture's cells (a=T), or a rectangle of it
// written into the image on screen (a=f on its first frame, r=1, replacing
// the pixels there, X=1).
void KittyImages::send(const uint8_t* image, const ImageCells& g, int x, int y, int w, int h, bool tmux,
                       std::string& out) {
    png.clear();
    // zlib's level 8 finds the long repeats of black rows: the cube's
    // frames a quarter smaller than at level 6, three large figures' 6 %,
    // in 26 ms instead of 16 (the next frame is made while this one is on
    // its way); level 9 takes twice as long again for 2 % fewer bytes.
    if (!append_png(image + size_t(y) * size_t(g.width()) + size_t(x), g.width(), w, h, png, 8)) return;
    std::string b64;
    append_base64(reinterpret_cast<const uint8_t*>(png.data()), png.size(), b64);
    const bool whole_image = w == g.width() && h == g.height();
    std::string& seq = tmux ? wrapped : out;
    wrapped.clear();
    if (whole_image) {
        command.clear();
        append_cursor_to(g.x, g.y, command);
        out += command;
        // Through tmux the image and the cursor move before it go in one
        // passthrough: tmux puts the outer terminal's cursor home between two.
        if (tmux) append_cursor_to(g.outer_x + g.x, g.outer_y + g.y, wrapped);
    }
    for (size_t at = 0; at < b64.size() || at == 0; at += KITTY_CHUNK) {
        const bool more = at + KITTY_CHUNK < b64.size();
        if (at == 0) {
            char keys[128];
            int n = whole_image ? std::snprintf(keys, sizeof keys, "\x1b_Ga=T,f=100,i=%d,p=1,q=2,C=1,c=%d,r=%d,m=%d;",
                                                BASE_ID, g.place_cols, g.place_rows, more ? 1 : 0)
                                : std::snprintf(keys, sizeof keys, "\x1b_Ga=f,f=100,i=%d,r=1,x=%d,y=%d,X=1,q=2,m=%d;",
                                                BASE_ID, x, y, more ? 1 : 0);
            seq.append(keys, size_t(n));
        } else {
            seq += more ? "\x1b_Gm=1;" : "\x1b_Gm=0;";
        }
        seq.append(b64, at, std::min(size_t(KITTY_CHUNK), b64.size() - at));
        seq += "\x1b\\";
        if (b64.empty()) break;
    }
    if (tmux) append_tmux_passthrough(wrapped, out);
}

void KittyImages::frame(const uint8_t* image, const ImageCells& g, bool tmux, std::string& out) {
    const int w = g.width(), h = g.height();
    const size_t n = size_t(w) * size_t(h);
    whole = false;
    if (n == 0) return;
    int x0 = 0, y0 = 0, x1 = w, y1 = h;  // the pixels that differ: [x0, x1) x [y0, y1)
    const bool have_base = base.size() == n;
    if (have_base && !changed_pixels(image, base.data(), w, h, x0, y0, x1, y1)) return;
    if (!have_base || int64_t(x1 - x0) * (y1 - y0) * 2 > int64_t(n)) {
        put("\x1b_Ga=d,d=I,i=1,q=2\x1b\\", tmux, out);
        send(image, g, 0, 0, w, h, tmux, out);
        whole = true;
    } else {
        send(image, g, x0, y0, x1 - x0, y1 - y0, tmux, out);
    }
    base.assign(image, image + n);
}

// ---- sixels -----------------------------------------------------------------------

bool SixelImages::frame(const uint8_t* image, const ImageCells& g, bool tmux, std::string& out) {
    const int w = g.width(), h = g.height();
    const size_t n = size_t(w) * size_t(h);
    band_first = band_end = 0;
    if (n == 0) return true;
    const size_t start = out.size();
    const bool known = before.size() == n;  // what the terminal shows: only pixels that differ are drawn
    if (!known) {
        if (!tile(image, g, 0, g.cols, 0, g.rows, false, tmux, out)) {
            out.resize(start);
            forget();
            return false;
        }
        band_first = 0;
        band_end = g.rows;
        before.assign(image, image + n);
        return true;
    }
    // Every line of sixels begins at its image's left edge, so columns
    // without a change inside an image cost a run of blanks for each
    // colour of each strip, and an image costs some 30 bytes of its own:
    // the changed cells go in bands of SIXEL_BAND_ROWS cell rows, and in
    // each band as an image for each run of changed cell columns (split
    // where SIXEL_SPLIT_GAP cells or more without a change lie between),
    // as high as its changed rows.
    band_first = g.rows;
    for (int by = 0; by < g.rows; by += SIXEL_BAND_ROWS) {
        const int by_end = std::min(g.rows, by + SIXEL_BAND_ROWS);
        column_changed.assign(size_t(g.cols), 0);
        bool any = false;
        for (int y = by * g.cell_h; y < by_end * g.cell_h; ++y) {
            const uint8_t* ra = image + size_t(y) * size_t(w);
            const uint8_t* rb = before.data() + size_t(y) * size_t(w);
            if (std::memcmp(ra, rb, size_t(w)) == 0) continue;
            any = true;
            for (int x = 0; x < w; ++x)
                if (ra[x] != rb[x]) column_changed[size_t(x / g.cell_w)] = 1;
        }
        if (!any) continue;
        for (int cx = 0; cx < g.cols;) {
            if (!column_changed[size_t(cx)]) {
                ++cx;
                continue;
            }
            int end = cx + 1;
            for (;;) {
                int next = end;
                while (next < g.cols && !column_changed[size_t(next)]) ++next;
                if (next >= g.cols || next - end >= SIXEL_SPLIT_GAP) break;
                end = next + 1;
            }
            int cy0 = by_end, cy1 = by;  // the rows of this run of columns
            for (int y = by * g.cell_h; y < by_end * g.cell_h; ++y) {
                const size_t at = size_t(y) * size_t(w) + size_t(cx * g.cell_w);
                if (std::memcmp(image + at, before.data() + at, size_t((end - cx) * g.cell_w)) == 0) continue;
                cy0 = std::min(cy0, y / g.cell_h);
                cy1 = y / g.cell_h + 1;
            }
            if (!tile(image, g, cx, end, cy0, cy1, !replaces, tmux, out)) {
                out.resize(start);
                forget();
                return false;
            }
            band_first = std::min(band_first, cy0);
            band_end = std::max(band_end, cy1);
            cx = end;
        }
    }
    if (band_first >= band_end) band_first = band_end = 0;
    before.assign(image, image + n);
    return true;
}

namespace {
// The bytes of a run of n blanks ("!n?" from SIXEL_RUN_MIN on).
int blank_bytes(int n) {
    if (n < SIXEL_RUN_MIN) return n;
    return n < 10 ? 3 : n < 100 ? 4 : n < 1000 ? 5 : 6;
}
}  // namespace

// The sixels of one strip (rows [sy, sy + rows) of the tile's columns
// [x0, x0 + iw)) by colour into masks; present the colours used. known:
// only pixels that differ from before; clear: every column with a change
// (and the columns between two such where that is shorter) black in all
// its rows, then its lit pixels.
void SixelImages::strip_masks(const uint8_t* image, const ImageCells& g, int x0, int iw, int sy, int rows, bool known,
                              bool clear) {
    const int w = g.width();
    std::fill(masks.begin(), masks.end(), 0);
    present = 0;
    const uint8_t all = uint8_t((1 << rows) - 1);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = image + size_t(sy + r) * size_t(w) + size_t(x0);
        const uint8_t* shown = known ? before.data() + size_t(sy + r) * size_t(w) + size_t(x0) : nullptr;
        const uint8_t bit = uint8_t(1 << r);
        for (int x = 0; x < iw; ++x) {
            if (shown && shown[x] == row[x]) continue;  // transparent: the terminal shows it already
            if (clear) {
                masks[size_t(x)] = all;
                present |= 1;
                continue;
            }
            const uint8_t c = row[x] & 15;
            masks[size_t(c) * size_t(iw) + size_t(x)] |= bit;
            present |= uint16_t(1 << c);
        }
    }
    if (!clear) return;
    // Columns between two cleared ones are cleared too where their lit
    // pixels cost less than the break in the run of black would: the
    // black on black of a column without lit pixels costs nothing.
    lit_columns.assign(size_t(iw), 0);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = image + size_t(sy + r) * size_t(w) + size_t(x0);
        for (int x = 0; x < iw; ++x) lit_columns[size_t(x)] |= row[x] & 15 ? 1 : 0;
    }
    for (int x = 0; x < iw;) {
        if (masks[size_t(x)]) {
            ++x;
            continue;
        }
        int e = x, lit = 0;  // the gap [x, e)
        while (e < iw && !masks[size_t(e)]) lit += lit_columns[size_t(e++)];
        if (x > 0 && e < iw && lit < blank_bytes(e - x) + 3) std::fill(&masks[size_t(x)], &masks[size_t(e)], all);
        x = e;
    }
    for (int r = 0; r < rows; ++r) {  // the lit pixels of the columns cleared
        const uint8_t* row = image + size_t(sy + r) * size_t(w) + size_t(x0);
        const uint8_t bit = uint8_t(1 << r);
        for (int x = 0; x < iw; ++x) {
            const uint8_t c = row[x] & 15;
            if (c == 0 || masks[size_t(x)] == 0) continue;
            masks[size_t(c) * size_t(iw) + size_t(x)] |= bit;
            present |= uint16_t(1 << c);
        }
    }
}

// The strip in masks as sixels. Each colour's sixels are pieces: the
// columns it draws, from its first to its last, or (split) split where
// SIXEL_PIECE_GAP blank columns or more lie between. Every line of sixels goes left to right and may change colour
// anywhere ("#c"); the blanks between its pieces are transparent in any
// colour. The pieces, from the left, each go where they cost least: after
// the piece that ends last before them on a line (its blanks, and "#c"
// unless the colour is the same), or on a line of their own ("$", the
// colour, the blanks from the left edge). over: black lies under the lit
// pixels of its columns (cleared columns), so a lit piece goes on a line
// after the black it lies over. The colour selected holds from strip to
// strip (current). Repeats as "!n".
void SixelImages::append_strip(int iw, bool over, bool split, std::string& to) {
    pieces.clear();
    for (int c = 0; c < 16; ++c) {
        if (!(present >> c & 1)) continue;
        const uint8_t* m = &masks[size_t(c) * size_t(iw)];
        for (int x = 0; x < iw;) {
            if (m[x] == 0) {
                ++x;
                continue;
            }
            int last = x + 1, gap = 0;
            for (int e = x + 1; e < iw && (!split || gap < SIXEL_PIECE_GAP); ++e) {
                if (m[e]) last = e + 1, gap = 0;
                else ++gap;
            }
            pieces.push_back({x, last, c, 0});
            x = last;
        }
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.first != b.first ? a.first < b.first : a.colour < b.colour;
    });
    lines.clear();
    auto colour_bytes = [](int c) { return c < 10 ? 2 : 3; };
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        int after = -1;  // the first line it may go on
        if (over && p.colour != 0)
            for (size_t j = 0; j < i; ++j)
                if (pieces[j].colour == 0 && pieces[j].last > p.first && pieces[j].first < p.last)
                    after = std::max(after, pieces[j].line);
        int best = -1, best_cost = 1 + colour_bytes(p.colour) + blank_bytes(p.first);
        for (int l = after + 1; l < int(lines.size()); ++l) {
            if (lines[size_t(l)].end > p.first) continue;
            const int cost = blank_bytes(p.first - lines[size_t(l)].end) +
                             (lines[size_t(l)].colour == p.colour ? 0 : colour_bytes(p.colour));
            if (cost < best_cost) best = l, best_cost = cost;
        }
        if (best < 0) {
            best = int(lines.size());
            lines.push_back({0, -1});
        }
        p.line = best;
        lines[size_t(best)] = {p.last, p.colour};
    }
    char buf[24];
    auto put_run = [&](int run, uint8_t bits) {
        const char sixel = char(63 + bits);
        if (run >= SIXEL_RUN_MIN) {
            const int k = std::snprintf(buf, sizeof buf, "!%d", run);
            to.append(buf, size_t(k));
            to += sixel;
        } else {
            to.append(size_t(run), sixel);
        }
    };
    for (int l = 0; l < int(lines.size()); ++l) {
        if (l > 0) to += '$';
        int pos = 0;
        for (const Piece& p : pieces) {
            if (p.line != l) continue;
            if (p.colour != current) {
                const int k = std::snprintf(buf, sizeof buf, "#%d", p.colour);
                to.append(buf, size_t(k));
                current = p.colour;
            }
            if (p.first > pos) put_run(p.first - pos, 0);
            const uint8_t* m = &masks[size_t(p.colour) * size_t(iw)];
            for (int x = p.first; x < p.last;) {
                int run = 1;
                while (x + run < p.last && m[x + run] == m[x]) ++run;
                put_run(run, m[x]);
                x += run;
            }
            pos = p.last;
        }
    }
}

// The cells [cx0, cx1) x [cy0, cy1) as one sixel image at their place;
// known: only the pixels that differ from before are drawn. False when
// stopped.
bool SixelImages::tile(const uint8_t* image, const ImageCells& g, int cx0, int cx1, int cy0, int cy1, bool known,
                       bool tmux, std::string& out) {
    const int x0 = cx0 * g.cell_w, iw = (cx1 - cx0) * g.cell_w;
    const int y0 = cy0 * g.cell_h, y1 = cy1 * g.cell_h;

    body.clear();
    char buf[48];
    // Colour registers shared by all images, so the palette set once holds.
    if (!palette_set) put("\x1b[?1070l", tmux, out);
    const bool palette_here = !palette_set;
    body += "\x1bP0;1;0q";
    int k = std::snprintf(buf, sizeof buf, "\"%d;1;%d;%d", g.aspect, iw, y1 - y0);
    body.append(buf, size_t(k));
    if (palette_here) {
        for (int c = 0; c < 16; ++c) {
            const uint32_t rgb = EGA_DEFAULT_PALETTE[c];
            auto pct = [](uint32_t v) { return int((v & 255) * 100 + 127) / 255; };
            k = std::snprintf(buf, sizeof buf, "#%d;2;%d;%d;%d", c, pct(rgb >> 16), pct(rgb >> 8), pct(rgb));
            body.append(buf, size_t(k));
        }
    } else if (replaces) {
        body += "#0;2;0;0;0";  // mlterm keeps the other registers, but draws 0 as its foreground in a later image
    }
    masks.assign(size_t(16) * size_t(iw), 0);
    current = -1;  // no colour selected in a new image
    for (int sy = y0; sy < y1; sy += 6) {
        if (stopped()) return false;
        const int rows = std::min(6, y1 - sy);
        // Only the pixels that changed (every pixel in a whole frame),
        // each in its colour; or, where that is shorter, the columns with
        // a change cleared to black as a whole (long runs of one sixel,
        // bridging the columns between where they hold few lit pixels)
        // and their lit pixels drawn over: then an erased line costs
        // nothing of its own.
        const int selected = current;
        strip.clear();
        int after = current;
        for (int form = 0; form < 4; ++form) {
            const bool clear = form >= 2, split = form & 1;
            if (form == 0 || form == 2) strip_masks(image, g, x0, iw, sy, rows, known, clear);
            current = selected;
            trial.clear();
            append_strip(iw, clear, split, trial);
            if (form == 0 || trial.size() < strip.size()) {
                strip.swap(trial);
                after = current;
            }
        }
        current = after;
        body += strip;
        if (sy + 6 < y1) body += '-';
    }
    body += "\x1b\\";
    palette_set = true;

    std::string move;
    append_cursor_to(g.x + cx0, g.y + cy0, move);
    out += move;
    if (tmux) {  // the move and the image in one passthrough: tmux puts the cursor home between two
        move.clear();
        append_cursor_to(g.outer_x + g.x + cx0, g.outer_y + g.y + cy0, move);
        put(move + body, true, out);
    } else {
        out += body;
    }
    return true;
}
