// The picture as a terminal image: the kitty graphics protocol and sixels,
// encoded here, sending only what changed.
//
// The image is the sampled page (colour indices 0..15): for sixels the
// picture's rectangle of cells at the terminal's pixels per cell, for
// kitty one "cell" of the image's own size placed over the picture's
// cells. Both encoders
// keep what the terminal shows and send the least that brings it to the
// image given; forget() makes the next frame whole.
//
// kitty: the image is the page at its own 640 x 350 pixels (one "cell"
// of that size in ImageCells), scaled once by the terminal to the
// picture's cells (place_cols x place_rows). It goes as an indexed PNG
// (f=100; 4 bits a pixel, the EGA's sixteen colours as its palette),
// base64 in chunks of 4096, replies turned off (q=2: a reply would reach
// the program as typed bytes), the cursor left where it is (C=1). One
// image is on screen (id 1): the first frame transmits and places it
// whole; later frames write the rectangle of pixels in which the page
// changed into it (a=f on its frame 1, the pixels replaced, X=1), so the
// terminal scales the same picture every time. When the rectangle would
// cover more than half the image, the image is sent whole again instead
// (the old one deleted by id, data and all).
//
// Sixels: the cells in which the image changed since the last frame, as
// images drawn at their cells: one for each run of changed cell columns
// (runs closer than two cells are one), as high as its changed rows. Sixels have no scaling: an image pixel is
// a screen pixel. The sixteen colours are set in the terminal's colour
// registers 0..15 once (with the first frame after forget(), colour
// registers shared between images: mode 1070 off); later frames only
// select them. The image's background is transparent (P2 = 1): only the
// pixels that differ from what the terminal shows are drawn, in their
// colour, black too; a whole frame draws every pixel. A terminal that
// replaces what a sixel's cells held (mlterm: the cells take the new
// image, the pixels under its transparent ones are lost) gets every pixel
// of a patch's cells instead (replaces). Runs of one sixel are repeated
// with "!". Where the terminal honours the raster attributes' pixel
// aspect ratio, an image pixel may stand for aspect screen rows (fewer
// rows sent, the same picture). Each six-row strip goes in the shortest
// of four forms: each pixel to draw in its colour, or the span of changed
// columns cleared to black in one run and its lit pixels drawn over (an
// erased line then costs nothing but the run); either with each colour's
// sixels in one piece, or split at blank columns, the pieces of all
// colours sharing lines of sixels where that is shorter.
//
// Inside tmux every escape sequence of an image goes through tmux's
// passthrough (ESC P tmux; ... ESC \ with each ESC doubled), so that they
// reach the terminal tmux runs in; the cursor is moved both in the pane
// and, in the same passthrough as the image (tmux puts the outer cursor
// home between two), on that terminal, where the pane's place (outer_x,
// outer_y) is added: images land inside a pane wherever it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImageCells {
    int x, y;            // the picture's top-left cell on screen, from 0
    int cols, rows;      // the picture in cells
    int cell_w, cell_h;  // image pixels per cell
    int aspect = 1;      // sixels: screen pixels down per image pixel (the raster attributes' aspect ratio)
    int outer_x = 0, outer_y = 0;  // tmux: the pane's top-left cell on the terminal tmux runs in
    int place_cols = 0, place_rows = 0;  // kitty: the cells the image is scaled to
    int width() const { return cols * cell_w; }
    int height() const { return rows * cell_h; }
};

// seq wrapped for tmux's passthrough, appended to out.
void append_tmux_passthrough(std::string_view seq, std::string& out);
// Indexed PNG (4 bits a pixel, the EGA palette) of the w x h pixels at
// pixels (stride a row) appended to out, compressed at zlib's level.
// False when libpng fails.
bool append_png(const uint8_t* pixels, int stride, int w, int h, std::string& out, int level = 8);
void append_base64(const uint8_t* bytes, size_t n, std::string& out);

class KittyImages {
public:
    void forget() { base.clear(); }
    // Appends the commands that make the terminal show image (g.width() x
    // g.height() indices). Nothing when it shows it already.
    void frame(const uint8_t* image, const ImageCells& g, bool tmux, std::string& out);
    // The last frame sent the picture whole (tests, measurements).
    bool last_whole() const { return whole; }

private:
    std::vector<uint8_t> base;   // the image on screen; empty: none
    bool whole = false;
    std::string png, command, wrapped;
    void send(const uint8_t* image, const ImageCells& g, int x, int y, int w, int h, bool tmux, std::string& out);
};

class SixelImages {
public:
    void forget() {
        before.clear();
        palette_set = false;
    }
    // Appends the images that make the terminal show image; false (out
    // as it was, the next frame whole) when *stop was set meanwhile.
    bool frame(const uint8_t* image, const ImageCells& g, bool tmux, std::string& out);
    bool replaces = false;                    // patches draw every pixel of their cells
    const std::atomic<bool>* stop = nullptr;  // the frame is no longer wanted
    // The cell rows of the last frame: [first, end) (its columns may be fewer).
    int band_first = 0, band_end = 0;

private:
    std::vector<uint8_t> before;  // the image the terminal shows; empty: not known
    bool palette_set = false;
    std::string body;
    std::vector<uint8_t> masks;   // per colour, the sixel of each column of a strip
    uint16_t present = 0;         // the colours in masks
    int current = -1;             // the colour the image has selected; -1: none yet
    std::string strip, trial;     // a strip's sixels: the shortest so far, the one being tried
    std::vector<uint8_t> column_changed;
    std::vector<uint8_t> lit_columns;  // a strip's columns with a lit pixel
    bool tile(const uint8_t* image, const ImageCells& g, int cx0, int cx1, int cy0, int cy1, bool known, bool tmux,
              std::string& out);
    void strip_masks(const uint8_t* image, const ImageCells& g, int x0, int iw, int sy, int rows, bool known, bool clear);
    struct Piece {
        int first, last, colour, line;  // columns [first, last) of one colour, on a line of sixels
    };
    struct Line {
        int end, colour;  // where a line of sixels has come to, in which colour
    };
    std::vector<Piece> pieces;
    std::vector<Line> lines;
    void append_strip(int iw, bool over, bool split, std::string& to);
    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};
