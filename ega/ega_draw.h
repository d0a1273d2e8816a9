// The kernel's drawing, as inline templates over the adapter's bus
// (pc/ega_adapter.h): pixels, lines and the clipper's quick accept.
//
// ega_plot, ega_line and ega_clip_line (ega.h) run these on a bus of their
// own; the renderer runs them on one bus for a whole figure, so that the
// adapter's drawing state stays in registers from one element to the next.
// On PcPortBus (while a test traces the adapter) they make, access for
// access, the port writes and memory reads and writes that PcDrawBus
// emulates. On every bus, the line drawer's entry (after clipping) and
// the pixel's tell an attached capture (pc/draw_capture.h) of the element
// and its colour.
//
// Lines: the integer Bresenham line between two points on the screen, both
// ends included, in the Set/Reset colour, on the draw page. The line is
// drawn in four cases, each with its own pattern of display-memory writes,
// so that one read-modify-write under the Bit Mask sets all of the line's
// pixels in a byte at once:
// - vertical (x1 = x2, also a single point): the Bit Mask is programmed
//   once, then one write per row;
// - horizontal (y1 = y2): the two end bytes under their end masks, the
//   whole bytes between them under FFh;
// - x-major (adx > ady): from the left end, pixels of one row that share a
//   byte are gathered into one mask and written once;
// - y-major (ady >= adx): from the top end, one write per pixel, the Bit
//   Mask reprogrammed only when the column changes (each step computed
//   without a branch: the diagonal steps follow no pattern a processor
//   could predict).
// In the two slanted cases the Bit Mask index is selected once and every
// mask goes to the data port alone. The tie e = 0 steps diagonally; the
// start is chosen by position, so swapping the endpoints changes nothing.
//
// Positions are kept as a plane offset (the draw page's start added once,
// in 16 bits as the CPU forms an address, so that segment A000h reaches
// the byte) and a pixel's place in its byte; the offset only ever moves by
// +1, +-80, +81, -79 or +79. There is no
// multiplication or division inside the loops. The error term's decisions
// depend on a line's major and minor lengths alone, so for lines of up to
// SHORT_MAJOR steps they come from a table, one bit per step; longer
// y-major lines run the error term. A short x-major line walks only the
// steps where a new byte write begins (a diagonal step, or a step into the
// next byte): one pass per write, not per pixel, each write's mask made
// from the columns of its first and last pixel. A longer one goes row by
// row, finding where each row begins without stepping through its pixels.
//
// Every write is the read-modify-write of the kernel: the read loads the
// four latches with the byte, the write replaces the masked pixels with
// the Set/Reset colour and keeps the others. Line endpoints must lie on the
// screen; nothing here tests them (the clipper guarantees it). Offsets are
// 16-bit values, so even bad endpoints stay inside the adapter's planes.
#pragma once

#include <cstdint>

#include "ega/ega.h"
#include "ega/ega_clip.h"
#include "pc/draw_capture.h"
#include "pc/ega_adapter.h"

