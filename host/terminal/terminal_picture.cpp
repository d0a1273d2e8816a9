// The page drawn in a terminal with libchafa; see terminal_picture.h.
#include "host/terminal/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "host/changed_rows.h"
#include "host/terminal/quadrants.h"
#include "host/terminal/terminal_images.h"
#include "host/terminal/terminal_colours.h"
#include "host/terminal/terminal_sampler.h"
#include "pc/ega_adapter.h"

namespace {

constexpr uint32_t NO_COLOUR = 0xFFFFFFFF;  // a pen not known, or not cared about
constexpr uint8_t UNKNOWN = 0xFF;           // the pattern of a cell whose content on screen is not known
constexpr int PACK_WIDTH = 64;              // cells across the canvas that changed cells are matched on
constexpr int QUARTER_PX = 4;               // a quarter's pixels each way there: a cell is chafa's 8 x 8
constexpr int ASSUMED_CELL_W = 10;          // pixel modes, when the terminal does not say: a common cell
constexpr int ASSUMED_CELL_H = 20;
constexpr float WORK_FACTOR = 0.2f;         // chafa's effort per cell; 2 x 2 quarters need little
constexpr int PAGE_STEP = SCAN_WIDTH / 4;   // sixels: the picture is 4 x 3 of these, times a whole number

const char SYNC_BEGIN[] = "\x1b[?2026h";    // synchronised update: the terminal shows the frame whole
const char SYNC_END[] = "\x1b[?2026l";

// A cell as the terminal shows it. Pattern p in (fg, bg) and 15 - p in
// (bg, fg) look alike, so cells are kept with the lower-right quarter in
// the background; pattern 0 (a space) has only a background.
struct Cell {
    uint8_t pattern;  // 0..15 with the lower-right bit (8) clear, or UNKNOWN
    uint32_t fg, bg;  // terminal colours: 0xRRGGBB in truecolor, a palette index otherwise
    bool operator==(const Cell&) const = default;
};

Cell make_cell(int pattern, uint32_t fg, uint32_t bg) {
    if (pattern == QUARTERS_ALL) {
        pattern = 0;
        bg = fg;
    }
    if (pattern == 0 || fg == bg) return {0, 0, bg};
    if (pattern & QUARTER_LOWER_RIGHT) {
        pattern ^= QUARTERS_ALL;
        std::swap(fg, bg);
    }
    return {uint8_t(pattern), fg, bg};
}

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

const char* env_value(char** environment, const char* name) {
    size_t n = std::strlen(name);
    for (char** e = environment; e && *e; ++e)
        if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
    return nullptr;
}

}  // namespace

struct TerminalPicture::Impl {
    TerminalMode mode;
    ChafaTermInfo* info = nullptr;           // the terminal's escape sequences
    ChafaSymbolMap* symbols = nullptr;       // the sixteen quadrant characters
    ChafaCanvasConfig* match_config = nullptr;
    ChafaCanvas* match_canvas = nullptr;     // symbols: changed cells packed PACK_WIDTH across
    int match_rows = 0;                      // its height in cells
    KittyImages kitty;                       // kitty: the images on screen
    SixelImages sixels;                      // sixels: what the terminal shows
    ImageCells image_cells{0, 0, 0, 0, 1, 1};  // pixel modes: the picture's cells and image pixels per cell
    bool sixels_by_chafa = false;            // comparison: chafa makes the sixels of the band
    std::string pixels_scratch;              // the own sixels, not sent, when chafa makes them
    uint32_t colours[16];                    // terminal colour of each EGA colour

    TerminalSize size{0, 0, 0, 0};
    PictureRect rect{0, 0, 0, 0};
    int image_w = 0, image_h = 0;            // pixel modes: the picture in pixels
    bool full = true;                        // the next frame clears and draws everything
    std::vector<uint8_t> page_before;        // the page of the last frame
    TerminalSampler sampler;
    std::vector<uint8_t> quarters;           // symbols: the sampled page, 2 x 2 per cell; pixel modes: the image
    std::vector<uint8_t> quarters_before;    // symbols: the same of the last frame
    std::vector<Cell> cells;                 // the picture as it should be
    std::vector<Cell> shown;                 // the picture as the terminal shows it
    std::vector<int> to_match;               // cells chafa picks the symbol of
    std::vector<uint8_t> pixels;             // RGBA handed to chafa
    int matched = 0;

    // While a frame is written: what the terminal has in force.
    uint32_t pen_fg = NO_COLOUR, pen_bg = NO_COLOUR;
    int cursor_x = -1, cursor_y = -1;        // -1: not known

