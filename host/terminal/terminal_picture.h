// The page as a terminal draws it: the 640 x 350 colour indices turned into
// the bytes that bring the terminal's screen from the last frame to this
// one, with libchafa.
//
// - The picture is the largest 4:3 rectangle of character cells that fits
//   the terminal, centred, using the cells' real shape when the terminal
//   reports its size in pixels and 1 wide by 2 high otherwise. The bars
//   around it keep the terminal's own background.
// - Symbols (the default): each cell is one of the sixteen 2 x 2 block
//   characters (quadrants.h) in two colours. The page is first sampled to
//   two quarters per cell across and down, a quarter taking the colour that
//   most of its page pixels have other than black (so that lines one pixel
//   wide stay whole at every size). A cell of one or two colours then has
//   exactly one symbol that shows it; for a cell of three or four colours
//   chafa chooses the symbol. The colours are those of the cell's own
//   quarters, never a blend, so the EGA's sixteen colours come out exactly
//   in truecolor. With 256, 16 or 8 colours each EGA colour takes its
//   nearest terminal colour.
// - Sixels and the kitty graphics protocol: the picture as an image: for
//   kitty, which scales, the page's own 640 x 350 pixels (fewer only where
//   the picture has fewer screen pixels); for sixels, which do not, 640 x
//   480 screen pixels times a whole number, centred in whole cells of the
//   terminal's size; sampled as the quarters are; only what changed is
//   sent (terminal_images.h).
// - Only what changed is sent. In symbols mode the picture keeps what the
//   terminal shows, cell by cell, and a frame writes only the cells that
//   differ, grouped by their colours so that each pair of colours is set
//   once a frame: the cursor jumps over unchanged runs (or rewrites a short
//   one when that is shorter), and a symbol is written as itself or as its
//   inverse, whichever keeps the colours in force. A frame is wrapped in
//   the synchronised-update mode, which terminals that do not know ignore.
#pragma once

#include <cstdint>
#include <string>

#include "host/picture.h"
#include "host/terminal/terminal_images.h"

enum class TerminalPixels : uint8_t { SYMBOLS, SIXELS, KITTY };
enum class TerminalColours : uint8_t { TRUECOLOR, INDEXED_256, INDEXED_16, INDEXED_8 };

struct TerminalMode {
    TerminalPixels pixels;
    TerminalColours colours;  // the colours of symbols
    bool tmux = false;        // images go through tmux's passthrough
    bool sixels_replace = false;  // the terminal replaces what a sixel's cells held (patches are whole cells)
    bool sixel_aspect = false;    // the terminal honours the sixels' pixel aspect ratio
    int pane_x = 0, pane_y = 0;   // tmux: the pane's top-left cell on the terminal tmux runs in
    bool operator==(const TerminalMode&) const = default;
};

// The most pixels a picture takes each way, whatever the terminal reports:
// what is sampled and sent stays bounded (an image of at most 8192 x 6144
// indices, 48 MB).
constexpr int MAX_PICTURE_PX = 8192;

// The mode a terminal gets, from its environment (a NULL-terminated array
// of NAME=value, as environ): truecolor when COLORTERM is "truecolor" or
// "24bit", otherwise 256, 16 or 8 colours as chafa's terminal database
// knows TERM; the kitty protocol or sixels where that database says the
// terminal has them, symbols otherwise. KVIRL_TERMINAL's value
// (kvirl_terminal: "symbols", "sixels" or "kitty"; nullptr or empty: no
// choice) forces the pixel mode; any other value is ignored, with warning
// set to a line that says so.
TerminalMode terminal_mode(char** environment, const char* kvirl_terminal, std::string& warning);

struct TerminalSize {
    int cols, rows;           // character cells
    int width_px, height_px;  // the text area in pixels as the terminal reports it; 0: not reported
    bool operator==(const TerminalSize&) const = default;
};

class TerminalPicture {
public:
    // environment names the terminal for chafa's database, which gives the
    // escape sequences the frames are written with.
    TerminalPicture(TerminalMode mode, char** environment);
    ~TerminalPicture();
    TerminalPicture(const TerminalPicture&) = delete;
    TerminalPicture& operator=(const TerminalPicture&) = delete;

    // The terminal's size: the picture is laid out anew, and the next frame
    // clears the screen and draws all of it.
    void resize(const TerminalSize& size);
    // A line for the user (a warning at start) on the terminal's last row
    // in every whole frame, ASCII, cut to the width; the picture keeps
    // that row free. Set before the first resize.
    void set_notice(const std::string& text);
    // The screen's content is not known any more (the terminal was left
    // and entered again): the next frame clears and draws all of it.
    void forget();
    // The frame in the making (on another thread) is no longer wanted: it
    // ends soon, with nothing, and the next one is drawn whole. Cleared
    // with false before the next frame.
    void cancel(bool on);
    // Appends to out the bytes that make the terminal show this page
    // (SCAN_WIDTH x SCAN_HEIGHT colour indices, as pc_ega_scan_out_indices
    // gives them). False, with nothing appended, when it shows it already.
    bool frame(const uint8_t* page, std::string& out);

    // The picture's rectangle in character cells.
    PictureRect rect() const;
    TerminalMode mode() const;
    // Cells of the last frame whose symbol chafa chose (symbols mode).
    int cells_matched() const;
    // Tests: chafa chooses the symbol of cells of two colours too, which
    // otherwise take the one symbol that shows them exactly.
    void match_two_colours_with_chafa(bool on);
    // Comparison: chafa makes the sixels of the changed band instead of
    // the own encoder (terminal_images.h).
    void sixels_by_chafa(bool on);
    // Pixel modes: the last kitty frame sent the picture whole; the
    // picture's cells and image pixels per cell; the image of the last
    // frame (its width() x height() indices).
    bool last_image_whole() const;
    ImageCells image_cells() const;
    const uint8_t* image() const;
    // Pixel modes: the picture inside the image, in image pixels (the
    // rest of the image, less than a cell each way, is black).
    PictureRect image_picture() const;

private:
    struct Impl;
    Impl* impl;
};