namespace ega_detail {

// Read-modify-write of one byte under the Bit Mask in force, at plane
// offset `offset`: A000h:offset is that byte of the planes.
template <class Bus>
PC_HOT void touch(Bus& bus, uint16_t offset) {
    bus.touch(VIDEO_SEGMENT, offset);  // the read loads the latches, the write stores the byte read
}

// Bit Mask <- m as an index/data pair in one 16-bit write.
template <class Bus>
PC_HOT void set_bit_mask(Bus& bus, uint8_t m) {
    bus.out16(PORT_GC_INDEX, uint16_t(GC_BIT_MASK | m << 8));
}

inline uint16_t byte_offset(int x, int y) {
    return uint16_t(uint16_t(y) * EGA_ROW_BYTES + (uint16_t(x) >> 3));  // y * 80 + x / 8
}

// Plane offset of pixel (x, y) of the page whose first byte is at plane
// offset page: 16-bit sums, as the CPU forms segment * 16 + offset.
inline uint16_t page_offset(uint16_t page, int x, int y) { return uint16_t(page + byte_offset(x, y)); }

inline uint8_t pixel_bit(int x) { return uint8_t(0x80 >> (x & 7)); }  // bit 7 is leftmost

// The pixels from column first to column last (0 = bit 7) of one byte.
constexpr uint8_t column_span(unsigned first, unsigned last) {
    return uint8_t((0xFFu >> first) & (0xFF80u >> last));
}

// steps[major][minor]: bit i set when step i + 1 of a slanted line is
// diagonal, for the major + 1 steps of a line with major <= SHORT_MAJOR
// (the y-major case takes one step past its last pixel). Step 1 starts
// from e = 2 * minor - major; e >= 0 steps diagonally and adds
// 2 * (minor - major), e < 0 adds 2 * minor.
constexpr int SHORT_MAJOR = 31;

struct StepTable {
    uint32_t steps[SHORT_MAJOR + 1][SHORT_MAJOR + 1];
};

constexpr StepTable make_step_table() {
    StepTable t{};
    for (int major = 1; major <= SHORT_MAJOR; ++major)
        for (int minor = 0; minor <= major; ++minor) {
            int e = 2 * minor - major;
            uint32_t bits = 0;
            for (int i = 0; i <= major; ++i) {
                bool d = e >= 0;
                bits |= uint32_t(d) << i;
                e += d ? 2 * (minor - major) : 2 * minor;
            }
            t.steps[major][minor] = bits;
        }
    return t;
}

inline constexpr StepTable STEP_TABLE = make_step_table();

template <class Bus>
PC_HOT void line_vertical(Bus& bus, uint16_t page, int x, int ya, int yb) {
    int top = ya < yb ? ya : yb;
    int n = (ya < yb ? yb - ya : ya - yb) + 1;  // pixels, top down
    uint16_t offset = page_offset(page, x, top);
    set_bit_mask(bus, pixel_bit(x));  // once for the whole column
    do {
        touch(bus, offset);
        offset = uint16_t(offset + EGA_ROW_BYTES);
    } while (--n);
}

template <class Bus>
PC_HOT void line_horizontal(Bus& bus, uint16_t page, int xa, int xb, int y) {
    int xl = xa < xb ? xa : xb;
    int xr = xa < xb ? xb : xa;
    uint8_t left = uint8_t(0xFF >> (xl & 7));     // xl to the end of its byte
    uint8_t right = uint8_t(0xFF80 >> (xr & 7));  // start of xr's byte up to xr
    int n = (xr >> 3) - (xl >> 3) - 1;            // whole bytes between the end bytes; -1: one byte
    uint16_t offset = page_offset(page, xl, y);
    if (n < 0) {
        set_bit_mask(bus, uint8_t(left & right));
        touch(bus, offset);
        return;
    }
    set_bit_mask(bus, left);
    touch(bus, offset);
    offset = uint16_t(offset + 1);
    if (n > 0) {
        set_bit_mask(bus, 0xFF);
        do {
            touch(bus, offset);
            offset = uint16_t(offset + 1);
        } while (--n);
    }
    set_bit_mask(bus, right);
    touch(bus, offset);
}

// The masks of x-major writes in all four bytes, at after * 8 + last: the
// pixels from the column after column `after` (0 after 7) to column last,
// so that a write's mask comes from the last column of the write before
// it and its own; one load, no shifts.
struct SpanWordTable {
    uint32_t word[64];
};

constexpr SpanWordTable make_span_word_table() {
    SpanWordTable t{};
    for (unsigned i = 0; i < 64; ++i) t.word[i] = column_span(((i >> 3) + 1) & 7, i & 7) * 0x01010101u;
    return t;
}

inline constexpr SpanWordTable SPAN_WORD_TABLE = make_span_word_table();

// The writes of up to 64 steps of an x-major line. Step i + 1 goes from
// pixel i to pixel i + 1 (pixel 0 is where the chunk starts, in column
// `column` of its byte); diagonals has bit i set when step i + 1 is
// diagonal. A step starts a new write when it is diagonal (another row) or
// lands in column 0 (the next byte), which recurs every eight steps. Each
// write covers its pixels from the column after `after`, the last column
// of the write before it, to its last one.
template <class Bus>
PC_HOT void x_major_writes(Bus& bus, uint64_t diagonals, int n, unsigned column, unsigned& after,
                           uint16_t& offset, int row_step) {
    uint64_t starts = diagonals | (0x8080808080808080ull >> column);
    if (n < 64) starts &= (uint64_t(1) << n) - 1;
    unsigned a = after;
    uint16_t o = offset;
    while (starts) {
        const unsigned i = unsigned(__builtin_ctzll(starts));
        starts &= starts - 1;
        const unsigned last = (column + i) & 7;  // pixel i, the write's last
        bus.bit_mask_step(true, SPAN_WORD_TABLE.word[a * 8 + last]);
        touch(bus, o);
        const int row = -int(diagonals >> i & 1) & row_step;  // 0, or +-80 before a diagonal step
        o = uint16_t(o + row + ((last + 1) >> 3));            // +-80, +1, or +81 / -79
        a = last;
    }
    after = a;
    offset = o;
}

// A longer x-major line, row by row. Pixel k lies in row
// Y(k) = floor((2 * ady * k + adx) / (2 * adx)): the error term keeps
// e = 2 * ady * (k + 1) - adx - 2 * adx * Y(k) within [2 * ady - 2 * adx,
// 2 * ady) at every pixel, which pins Y(k) to that floor, the tie
// (e = 0) included. So row r begins at pixel K(r) = ceil(adx * (2r - 1) /
// (2 * ady)), found by adding 2 * adx to the numerator row by row and
// carrying its remainder. Each row's pixels are written byte by byte, left
// to right: its first byte from its first pixel, whole bytes, its last
// byte up to its last pixel; exactly the writes of gathering pixel by pixel.
template <class Bus>
PC_HOT void x_major_rows(Bus& bus, uint16_t page, int x, int y, int adx, int ady, int row_step) {
    const int twice_minor = 2 * ady;
    int q = adx / twice_minor, rem = adx % twice_minor;  // numerator adx * (2r - 1) for row r = 1
    const int step_q = (2 * adx) / twice_minor, step_rem = (2 * adx) % twice_minor;
    const unsigned c0 = unsigned(x) & 7;  // pixel k lies in column c0 + k counted from the first byte
    uint16_t row = page_offset(page, x, y);     // the first byte's offset in this row
    int first = 0;                        // the row's first pixel
    for (int r = 0; r <= ady; ++r) {
        int next = adx + 1;               // the next row's first pixel
        if (r < ady) {
            next = q + (rem != 0);
            q += step_q;
            rem += step_rem;
            if (rem >= twice_minor) {
                rem -= twice_minor;
                ++q;
            }
        }
        const unsigned ca = c0 + unsigned(first), cb = c0 + unsigned(next - 1);
        unsigned byte = ca >> 3;
        const unsigned last_byte = cb >> 3;
        uint8_t mask = uint8_t(0xFF >> (ca & 7));
        while (byte < last_byte) {
            bus.out8(PORT_GC_DATA, mask);
            touch(bus, uint16_t(row + byte));
            mask = 0xFF;
            ++byte;
        }
        bus.out8(PORT_GC_DATA, uint8_t(mask & (0xFF80 >> (cb & 7))));
        touch(bus, uint16_t(row + byte));
        row = uint16_t(row + row_step);
        first = next;
    }
}

// From the left end (x, y), adx > ady >= 1 columns to the right; row_step
// is +80 (down) or -80 (up). Short lines take their steps from the table,
// longer ones go row by row.
template <class Bus>
PC_HOT void line_x_major(Bus& bus, uint16_t page, int x, int y, int adx, int ady, int row_step) {
    bus.out8(PORT_GC_INDEX, GC_BIT_MASK);
    if (adx > SHORT_MAJOR) {
        x_major_rows(bus, page, x, y, adx, ady, row_step);
        return;
    }
    uint16_t offset = page_offset(page, x, y);
    unsigned column = unsigned(x) & 7;  // column in its byte of the first pixel
    unsigned after = (column - 1) & 7;  // the column before the first pixel still to be written
    x_major_writes(bus, STEP_TABLE.steps[adx][ady], adx, column, after, offset, row_step);
    column = (column + unsigned(adx)) & 7;
    bus.bit_mask_step(true, SPAN_WORD_TABLE.word[after * 8 + column]);  // the last pixel's write
    touch(bus, offset);
}

// One pixel of a y-major line and the step after it, without a branch:
// mask holds the pixel's bit in all four bytes (so that a rotation of the
// word rotates every byte alike); on a diagonal step (diagonal is 1) the
// bit rotates, the offset moves a byte when the bit wraps (+81 or +79
// instead of +80), and the new mask goes to the data port.
template <class Bus, bool RIGHTWARD>
PC_HOT void y_major_pixel(Bus& bus, uint32_t diagonal, uint32_t& mask, uint16_t& offset) {
    touch(bus, offset);
    const uint32_t wrap = diagonal & (RIGHTWARD ? mask : mask >> 7);  // out of bit 0, or of bit 7
    offset = uint16_t(offset + EGA_ROW_BYTES + (RIGHTWARD ? int(wrap & 1) : -int(wrap & 1)));
    mask = RIGHTWARD ? (mask >> diagonal | mask << ((32 - diagonal) & 31))   // rotated by 1 or 0
                     : (mask << diagonal | mask >> ((32 - diagonal) & 31));
    bus.bit_mask_step(diagonal != 0, mask);
}

// From the top end (x, y), ady >= adx >= 1 rows down, the column moving
// right or left on each diagonal step. The step after the last pixel is
// taken too and may reprogram the Bit Mask; no write follows it.
template <class Bus, bool RIGHTWARD>
PC_HOT void line_y_major(Bus& bus, uint16_t page, int x, int y, int adx, int ady) {
    uint16_t offset = page_offset(page, x, y);
    uint32_t mask = pixel_bit(x) * 0x01010101u;
    bus.out8(PORT_GC_INDEX, GC_BIT_MASK);
    bus.bit_mask_step(true, mask);
    if (ady <= SHORT_MAJOR) {
        uint32_t steps = STEP_TABLE.steps[ady][adx];  // bit k: the step after pixel k
        int n = ady + 1;
        do {
            y_major_pixel<Bus, RIGHTWARD>(bus, steps & 1, mask, offset);
            steps >>= 1;
        } while (--n);
    } else {
        const int straight = 2 * adx;
        const int diagonal = 2 * (adx - ady);  // <= 0
        int e = straight - ady;                // 2 * adx - ady
        for (int k = 0; k <= ady; ++k) {
            const bool d = e >= 0;             // the tie steps diagonally
            e += d ? diagonal : straight;
            y_major_pixel<Bus, RIGHTWARD>(bus, d, mask, offset);
        }
    }
}

// The line between (x1, y1) and (x2, y2), both on the screen.
template <class Bus>
PC_HOT void line(Bus& bus, int x1, int y1, int x2, int y2) {
    const uint16_t page = pc_plane_offset(ega_state.draw_segment, 0);  // the draw page's first byte
    if (bus.capturing()) [[unlikely]]  // a constant on the drawing bus
        pc_capture_line(page, bus.set_reset_register(), x1, y1, x2, y2);
    if (x1 == x2) {
        line_vertical(bus, page, x1, y1, y2);
        return;
    }
    if (y1 == y2) {
        line_horizontal(bus, page, x1, x2, y1);
        return;
    }
    int dx = x2 - x1, dy = y2 - y1;
    int adx = dx < 0 ? -dx : dx;
    int ady = dy < 0 ? -dy : dy;
    if (adx > ady) {
        if (dx < 0) {  // start at the left end
            x1 = x2;
            y1 = y2;
            dy = -dy;
        }
        line_x_major(bus, page, x1, y1, adx, ady, dy > 0 ? EGA_ROW_BYTES : -EGA_ROW_BYTES);
    } else {
        if (dy < 0) {  // start at the top end
            x1 = x2;
            y1 = y2;
            dx = -dx;
        }
        if (dx > 0)
            line_y_major<Bus, true>(bus, page, x1, y1, adx, ady);
        else
            line_y_major<Bus, false>(bus, page, x1, y1, adx, ady);
    }
}

}  // namespace ega_detail