    template <class Emit, class... Args>
    void emit(std::string& out, Emit e, Args... args) {
        gchar buf[CHAFA_TERM_SEQ_LENGTH_MAX];
        gchar* end = e(info, buf, args...);
        out.append(buf, size_t(end - buf));
    }

    void set_pens(uint32_t fg, uint32_t bg, std::string& out);
    void move_to(int x, int y, std::string& out);
    bool append_as_is(const Cell& c, std::string& out) const;
    void put_cell(const Cell& c, std::string& out);
    struct Drawing {
        uint32_t bg, fg;   // the colours the cell is drawn with (fg NO_COLOUR: a space, any)
        uint32_t index;    // the cell
    };
    std::vector<Drawing> order;              // the cells of a frame, in the order they are written
    std::vector<std::pair<uint32_t, uint32_t>> lowest_fg;  // background -> lowest foreground drawn on it
    bool chafa_for_two = false;              // tests: chafa matches cells of two colours too
    void clear_screen(std::string& out);
    void match();
    bool frame_symbols(const uint8_t* page, std::string& out);
    bool frame_image(const uint8_t* page, std::string& out);
    void cells_from_quarters(int cell_first, int cell_end);
    void order_changed(int row_first, int row_end);
    void lay_out_kitty(int rows, int unit_w, int unit_h);
    void lay_out_sixels();
    bool cancelled();
    bool full_again = false;                 // the last frame was given up: the next is whole
    std::string notice;                      // the line on the last row, if any
    void put_notice(std::string& out);
    std::atomic<bool> stop{false};           // the frame in the making is no longer wanted
};

TerminalMode terminal_mode(char** environment, const char* kvirl_terminal, std::string& warning) {
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    TerminalMode m{TerminalPixels::SYMBOLS, TerminalColours::INDEXED_8};
    const char* colorterm = env_value(environment, "COLORTERM");
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        m.colours = TerminalColours::TRUECOLOR;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_256))
        m.colours = TerminalColours::INDEXED_256;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_16))
        m.colours = TerminalColours::INDEXED_16;

    bool forced = false;
    if (kvirl_terminal && *kvirl_terminal) {
        forced = true;
        if (std::strcmp(kvirl_terminal, "symbols") == 0) m.pixels = TerminalPixels::SYMBOLS;
        else if (std::strcmp(kvirl_terminal, "sixels") == 0) m.pixels = TerminalPixels::SIXELS;
        else if (std::strcmp(kvirl_terminal, "kitty") == 0) m.pixels = TerminalPixels::KITTY;
        else {
            forced = false;
            warning = std::string("kvirl: KVIRL_TERMINAL is \"symbols\", \"sixels\" or \"kitty\", not \"") +
                      kvirl_terminal + "\"";
        }
    }
    if (!forced) {
        if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
            m.pixels = TerminalPixels::KITTY;
        else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
            m.pixels = TerminalPixels::SIXELS;
    }
    chafa_term_info_unref(info);
    return m;
}

