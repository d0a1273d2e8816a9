// Line drawing: the integer Bresenham line between the two endpoints held
// in ega_state, both ends included, in the Set/Reset colour, on the draw
// page.
//
// The line is drawn in four cases, each with its own pattern of display
// memory writes, so that one read-modify-write under the Bit Mask sets all
// of the line's pixels in a byte at once:
// - vertical (x1 = x2, also a single point): the Bit Mask is programmed
//   once, then one write per row;
// - horizontal (y1 = y2): the two end bytes under their end masks, the
//   whole bytes between them under FFh;
// - x-major (adx > ady): from the left end, pixels of one row that share a
//   byte are gathered into one mask and written once;
// - y-major (ady >= adx): from the top end, one write per pixel, the Bit
//   Mask reprogrammed only when the column changes.
// In the two slanted cases the Bit Mask index is selected once and every
// mask goes to the data port alone. The tie e = 0 steps diagonally; the
// start is chosen by position, so swapping the endpoints changes nothing.
//
// Positions are kept as a byte offset and a one-bit mask: a column step
// rotates the bit, and the bit wrapping around tells that the byte was
// left; the offset only ever moves by +1, +-80, +81, -79 or +79. There is
// no multiplication or division inside the loops.
//
// Every write is the read-modify-write of the kernel: the read loads the
// four latches with the byte, the write replaces the masked pixels with
// the Set/Reset colour and keeps the others. The endpoints must lie on the
// screen; nothing here tests them (the clipper guarantees it). Offsets are
// 16-bit values, so even bad endpoints stay inside the adapter's planes.
//
// The loops are flattened: the adapter's port and memory entry points are
// inline but carry a trace branch that makes them too large for the
// compiler to inline by itself, and a call per byte would double the cost.
#include "ega/ega.h"
#include "pc/ega_adapter.h"

// Read-modify-write of one byte of the page under the Bit Mask in force.
static inline void touch(uint16_t segment, uint16_t offset) {
    uint8_t v = pc_mem_read8(segment, offset);  // loads the latches
    pc_mem_write8(segment, offset, v);
}

// Bit Mask <- m as an index/data pair in one 16-bit write.
static inline void set_bit_mask(uint8_t m) { pc_out16(PORT_GC_INDEX, uint16_t(GC_BIT_MASK | m << 8)); }

static inline uint16_t byte_offset(int x, int y) {
    return uint16_t(uint16_t(y) * EGA_ROW_BYTES + (uint16_t(x) >> 3));  // y * 80 + x / 8
}

static inline uint8_t pixel_bit(int x) { return uint8_t(0x80 >> (x & 7)); }  // bit 7 is leftmost

static inline uint8_t rotate_right(uint8_t b) { return uint8_t(b >> 1 | b << 7); }
static inline uint8_t rotate_left(uint8_t b) { return uint8_t(b << 1 | b >> 7); }

[[gnu::flatten]] static void line_vertical(uint16_t segment, int x, int ya, int yb) {
    int top = ya < yb ? ya : yb;
    int n = (ya < yb ? yb - ya : ya - yb) + 1;  // pixels, top down
    uint16_t offset = byte_offset(x, top);
    set_bit_mask(pixel_bit(x));  // once for the whole column
    do {
        touch(segment, offset);
        offset = uint16_t(offset + EGA_ROW_BYTES);
    } while (--n);
}

[[gnu::flatten]] static void line_horizontal(uint16_t segment, int xa, int xb, int y) {
    int xl = xa < xb ? xa : xb;
    int xr = xa < xb ? xb : xa;
    uint8_t left = uint8_t(0xFF >> (xl & 7));     // xl to the end of its byte
    uint8_t right = uint8_t(0xFF80 >> (xr & 7));  // start of xr's byte up to xr
    int n = (xr >> 3) - (xl >> 3) - 1;            // whole bytes between the end bytes; -1: one byte
    uint16_t offset = byte_offset(xl, y);
    if (n < 0) {
        set_bit_mask(uint8_t(left & right));
        touch(segment, offset);
        return;
    }
    set_bit_mask(left);
    touch(segment, offset);
    offset = uint16_t(offset + 1);
    if (n > 0) {
        set_bit_mask(0xFF);
        do {
            touch(segment, offset);
            offset = uint16_t(offset + 1);
        } while (--n);
    }
    set_bit_mask(right);
    touch(segment, offset);
}