// ega_plot on a bus: pixel (x, y), 0 <= x <= 639 and 0 <= y <= 349, no test.
template <class Bus>
PC_HOT void ega_plot_on(Bus& bus, int16_t x, int16_t y) {
    uint16_t ux = uint16_t(x);
    uint16_t offset = uint16_t(uint16_t(y) * EGA_ROW_BYTES + (ux >> 3));  // y * 80 + x / 8, 16-bit
    uint8_t mask = uint8_t(0x80 >> (ux & 7));                             // bit 7 is the leftmost pixel
    if (bus.capturing()) [[unlikely]]
        pc_capture_point(pc_plane_offset(ega_state.draw_segment, 0), bus.set_reset_register(), x, y);
    ega_detail::set_bit_mask(bus, mask);
    ega_detail::touch(bus, pc_plane_offset(ega_state.draw_segment, offset));
}

// ega_plot_on_screen on a bus: unsigned comparisons, so negative coordinates read as
// 32768 and more and are dropped too.
template <class Bus>
PC_HOT void ega_plot_on_screen_on(Bus& bus, int16_t x, int16_t y) {
    if (uint16_t(x) > uint16_t(EGA_MAX_X)) return;
    if (uint16_t(y) > uint16_t(EGA_MAX_Y)) return;
    ega_plot_on(bus, x, y);
}