TerminalPicture::TerminalPicture(TerminalMode mode, char** environment) : impl(new Impl) {
    Impl& m = *impl;
    m.mode = mode;
    ChafaTermDb* db = chafa_term_db_get_default();
    m.info = chafa_term_db_detect(db, environment);
    // Sequences the database does not list for this terminal come from
    // its fallback (xterm's), so that a forced mode has what it needs.
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
    chafa_term_info_supplement(m.info, fallback);
    chafa_term_info_unref(fallback);
    terminal_colours(mode.pixels == TerminalPixels::SYMBOLS ? mode.colours : TerminalColours::TRUECOLOR, m.colours);
    m.sixels.replaces = mode.sixels_replace;
    m.sixels.stop = &m.stop;
    m.sampler.stop = &m.stop;

    // One thread: a frame's changed cells are few enough that chafa's
    // helper threads cost more (in waking up) than they save.
    chafa_set_n_threads(1);
    m.symbols = chafa_symbol_map_new();
    for (uint32_t c : QUADRANT_CHARACTERS) chafa_symbol_map_add_by_range(m.symbols, c, c);
    m.match_config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(m.match_config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_symbol_map(m.match_config, m.symbols);
    chafa_canvas_config_set_preprocessing_enabled(m.match_config, FALSE);
    chafa_canvas_config_set_dither_mode(m.match_config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_color_space(m.match_config, CHAFA_COLOR_SPACE_RGB);
    chafa_canvas_config_set_work_factor(m.match_config, WORK_FACTOR);
}

TerminalPicture::~TerminalPicture() {
    Impl& m = *impl;
    if (m.match_canvas) chafa_canvas_unref(m.match_canvas);
    chafa_canvas_config_unref(m.match_config);
    chafa_symbol_map_unref(m.symbols);
    chafa_term_info_unref(m.info);
    delete impl;
}

PictureRect TerminalPicture::rect() const { return impl->rect; }
TerminalMode TerminalPicture::mode() const { return impl->mode; }
int TerminalPicture::cells_matched() const { return impl->matched; }
void TerminalPicture::match_two_colours_with_chafa(bool on) { impl->chafa_for_two = on; }
void TerminalPicture::sixels_by_chafa(bool on) { impl->sixels_by_chafa = on; }
bool TerminalPicture::last_image_whole() const { return impl->kitty.last_whole(); }
ImageCells TerminalPicture::image_cells() const { return impl->image_cells; }
const uint8_t* TerminalPicture::image() const { return impl->quarters.data(); }
void TerminalPicture::forget() { impl->full = true; }
PictureRect TerminalPicture::image_picture() const {
    const TerminalSampler& s = impl->sampler;
    return {s.ox, s.oy, s.w, s.h};
}
void TerminalPicture::cancel(bool on) { impl->stop.store(on); }
void TerminalPicture::set_notice(const std::string& text) {
    impl->notice.clear();
    for (char c : text) impl->notice += c >= 0x20 && c < 0x7F ? c : '?';
}

void TerminalPicture::resize(const TerminalSize& s) {
    Impl& m = *impl;
    m.size = s;
    m.full = true;
    m.page_before.clear();
    const bool symbols = m.mode.pixels == TerminalPixels::SYMBOLS;
    // The cell's shape: the pixels the terminal reports, or 1 by 2.
    int64_t unit_w = 1, unit_h = 2;
    if (s.cols > 0 && s.rows > 0 && s.width_px > 0 && s.height_px > 0) {
        unit_w = int64_t(s.width_px) * s.rows;
        unit_h = int64_t(s.height_px) * s.cols;
        int64_t g = std::gcd(unit_w, unit_h);
        unit_w /= g;
        unit_h /= g;
        while (unit_w > 10000 || unit_h > 10000) {  // keep the rectangle's arithmetic small
            unit_w = (unit_w + 1) / 2;
            unit_h = (unit_h + 1) / 2;
        }
    }
    const int rows = m.notice.empty() ? s.rows : std::max(0, s.rows - 1);  // the notice's row stays free
    if (symbols) {
        m.rect = picture_rect_in_units(s.cols, rows, int(unit_w), int(unit_h));
        const size_t n = size_t(m.rect.w) * size_t(m.rect.h);
        m.sampler.resize(m.rect.w * 2, m.rect.h * 2);
        m.quarters.assign(n * 4, 0);
        m.quarters_before.assign(n * 4, 0);
        m.cells.assign(n, Cell{0, 0, m.colours[0]});
        m.shown.assign(n, Cell{UNKNOWN, 0, 0});
        return;
    }
    if (m.mode.pixels == TerminalPixels::KITTY) m.lay_out_kitty(rows, int(unit_w), int(unit_h));
    else m.lay_out_sixels();
}

// The notice on the last row, in the terminal's own colours.
void TerminalPicture::Impl::put_notice(std::string& out) {
    if (notice.empty() || size.rows <= 0 || size.cols <= 0) return;
    emit(out, chafa_term_info_emit_reset_attributes);
    pen_fg = pen_bg = NO_COLOUR;
    emit(out, chafa_term_info_emit_cursor_to_pos, guint(0), guint(size.rows - 1));
    out.append(notice, 0, std::min(notice.size(), size_t(size.cols)));
    cursor_x = cursor_y = -1;
}

// The cell in screen pixels: as the terminal reports them (at most
// MAX_PICTURE_PX each way), or a common cell.
static void cell_pixels(const TerminalSize& s, int& cell_w, int& cell_h) {
    cell_w = ASSUMED_CELL_W;
    cell_h = ASSUMED_CELL_H;
    if (s.cols > 0 && s.rows > 0 && s.width_px > 0 && s.height_px > 0) {
        cell_w = std::max(1, std::min(s.width_px, MAX_PICTURE_PX) / s.cols);
        cell_h = std::max(1, std::min(s.height_px, MAX_PICTURE_PX) / s.rows);
    }
}

// kitty scales: the picture is the largest 4:3 rectangle of cells, the
// image the page's own 640 x 350 pixels, which the terminal scales to
// them; where the picture has fewer screen pixels than that (either way),
// the page is sampled down to them here instead (the terminal's scaling
// down blends thin lines away).
void TerminalPicture::Impl::lay_out_kitty(int rows, int unit_w, int unit_h) {
    rect = picture_rect_in_units(size.cols, rows, unit_w, unit_h);
    if (rect.w <= 0 || rect.h <= 0) return;
    int cell_w, cell_h;
    cell_pixels(size, cell_w, cell_h);
    image_w = int(std::min<int64_t>(SCAN_WIDTH, int64_t(rect.w) * cell_w));
    image_h = int(std::min<int64_t>(SCAN_HEIGHT, int64_t(rect.h) * cell_h));
    image_cells = {rect.x, rect.y, 1, 1, image_w, image_h, 1, mode.pane_x, mode.pane_y, rect.w, rect.h};
    sampler.resize(image_w, image_h);
    quarters.assign(size_t(image_w) * size_t(image_h), 0);
}

// Sixels have no scaling: the picture is 640 x 480 screen pixels times the
// largest whole number that fits (each page column k pixels wide, the page
// lines sampled to 480 k rows), or, in a terminal smaller than that, the
// largest 4:3 size that fits. It sits centred in the cells around it
// (their pixels beyond it black), the cells centred in the terminal; the
// last row stays free (an image that reaches it would make the terminal
// scroll when the cursor moves below it). Where the terminal honours the
// pixel aspect ratio, a sent row may stand for several screen rows (as
// long as every page line keeps a row of its own).
void TerminalPicture::Impl::lay_out_sixels() {
    int cell_w, cell_h;
    cell_pixels(size, cell_w, cell_h);
    const int rows = std::max(0, size.rows - 1);
    const int64_t area_w = int64_t(size.cols) * cell_w, area_h = int64_t(rows) * cell_h;
    const int64_t k = std::min(area_w / (4 * PAGE_STEP), area_h / (3 * PAGE_STEP));
    int64_t pw = 4 * PAGE_STEP * k, ph = 3 * PAGE_STEP * k;
    if (k < 1) {
        pw = std::min(area_w, area_h * 4 / 3);
        ph = pw * 3 / 4;
    }
    if (pw <= 0 || ph <= 0) {
        rect = {0, 0, 0, 0};
        return;
    }
    const int cols = int((pw + cell_w - 1) / cell_w), prows = int((ph + cell_h - 1) / cell_h);
    rect = {(size.cols - cols) / 2, (rows - prows) / 2, cols, prows};
    int aspect = 1;
    if (mode.sixel_aspect)
        for (int a = int(std::min<int64_t>(ph / SCAN_HEIGHT, 16)); a > 1 && aspect == 1; --a)
            if (cell_h % a == 0) aspect = a;
    image_cells = {rect.x, rect.y, rect.w, rect.h, cell_w, cell_h / aspect, aspect, mode.pane_x, mode.pane_y};
    image_w = image_cells.width();
    image_h = image_cells.height();
    const int sample_h = int(ph / aspect);
    sampler.resize(int(pw), sample_h);
    sampler.stride = image_w;
    sampler.ox = (image_w - int(pw)) / 2;
    sampler.oy = (image_h - sample_h) / 2;
    quarters.assign(size_t(image_w) * size_t(image_h), 0);
}

bool TerminalPicture::frame(const uint8_t* page, std::string& out) {
    Impl& m = *impl;
    if (m.rect.w <= 0 || m.rect.h <= 0) return false;
    bool drawn = m.mode.pixels == TerminalPixels::SYMBOLS ? m.frame_symbols(page, out) : m.frame_image(page, out);
    if (m.page_before.empty()) m.page_before.resize(size_t(SCAN_WIDTH) * SCAN_HEIGHT);
    std::memcpy(m.page_before.data(), page, m.page_before.size());
    m.full = m.full_again;
    m.full_again = false;
    return drawn;
}

// ---- writing cells ----------------------------------------------------------

void TerminalPicture::Impl::set_pens(uint32_t fg, uint32_t bg, std::string& out) {
    const bool need_fg = fg != NO_COLOUR && fg != pen_fg;
    const bool need_bg = bg != pen_bg;
    if (!need_fg && !need_bg) return;
    auto r = [](uint32_t c) { return guint8(c >> 16); };
    auto g = [](uint32_t c) { return guint8(c >> 8); };
    auto b = [](uint32_t c) { return guint8(c); };
    switch (mode.colours) {
    case TerminalColours::TRUECOLOR:
        if (need_fg && need_bg) emit(out, chafa_term_info_emit_set_color_fgbg_direct, r(fg), g(fg), b(fg), r(bg), g(bg), b(bg));
        else if (need_fg) emit(out, chafa_term_info_emit_set_color_fg_direct, r(fg), g(fg), b(fg));
        else emit(out, chafa_term_info_emit_set_color_bg_direct, r(bg), g(bg), b(bg));
        break;
    case TerminalColours::INDEXED_256:
        if (need_fg && need_bg) emit(out, chafa_term_info_emit_set_color_fgbg_256, guint8(fg), guint8(bg));
        else if (need_fg) emit(out, chafa_term_info_emit_set_color_fg_256, guint8(fg));
        else emit(out, chafa_term_info_emit_set_color_bg_256, guint8(bg));
        break;
    case TerminalColours::INDEXED_16:
        if (need_fg && need_bg) emit(out, chafa_term_info_emit_set_color_fgbg_16, guint8(fg), guint8(bg));
        else if (need_fg) emit(out, chafa_term_info_emit_set_color_fg_16, guint8(fg));
        else emit(out, chafa_term_info_emit_set_color_bg_16, guint8(bg));
        break;
    case TerminalColours::INDEXED_8:
        if (need_fg && need_bg) emit(out, chafa_term_info_emit_set_color_fgbg_8, guint8(fg), guint8(bg));
        else if (need_fg) emit(out, chafa_term_info_emit_set_color_fg_8, guint8(fg));
        else emit(out, chafa_term_info_emit_set_color_bg_8, guint8(bg));
        break;
    }
    if (need_fg) pen_fg = fg;
    pen_bg = bg;
}

// Writes c as the terminal shows it already, without changing the pens;
// false when the pens in force cannot draw it.
bool TerminalPicture::Impl::append_as_is(const Cell& c, std::string& out) const {
    if (c.pattern == 0) {
        if (pen_bg != c.bg) return false;
        out += ' ';
    } else if (pen_fg == c.fg && pen_bg == c.bg) {
        append_utf8(out, QUADRANT_CHARACTERS[c.pattern]);
    } else if (pen_fg == c.bg && pen_bg == c.fg) {
        append_utf8(out, QUADRANT_CHARACTERS[QUARTERS_ALL - c.pattern]);
    } else {
        return false;
    }
    return true;
}

// Puts the cursor on cell (x, y) of the screen, the shortest way known.
void TerminalPicture::Impl::move_to(int x, int y, std::string& out) {
    if (cursor_y == y && cursor_x >= 0 && cursor_x <= x) {
        const int gap = x - cursor_x;
        if (gap == 0) return;
        gchar jump[CHAFA_TERM_SEQ_LENGTH_MAX];
        const size_t jump_len = size_t(chafa_term_info_emit_cursor_right(info, jump, guint(gap)) - jump);
        // A short run of unchanged cells may cost less written again.
        if (size_t(gap) < jump_len) {
            std::string again;
            bool can = true;
            for (int gx = cursor_x; gx < x && can; ++gx)
                can = append_as_is(shown[size_t(y - rect.y) * size_t(rect.w) + size_t(gx - rect.x)], again);
            if (can && again.size() <= jump_len) {
                out += again;
                cursor_x = x;
                return;
            }
        }
        out.append(jump, jump_len);
        cursor_x = x;
        return;
    }
    emit(out, chafa_term_info_emit_cursor_to_pos, guint(x), guint(y));
    cursor_x = x;
    cursor_y = y;
}

void TerminalPicture::Impl::put_cell(const Cell& c, std::string& out) {
    if (c.pattern == 0) {
        set_pens(NO_COLOUR, c.bg, out);
        out += ' ';
    } else {
        // The symbol or its inverse, whichever needs fewer pens changed.
        // On a tie, the lower colour goes in the background, as the
        // groups of a frame are made.
        int as_is = (pen_fg != c.fg) + (pen_bg != c.bg);
        int inverse = (pen_fg != c.bg) + (pen_bg != c.fg);
        if (inverse < as_is || (inverse == as_is && c.fg < c.bg)) {
            set_pens(c.bg, c.fg, out);
            append_utf8(out, QUADRANT_CHARACTERS[QUARTERS_ALL - c.pattern]);
        } else {
            set_pens(c.fg, c.bg, out);
            append_utf8(out, QUADRANT_CHARACTERS[c.pattern]);
        }
    }
    // Without autowrap the cursor stays on the last column: not known then.
    cursor_x = cursor_x + 1 < size.cols ? cursor_x + 1 : -1;
}

void TerminalPicture::Impl::clear_screen(std::string& out) {
    emit(out, chafa_term_info_emit_reset_attributes);
    emit(out, chafa_term_info_emit_clear);
    pen_fg = pen_bg = NO_COLOUR;
    cursor_x = cursor_y = -1;
}

// ---- symbols ------------------------------------------------------------------

// chafa picks the symbol of every cell in to_match; the colours are then
// those of the cell's own quarters, the most of them on each side.
void TerminalPicture::Impl::match() {
    matched = int(to_match.size());
    if (to_match.empty()) return;
    const int rows = (matched + PACK_WIDTH - 1) / PACK_WIDTH;
    if (!match_canvas || match_rows != rows) {
        if (match_canvas) chafa_canvas_unref(match_canvas);
        chafa_canvas_config_set_geometry(match_config, PACK_WIDTH, rows);
        match_canvas = chafa_canvas_new(match_config);
        match_rows = rows;
    }
    const int width_px = PACK_WIDTH * 2 * QUARTER_PX;
    const int height_px = rows * 2 * QUARTER_PX;
    pixels.assign(size_t(width_px) * size_t(height_px) * 4, 0);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;  // opaque; cells left over stay black
    const size_t quarter_row = size_t(rect.w) * 2;
    auto quarter = [&](int cell, int q) {
        size_t cx = size_t(cell % rect.w) * 2 + size_t(q & 1);
        size_t cy = size_t(cell / rect.w) * 2 + size_t(q >> 1);
        return quarters[cy * quarter_row + cx];
    };
    for (int k = 0; k < matched; ++k) {
        const int px = k % PACK_WIDTH * 2 * QUARTER_PX, py = k / PACK_WIDTH * 2 * QUARTER_PX;
        for (int q = 0; q < 4; ++q) {
            const uint32_t rgb = EGA_DEFAULT_PALETTE[quarter(to_match[size_t(k)], q)];
            for (int y = 0; y < QUARTER_PX; ++y) {
                uint8_t* p = &pixels[(size_t(py + (q >> 1) * QUARTER_PX + y) * size_t(width_px) +
                                      size_t(px + (q & 1) * QUARTER_PX)) * 4];
                for (int x = 0; x < QUARTER_PX; ++x, p += 4) {
                    p[0] = uint8_t(rgb >> 16);
                    p[1] = uint8_t(rgb >> 8);
                    p[2] = uint8_t(rgb);
                    p[3] = 0xFF;
                }
            }
        }
    }
    chafa_canvas_draw_all_pixels(match_canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(), width_px, height_px,
                                 width_px * 4);

    for (int k = 0; k < matched; ++k) {
        const int cell = to_match[size_t(k)];
        const int x = k % PACK_WIDTH, y = k / PACK_WIDTH;
        uint8_t q[4];
        for (int i = 0; i < 4; ++i) q[i] = quarter(cell, i);
        int pattern = quadrant_pattern(chafa_canvas_get_char_at(match_canvas, x, y));
        if (pattern < 0) {  // not one of the map's characters: the quarters unlike the upper left one
            pattern = 0;
            for (int i = 0; i < 4; ++i)
                if (q[i] != q[0]) pattern |= 1 << i;
        }
        gint chafa_fg = 0, chafa_bg = 0;
        chafa_canvas_get_colors_at(match_canvas, x, y, &chafa_fg, &chafa_bg);
        // The colour most quarters on one side have; a tie goes to the one
        // nearest chafa's own colour for that side.
        auto side = [&](bool ink, gint near) {
            int best = -1, best_count = 0;
            uint32_t best_d = UINT32_MAX;
            for (int i = 0; i < 4; ++i) {
                if (bool(pattern >> i & 1) != ink) continue;
                int count = 0;
                for (int j = 0; j < 4; ++j)
                    if (bool(pattern >> j & 1) == ink && q[j] == q[i]) ++count;
                uint32_t d = rgb_distance(EGA_DEFAULT_PALETTE[q[i]], uint32_t(near) & 0xFFFFFF);
                if (count > best_count || (count == best_count && d < best_d)) {
                    best = q[i];
                    best_count = count;
                    best_d = d;
                }
            }
            return best;
        };
        const int ink = side(true, chafa_fg), paper = side(false, chafa_bg);  // -1: that side is empty
        cells[size_t(cell)] = ink < 0     ? make_cell(0, 0, colours[paper])
                              : paper < 0 ? make_cell(QUARTERS_ALL, colours[ink], 0)
                                          : make_cell(pattern, colours[ink], colours[paper]);
    }
}

// The cells of rows [cell_first, cell_end) whose quarters changed get
// their symbol. A cell of one colour is a space; a cell of two colours has
// exactly one symbol that shows it (chafa finds it too, at some cost); for
// a cell of three or four colours chafa chooses the symbol that shows it
// best.
void TerminalPicture::Impl::cells_from_quarters(int cell_first, int cell_end) {
    to_match.clear();
    const size_t quarter_row = size_t(rect.w) * 2;
    for (int cy = cell_first; cy < cell_end; ++cy) {
        for (int cx = 0; cx < rect.w; ++cx) {
            const size_t top = size_t(cy) * 2 * quarter_row + size_t(cx) * 2, bottom = top + quarter_row;
            const uint8_t q0 = quarters[top], q1 = quarters[top + 1], q2 = quarters[bottom], q3 = quarters[bottom + 1];
            if (!full && q0 == quarters_before[top] && q1 == quarters_before[top + 1] &&
                q2 == quarters_before[bottom] && q3 == quarters_before[bottom + 1])
                continue;
            const int cell = cy * rect.w + cx;
            const uint8_t q[4] = {q0, q1, q2, q3};
            int other = -1, pattern = 0;
            bool two = true;
            for (int i = 0; i < 4; ++i) {
                if (q[i] == q0) {
                    pattern |= 1 << i;
                } else if (other < 0 || q[i] == other) {
                    other = q[i];
                } else {
                    two = false;
                }
            }
            if (other < 0) cells[size_t(cell)] = make_cell(0, 0, colours[q0]);
            else if (two && !chafa_for_two) cells[size_t(cell)] = make_cell(pattern, colours[q0], colours[other]);
            else to_match.push_back(cell);
        }
    }
    match();
    std::memcpy(quarters_before.data() + size_t(cell_first) * 2 * quarter_row,
                quarters.data() + size_t(cell_first) * 2 * quarter_row,
                size_t(cell_end - cell_first) * 2 * quarter_row);
}

// The cells of rows [row_first, row_end) that differ from what the
// terminal shows, in the order they are written: grouped by the two
// colours they need, each group left to right and top to bottom, so the
// colours are set once a group, which costs far less than the cursor
// moves between its cells. A symbol's colours may go either way round (it
// or its inverse), so a group is an unordered pair, the lower colour
// (black, when it is one) the background; spaces go with the first group
// of their background.
void TerminalPicture::Impl::order_changed(int row_first, int row_end) {
    order.clear();
    for (int cy = row_first; cy < row_end; ++cy)
        for (int cx = 0; cx < rect.w; ++cx) {
            const size_t i = size_t(cy) * size_t(rect.w) + size_t(cx);
            if (shown[i] == cells[i]) continue;
            const Cell& c = cells[i];
            if (c.pattern == 0) order.push_back({c.bg, NO_COLOUR, uint32_t(i)});
            else order.push_back({std::min(c.fg, c.bg), std::max(c.fg, c.bg), uint32_t(i)});
        }
    lowest_fg.clear();  // per background, the lowest foreground of its symbols
    for (const Drawing& d : order) {
        if (d.fg == NO_COLOUR) continue;
        auto it = std::find_if(lowest_fg.begin(), lowest_fg.end(), [&](const auto& e) { return e.first == d.bg; });
        if (it == lowest_fg.end()) lowest_fg.push_back({d.bg, d.fg});
        else it->second = std::min(it->second, d.fg);
    }
    for (Drawing& d : order) {
        if (d.fg != NO_COLOUR) continue;
        auto it = std::find_if(lowest_fg.begin(), lowest_fg.end(), [&](const auto& e) { return e.first == d.bg; });
        if (it != lowest_fg.end()) d.fg = it->second;
    }
    std::sort(order.begin(), order.end(), [](const Drawing& a, const Drawing& b) {
        if (a.bg != b.bg) return a.bg < b.bg;
        if (a.fg != b.fg) return a.fg < b.fg;
        return a.index < b.index;
    });
}

// Symbols: the page sampled anew where it changed, the changed cells
// matched, and those that differ from the screen written.
bool TerminalPicture::Impl::frame_symbols(const uint8_t* page, std::string& out) {
    RowBand band{0, SCAN_HEIGHT};
    if (!full && !page_before.empty()) {
        band = changed_rows(page, page_before.data(), SCAN_WIDTH, SCAN_HEIGHT);
        if (band.empty()) return false;
    }
    int first, end;
    sampler.rows_of(band, first, end);
    if (!sampler.sample(page, first, end, quarters.data())) return cancelled();
    const int cell_first = first / 2, cell_end = (end + 1) / 2;
    cells_from_quarters(cell_first, cell_end);

    const size_t start = out.size();
    out += SYNC_BEGIN;
    if (full) {
        clear_screen(out);
        put_notice(out);
        shown.assign(shown.size(), Cell{UNKNOWN, 0, 0});
    }
    order_changed(full ? 0 : cell_first, full ? rect.h : cell_end);
    if (order.empty() && !full) {
        out.resize(start);
        return false;
    }
    for (const Drawing& d : order) {
        const int cx = int(d.index % uint32_t(rect.w)), cy = int(d.index / uint32_t(rect.w));
        move_to(rect.x + cx, rect.y + cy, out);
        put_cell(cells[d.index], out);
        shown[d.index] = cells[d.index];
    }
    out += SYNC_END;
    return true;
}

// ---- sixels and kitty ------------------------------------------------------------

// The band of cell rows [first, end) as chafa's sixels, for comparison
// with the own encoder: chafa's palette of 240 fixed colours (its palette
// made from the image loses thin lines' colours).
static void chafa_sixel_band(ChafaTermInfo* info, const ImageCells& g, const uint8_t* image, int first, int end,
                             std::vector<uint8_t>& pixels, std::string& out) {
    const int w = g.width(), h = (end - first) * g.cell_h;
    pixels.resize(size_t(w) * size_t(h) * 4);
    const uint8_t* src = image + size_t(first) * size_t(g.cell_h) * size_t(w);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        const uint32_t rgb = EGA_DEFAULT_PALETTE[src[i] & 15];
        pixels[4 * i] = uint8_t(rgb >> 16);
        pixels[4 * i + 1] = uint8_t(rgb >> 8);
        pixels[4 * i + 2] = uint8_t(rgb);
        pixels[4 * i + 3] = 0xFF;
    }
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_240);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_geometry(config, g.cols, end - first);
    chafa_canvas_config_set_cell_geometry(config, g.cell_w, g.cell_h);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(), w, h, w * 4);
    GString* printed = chafa_canvas_print(canvas, info);
    char move[32];
    int n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", g.y + first + 1, g.x + 1);
    out.append(move, size_t(n));
    out.append(printed->str, printed->len);
    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
}

