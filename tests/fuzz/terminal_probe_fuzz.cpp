// libFuzzer target of the terminal's answers to the start-up probe and the
// sizes it reports: any bytes as the replies, any size in cells and
// pixels, through the parser, the choice of mode and the picture's layout.
//
// The input's first six bytes are the terminal's size: columns and rows
// (one byte each, 0..255) and its text area in pixels (two bytes each,
// 0..65535, as TIOCGWINSZ carries them); the rest are the bytes the
// terminal sent after the queries. Checks:
// - the parser keeps every byte that is no reply, never more than came,
//   and a cell size it takes is one a terminal could have;
// - the same bytes parsed again give the same answers, and DA1 found in
//   the first part of them is found in all of them;
// - for the size (with the answered cell's pixels where the size has
//   none, as the host measures it), in each mode: the picture lies inside
//   the terminal, the image inside the cap (MAX_PICTURE_PX each way), the
//   picture inside its image; and a frame of a small image is made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/terminal_picture.h"
#include "host/terminal/terminal_probe.h"
#include "pc/ega_adapter.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "terminal_probe_fuzz: %s\n", what);
    std::abort();
}

char TERM_XTERM[] = "TERM=xterm-256color";
char* ENV[] = {TERM_XTERM, nullptr};

bool same(const TerminalAnswers& a, const TerminalAnswers& b) {
    return a.answered == b.answered && a.version == b.version && a.kitty == b.kitty && a.sixels == b.sixels &&
           a.cell_w == b.cell_w && a.cell_h == b.cell_h;
}

void check_layout(TerminalPixels pixels, const TerminalSize& size, bool small_frame) {
    TerminalPicture picture({pixels, TerminalColours::TRUECOLOR}, ENV);
    picture.resize(size);
    const PictureRect r = picture.rect();
    if (r.w < 0 || r.h < 0 || r.x < 0 || r.y < 0 || r.x + r.w > size.cols || r.y + r.h > size.rows)
        fail("the picture outside the terminal");
    if (pixels == TerminalPixels::SYMBOLS || r.w == 0 || r.h == 0) return;
    const ImageCells g = picture.image_cells();
    if (pixels == TerminalPixels::KITTY ? g.place_cols != r.w || g.place_rows != r.h || g.width() > SCAN_WIDTH ||
                                              g.height() > SCAN_HEIGHT
                                        : g.cols != r.w || g.rows != r.h)
        fail("the image's cells are not the picture's");
    if (g.width() > MAX_PICTURE_PX || int64_t(g.height()) * g.aspect > MAX_PICTURE_PX)
        fail("an image beyond the cap");
    const PictureRect inside = picture.image_picture();
    if (inside.x < 0 || inside.y < 0 || inside.w <= 0 || inside.h <= 0 || inside.x + inside.w > g.width() ||
        inside.y + inside.h > g.height())
        fail("the picture outside its image");
    if (small_frame && int64_t(g.width()) * g.height() <= 400000) {
        std::vector<uint8_t> page(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0);
        for (int x = 0; x < SCAN_WIDTH; ++x) page[size_t(x % SCAN_HEIGHT) * SCAN_WIDTH + size_t(x)] = uint8_t(x % 15 + 1);
        std::string out;
        if (!picture.frame(page.data(), out) || out.empty()) fail("no first frame");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    TerminalSize s{data[0], data[1], data[2] << 8 | data[3], data[4] << 8 | data[5]};
    const std::string bytes(reinterpret_cast<const char*>(data) + 6, size - 6);

    TerminalAnswers whole;
    std::string rest;
    parse_answers(bytes, whole, rest);
    if (rest.size() > bytes.size()) fail("more bytes kept than came");
    if ((whole.cell_w != 0) != (whole.cell_h != 0)) fail("half a cell size");
    if (whole.cell_w < 0 || whole.cell_w >= 1000 || whole.cell_h < 0 || whole.cell_h >= 1000) fail("a cell size no terminal has");
    // Parsed as the probe does, again with every byte so far.
    const size_t cut = bytes.empty() ? 0 : size_t(data[0]) % (bytes.size() + 1);
    TerminalAnswers first, again;
    std::string ignored;
    parse_answers(bytes.substr(0, cut), first, ignored);
    ignored.clear();
    parse_answers(bytes, again, ignored);
    if (!same(whole, again) || ignored != rest) fail("the parse of the same bytes differs");
    if (first.answered && !whole.answered) fail("DA1 in a part of the bytes but not in all of them");

    TmuxPane none;
    std::string warning;
    const TerminalMode m = choose_terminal_mode(ENV, nullptr, whole, none, warning);
    if (m.pixels != TerminalPixels::SYMBOLS && m.pixels != TerminalPixels::SIXELS && m.pixels != TerminalPixels::KITTY)
        fail("a mode out of range");

    if ((s.width_px <= 0 || s.height_px <= 0) && whole.cell_w > 0) {
        s.width_px = s.cols * whole.cell_w;
        s.height_px = s.rows * whole.cell_h;
    }
    for (TerminalPixels p : {TerminalPixels::SYMBOLS, TerminalPixels::SIXELS, TerminalPixels::KITTY})
        check_layout(p, s, data[1] & 1);
    return 0;
}
