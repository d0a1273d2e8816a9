// Animated GIFs of kvirl-record and of the hosts' recordings: every frame
// handed over, as it arrives, in a looping GIF89a, each frame held delay
// hundredths of a second (2 by default, the shortest delay browsers
// honour). Frames are encoded one by one, so memory stays the same however
// many there are.
//
// The first frame is stored whole. Every later frame stores only the
// rectangle that changed since the frame before (a frame that changes
// nothing stores one pixel as it was), over the picture that stays on
// screen (disposal "do not dispose"); inside the rectangle, the pixels
// that did not change may be stored as the transparent index where that
// makes the frame smaller. Each such frame is coded in a few ways and the
// shortest is kept: its pixels as they are; every unchanged pixel
// transparent (a colour that no changed pixel needs, or, when all are
// needed, the index past the palette at a code size one bit wider: it is
// never looked up, so the palette stays as given); and, where the string
// table filled, with the clear code deferred while the full table still
// codes well. Decoded, every frame is exactly the whole picture handed
// over: the same indices for the page's 16 colours, the same colours for
// any other palette, which is stored in the order of first use (see
// below), so that a frame's codes can start as narrow as the highest
// index in its rectangle allows.
//
// The writer does its own LZW coding (media/gif_lzw.h: the format's
// variable-length codes of at most 12 bits), so that the candidates can be
// compared by their size before one is written; which one is written is
// media/gif_coding.h's choice. Here are the blocks of the file, one
// function each: header and logical screen, global colour table, loop
// extension; per frame the graphic control extension, the image
// descriptor and the image data in sub-blocks; the trailer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/gif_coding.h"

constexpr int GIF_FRAME_DELAY = 2;  // hundredths of a second per frame

class GifWriter {
public:
    GifWriter() = default;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // The page's pictures: 640 x 350 frames of colour indices 0..15 with
    // the 16 colours of mode 10h, as 640 x 350 images or, with aspect, the
    // 640 x 480 4:3 picture (rows repeated). Writes the header, the
    // palette and the loop extension to f.
    bool open(FILE* f, bool aspect, std::string& error);
    // Any picture: width x height (1..65535 each) of palette indices, the
    // palette colours (0xRRGGBB, 1..256 of them) as the global table, in
    // the order the frames first show them. Into a file that can seek the
    // header is written now and its table again at the close; into a pipe
    // at the first frame (write errors are then that frame's).
    bool open(FILE* f, int width, int height, const std::vector<uint32_t>& palette, std::string& error);

    // Errors are the reason and, in brackets, the part being written.
    // Appends one frame (640 x 350 colour indices; after the second open,
    // width x height palette indices), held delay hundredths of a second.
    bool add_frame(const uint8_t* indices, std::string& error, int delay = GIF_FRAME_DELAY);
    // Writes the trailer. f is left open for the caller.
    bool close(std::string& error);

    int frames() const { return frame_count; }

    // Every frame stored whole, as a plain writer would: only for
    // comparisons (the benchmark's input to other optimisers). Before the
    // first frame.
    void store_whole_frames(bool whole) { whole_frames = whole; }

    // How the frames after the first were stored, for the benchmark and
    // the tests.
    struct Stats {
        int unchanged = 0;     // frames that changed nothing (one pixel stored)
        int plain = 0;         // the rectangle's pixels as they are
        int transparent = 0;   // every unchanged pixel transparent
        int wide = 0;          // every colour needed: transparent as the index past the palette
        int deferred = 0;      // of all these, the frames coded with the clear code deferred
    };
    const Stats& stats() const { return counts; }

private:
    FILE* out = nullptr;
    bool page_frames = false;      // frames are 640 x 350 pages
    bool aspect = false;           // pages become 640 x 480 pictures
    bool whole_frames = false;
    bool write_failed = false;
    int write_errno = 0;           // errno of the write that failed
    int frame_count = 0;
    int width = 0, height = 0;
    int colours = 0;               // entries of the palette in use
    int table_bits = 1;            // the global table has 2^table_bits entries
    std::vector<uint8_t> picture;  // the frame being stored (pages: made into the picture)
    std::vector<uint8_t> shown;    // what a decoder shows after the last frame
    // Any picture's palette is stored in the order of first use, so that
    // a picture of few colours is coded at a few bits a pixel however
    // many the palette has. Into a file that can seek, each colour takes
    // the next free index when a frame first shows it, and the table is
    // written again at the close; into a pipe the header waits for the
    // first frame: its colours first, the others by how near they are to
    // those in the palette.
    enum Order : uint8_t { GIVEN, GROWING, FIXED } order = GIVEN;
    bool header_written = false;
    long table_at = -1;  // the file offset of the global table (GROWING)
    int next_index = 0;  // the next free stored index (GROWING)
    std::vector<uint32_t> given_palette;
    bool assigned[256] = {};
    uint8_t stored_index[256] = {};  // given index -> index in the stored table
    std::vector<uint8_t> last_given; // the frame before as handed over (rows that stay are taken from shown)
    GifCodingPolicy policy;
    Stats counts;

    // The changed rectangle of a frame: columns [left, right), rows [top, bottom).
    struct Rect {
        int left, top, right, bottom;
    };

    bool start(FILE* f, int width, int height, const std::vector<uint32_t>& palette, std::string& error);
    bool put(const void* bytes, size_t n);
    bool fail(const std::string& what, std::string& error);
    // The file's blocks.
    bool write_header(const std::vector<uint32_t>& palette, std::string& error);
    void order_by_first_frame(const uint8_t* first_frame);
    bool write_stored_table(std::string& error);
    void screen_descriptor(std::vector<uint8_t>& b) const;
    void colour_table(std::vector<uint8_t>& b, const std::vector<uint32_t>& palette) const;
    static void loop_extension(std::vector<uint8_t>& b);
    static void graphic_control(std::vector<uint8_t>& b, int transparent, int delay);
    static void image_descriptor(std::vector<uint8_t>& b, int x, int y, int w, int h);
    static void image_data(std::vector<uint8_t>& b, int min_code_size, const std::vector<uint8_t>& codes);
    bool write_image(int x, int y, int w, int h, int transparent, int min_code_size,
                     const std::vector<uint8_t>& codes, int delay, std::string& error);
    // The steps of a frame.
    void take_picture(const uint8_t* indices);
    void map_span(const uint8_t* from, uint8_t* to, size_t n);
    bool changed_rect(Rect& r) const;
};