// A frame given up half made: the next one draws everything.
bool TerminalPicture::Impl::cancelled() {
    kitty.forget();
    sixels.forget();
    full_again = true;
    return false;
}

// The image sampled anew where the page changed; the encoders send what
// differs from what the terminal shows.
bool TerminalPicture::Impl::frame_image(const uint8_t* page, std::string& out) {
    if (image_w <= 0 || image_h <= 0) return false;
    RowBand band{0, SCAN_HEIGHT};
    if (!full && !page_before.empty()) {
        band = changed_rows(page, page_before.data(), SCAN_WIDTH, SCAN_HEIGHT);
        if (band.empty()) return false;
    }
    if (full) {
        kitty.forget();
        sixels.forget();
    }
    int first, end;
    sampler.rows_of(band, first, end);
    if (!sampler.sample(page, first, end, quarters.data())) return cancelled();
    const size_t start = out.size();
    out += SYNC_BEGIN;
    if (full) {
        clear_screen(out);
        put_notice(out);
    }
    const size_t before_image = out.size();
    if (mode.pixels == TerminalPixels::KITTY) {
        kitty.frame(quarters.data(), image_cells, mode.tmux, out);
    } else {
        if (!sixels.frame(quarters.data(), image_cells, mode.tmux, sixels_by_chafa ? pixels_scratch : out)) {
            out.resize(start);
            return cancelled();
        }
        if (sixels_by_chafa && sixels.band_end > sixels.band_first) {
            pixels_scratch.clear();
            chafa_sixel_band(info, image_cells, quarters.data(), sixels.band_first, sixels.band_end, pixels, out);
        }
    }
    if (out.size() == before_image && !full) {
        out.resize(start);
        return false;
    }
    out += SYNC_END;
    cursor_x = cursor_y = -1;
    return true;
}