// The clip window as the clipper's quick accept reads it: its origin and
// the number of coordinates inside it on each axis (0 for a window with
// max < min, which holds no point). Read once for a run of lines during
// which nothing changes the window, such as a figure's.
struct EgaWindowView {
    int xmin, ymin;
    unsigned width, height;
};

inline EgaWindowView ega_window_view() {
    const int xmin = ega_state.clip_xmin, ymin = ega_state.clip_ymin;
    const int xmax = ega_state.clip_xmax, ymax = ega_state.clip_ymax;
    return {xmin, ymin, xmax >= xmin ? unsigned(xmax - xmin + 1) : 0u, ymax >= ymin ? unsigned(ymax - ymin + 1) : 0u};
}

// ega_clip_line on a bus: the endpoints, relative to the window's origin,
// moved by it (16-bit sums), clipped and drawn. A line with both ends
// inside is accepted at once, as the clipper's first round would; the
// endpoint fields then hold it unchanged. x is inside when x - xmin, taken
// as unsigned, is below the window's width; likewise y.
template <class Bus>
PC_HOT void ega_clip_line_on(Bus& bus, const EgaWindowView& w, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int ax = int16_t(x1 + w.xmin), ay = int16_t(y1 + w.ymin);
    int bx = int16_t(x2 + w.xmin), by = int16_t(y2 + w.ymin);
    ega_state.line_x1 = int16_t(ax);
    ega_state.line_y1 = int16_t(ay);
    ega_state.line_x2 = int16_t(bx);
    ega_state.line_y2 = int16_t(by);
    const bool inside = (unsigned(ax - w.xmin) < w.width) & (unsigned(bx - w.xmin) < w.width) &
                        (unsigned(ay - w.ymin) < w.height) & (unsigned(by - w.ymin) < w.height);  // no jumps
    if (inside) [[likely]] {
        ega_clip_cuts = 0;
    } else {
        if (ega_clip() == EGA_CLIP_REJECT) return;
        ax = ega_state.line_x1;
        ay = ega_state.line_y1;
        bx = ega_state.line_x2;
        by = ega_state.line_y2;
    }
    ega_detail::line(bus, ax, ay, bx, by);
}

template <class Bus>
PC_HOT void ega_clip_line_on(Bus& bus, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    ega_clip_line_on(bus, ega_window_view(), x1, y1, x2, y2);
}

// ega_line on a bus: the line between the endpoint fields.
template <class Bus>
PC_HOT void ega_line_on(Bus& bus) {
    ega_detail::line(bus, ega_state.line_x1, ega_state.line_y1, ega_state.line_x2, ega_state.line_y2);
}
