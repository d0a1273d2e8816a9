// Clip window and line clipping: Cohen-Sutherland against the window held
// in ega_state, working in place on the line endpoint fields.
//
// The window's edges belong to it. Outcode bits, y tested before x:
//   1 below (y > ymax), 2 above (y < ymin), 4 right (x > xmax), 8 left (x < xmin).
// Each round recomputes both outcodes from the endpoints; a common bit
// rejects, two zero codes accept; otherwise endpoint 1 is made the outside
// one (exchanging the endpoints if needed) and is cut at the edge of the
// lowest bit of its code.
//
// A cut moves endpoint 1 = P towards endpoint 2 = Q onto edge E:
//   across a horizontal edge  x1 <- x1 + (x2 - x1) * (E - y1) / (y2 - y1),  y1 <- E
//   across a vertical edge    y1 <- y1 + (y2 - y1) * (E - x1) / (x2 - x1),  x1 <- E
// The differences are formed in 32 bits and the product in 64 bits, so no
// step wraps for any 16-bit endpoints; the quotient truncates toward zero.
// P lies strictly beyond E and Q does not, so the divisor is never zero.
// In a window with min <= max on both axes (E - P) / (Q - P) is in (0, 1],
// so the quotient lies between 0 and the difference and the new coordinate
// between P's and Q's: it fits in 16 bits again. For endpoints whose
// differences fit in 16 bits this is the same integer as the 16-bit
// computation (32-bit product, 16-bit quotient).
//
// Why the loop ends (window with min <= max on both axes): while P has a
// y bit it is cut at a horizontal edge, after which its y lies in the
// window's range. A cut at a vertical edge then puts its x in range and
// moves its y between its old value (in range) and Q's: P is inside, or
// its y lies beyond an edge that Q lies beyond too, and the line is
// rejected. So an endpoint takes at most two cuts before it is inside, and
// once inside it is never cut again: every line is decided after at most
// four cuts. An accepted line's endpoints lie in the window because both
// outcodes were zero.
//
// ega_clip_line (ega_draw.h) accepts a line with both ends inside at once,
// as the first round would, and calls ega_clip only when an end is outside.
#include "ega/ega.h"
#include "ega/ega_clip.h"
#include "ega/ega_draw.h"

uint8_t ega_clip_cuts;

constexpr unsigned OUT_BELOW = 1;  // y > clip_ymax
constexpr unsigned OUT_ABOVE = 2;  // y < clip_ymin
constexpr unsigned OUT_RIGHT = 4;  // x > clip_xmax
constexpr unsigned OUT_LEFT = 8;   // x < clip_xmin

// The window, read once per line.
struct ClipWindow {
    int xmin, ymin, xmax, ymax;
};

static inline unsigned outcode(const ClipWindow& w, int x, int y) {
    unsigned c = y > w.ymax ? OUT_BELOW : (y < w.ymin ? OUT_ABOVE : 0);
    return c | (x > w.xmax ? OUT_RIGHT : (x < w.xmin ? OUT_LEFT : 0));
}

// p + (q - p) * (edge - p_across) / (q_across - p_across), exact: 32-bit
// differences, 64-bit product, quotient toward zero.
static inline int cut(int p, int q, int p_across, int q_across, int edge) {
    int64_t product = int64_t(q - p) * int64_t(edge - p_across);
    return int16_t(p + product / (q_across - p_across));
}

// The clipper on the endpoints held in locals (each a 16-bit value);
// the callers store them back into the endpoint fields.
static inline EgaClipResult clip_endpoints(int& x1, int& y1, int& x2, int& y2) {
    const ClipWindow w = {ega_state.clip_xmin, ega_state.clip_ymin, ega_state.clip_xmax, ega_state.clip_ymax};
    uint8_t cuts = 0;
    EgaClipResult result = EGA_CLIP_REJECT;
    for (;;) {
        unsigned c1 = outcode(w, x1, y1);
        unsigned c2 = outcode(w, x2, y2);
        if (c1 & c2) break;                    // both beyond the same edge
        if ((c1 | c2) == 0) {
            result = EGA_CLIP_ACCEPT;          // both inside
            break;
        }
        if (cuts == EGA_CLIP_MAX_CUTS) break;  // reached only with an inverted window
        if (c1 == 0) {                         // make endpoint 1 the one outside
            int t = x1;
            x1 = x2;
            x2 = t;
            t = y1;
            y1 = y2;
            y2 = t;
            c1 = c2;
        }
        if (c1 & (OUT_BELOW | OUT_ABOVE)) {
            int edge = (c1 & OUT_BELOW) ? w.ymax : w.ymin;
            x1 = cut(x1, x2, y1, y2, edge);
            y1 = edge;
        } else {
            int edge = (c1 & OUT_RIGHT) ? w.xmax : w.xmin;
            y1 = cut(y1, y2, x1, x2, edge);
            x1 = edge;
        }
        ++cuts;
    }
    ega_clip_cuts = cuts;
    return result;
}

static inline void store_endpoints(int x1, int y1, int x2, int y2) {
    ega_state.line_x1 = int16_t(x1);
    ega_state.line_y1 = int16_t(y1);
    ega_state.line_x2 = int16_t(x2);
    ega_state.line_y2 = int16_t(y2);
}

EgaClipResult ega_clip() {
    int x1 = ega_state.line_x1, y1 = ega_state.line_y1;
    int x2 = ega_state.line_x2, y2 = ega_state.line_y2;
    EgaClipResult result = clip_endpoints(x1, y1, x2, y2);
    store_endpoints(x1, y1, x2, y2);
    return result;
}

void ega_clip_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    pc_draw_run([&](auto& bus) PC_HOT_LAMBDA { ega_clip_line_on(bus, x1, y1, x2, y2); });
}

void ega_set_window(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax) {
    // Stored as given: the window must lie within the screen with
    // xmin <= xmax and ymin <= ymax, since accepted endpoints go to
    // ega_line without further tests.
    ega_state.clip_xmin = xmin;
    ega_state.clip_ymin = ymin;
    ega_state.clip_xmax = xmax;
    ega_state.clip_ymax = ymax;
}