// From the left end (x, y), adx > ady >= 1 columns to the right; row_step
// is +80 (down) or -80 (up).
[[gnu::flatten]] static void line_x_major(uint16_t segment, int x, int y, int adx, int ady, int row_step) {
    const int straight = 2 * ady;        // e += 2 * minor
    const int diagonal = 2 * (ady - adx);  // e += 2 * (minor - major) < 0
    int e = straight - adx;              // 2 * ady - adx
    uint16_t offset = byte_offset(x, y);
    uint8_t bit = pixel_bit(x);
    uint8_t mask = bit;                  // pixels of this row and byte still to be written
    pc_out8(PORT_GC_INDEX, GC_BIT_MASK);
    for (int n = adx; n > 0; --n) {
        bit = rotate_right(bit);         // one column to the right; 80h: the byte was left
        if (e < 0) {
            e += straight;
            if (bit != 0x80) {
                mask |= bit;             // same row, same byte: gather
                continue;
            }
            pc_out8(PORT_GC_DATA, mask);
            touch(segment, offset);
            offset = uint16_t(offset + 1);
        } else {
            e += diagonal;
            pc_out8(PORT_GC_DATA, mask);
            touch(segment, offset);
            offset = uint16_t(offset + row_step + (bit >> 7));  // +-80, or +81 / -79 leaving the byte
        }
        mask = bit;
    }
    pc_out8(PORT_GC_DATA, mask);
    touch(segment, offset);
}

// From the top end (x, y), ady >= adx >= 1 rows down, the column moving
// right (+1) or left (-1) on each diagonal step. The step after the last
// pixel is taken too and may reprogram the Bit Mask; no write follows it.
[[gnu::always_inline]] static inline void line_y_major(uint16_t segment, int x, int y, int adx, int ady,
                                                       bool rightward) {
    const int straight = 2 * adx;
    const int diagonal = 2 * (adx - ady);  // <= 0
    int e = straight - ady;                // 2 * adx - ady
    uint16_t offset = byte_offset(x, y);
    uint8_t bit = pixel_bit(x);
    pc_out8(PORT_GC_INDEX, GC_BIT_MASK);
    pc_out8(PORT_GC_DATA, bit);
    int n = ady + 1;
    do {
        touch(segment, offset);
        if (e < 0) {
            e += straight;
            offset = uint16_t(offset + EGA_ROW_BYTES);
        } else {
            e += diagonal;
            if (rightward) {
                bit = rotate_right(bit);
                offset = uint16_t(offset + EGA_ROW_BYTES + (bit >> 7));  // +81 out of bit 0
            } else {
                bit = rotate_left(bit);
                offset = uint16_t(offset + EGA_ROW_BYTES - (bit & 1));   // +79 out of bit 7
            }
            pc_out8(PORT_GC_DATA, bit);
        }
    } while (--n);
}

[[gnu::flatten]] void ega_line() {
    int x1 = ega_state.line_x1, y1 = ega_state.line_y1;
    int x2 = ega_state.line_x2, y2 = ega_state.line_y2;
    const uint16_t segment = ega_state.draw_segment;
    if (x1 == x2) {
        line_vertical(segment, x1, y1, y2);
        return;
    }
    if (y1 == y2) {
        line_horizontal(segment, x1, x2, y1);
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
        line_x_major(segment, x1, y1, adx, ady, dy > 0 ? EGA_ROW_BYTES : -EGA_ROW_BYTES);
    } else {
        if (dy < 0) {  // start at the top end
            x1 = x2;
            y1 = y2;
            dx = -dx;
        }
        if (dx > 0)
            line_y_major(segment, x1, y1, adx, ady, true);
        else
            line_y_major(segment, x1, y1, adx, ady, false);
    }
}

void ega_draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    ega_state.line_x1 = x1;
    ega_state.line_y1 = y1;
    ega_state.line_x2 = x2;
    ega_state.line_y2 = y2;
    ega_line();
}
