// Helpers of the kernel's and the adapter's tests: a recorder on the
// adapter's trace hook, a freshly powered-on adapter with the colour
// loaded, and the display-memory writes of the trace read back as (row,
// byte, mask) of a page and as the pixels they set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "ega/ega.h"
#include "host/headless_host.h"
#include "pc/ega_adapter.h"

// Every event the trace hook saw since ega_test_trace_start, in order.
inline std::vector<PcTraceEvent> ega_test_trace;

// Attaches the recorder (clearing what it held) and detaches it again.
// pc_power_on detaches it too.
inline void ega_test_trace_start() {
    ega_test_trace.clear();
    pc_trace_hook = [](const PcTraceEvent& e) { ega_test_trace.push_back(e); };
}
inline void ega_test_trace_stop() { pc_trace_hook = nullptr; }

struct Pixel {
    int x, y;
    bool operator==(const Pixel&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Pixel& p) { return os << '(' << p.x << ',' << p.y << ')'; }

// One read-modify-write the adapter received: row and byte within the
// page, and the Bit Mask in force.
struct PageWrite {
    int row, byte;
    uint8_t mask;
    bool operator==(const PageWrite&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const PageWrite& w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%d, %d, %02Xh)", w.row, w.byte, w.mask);
    return os << buf;
}

// Power-on state (write mode 0, Map Mask 0Fh, Bit Mask FFh, display memory
// cleared), the kernel's start values, and colour c loaded as the drawing
// code does: Set/Reset <- c, Enable Set/Reset <- 0Fh.
inline void ega_test_power_on(uint8_t colour) {
    pc_power_on();
    ega_reset_state();
    pc_out16(PORT_GC_INDEX, uint16_t(GC_SET_RESET | colour << 8));
    pc_out16(PORT_GC_INDEX, uint16_t(GC_ENABLE_SET_RESET | 0x0F << 8));
}

// Loads a colour without resetting anything.
inline void ega_test_colour(uint8_t colour) {
    pc_out16(PORT_GC_INDEX, uint16_t(GC_SET_RESET | colour << 8));
    pc_out16(PORT_GC_INDEX, uint16_t(GC_ENABLE_SET_RESET | 0x0F << 8));
}

// Leaves the Bit Mask at 00h and the Graphics Controller index on
// Set/Reset, so that an operation relying on either draws wrongly.
inline void ega_test_spoil_bit_mask() {
    pc_out16(PORT_GC_INDEX, uint16_t(GC_BIT_MASK | 0x00 << 8));
    pc_out8(PORT_GC_INDEX, GC_SET_RESET);
}

inline uint16_t ega_test_page_start() { return uint16_t((ega_state.draw_segment - VIDEO_SEGMENT) * 16); }

// The traced display-memory writes as (row, byte, mask) of the draw page.
// Each write must be a single byte directly preceded by a read of the same
// byte (the read loads the latches); a failure is recorded otherwise.
inline std::vector<PageWrite> traced_page_writes() {
    std::vector<PageWrite> writes;
    const std::vector<PcTraceEvent>& t = ega_test_trace;
    uint16_t start = ega_test_page_start();
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != PcTraceEvent::MEM_WRITE) continue;
        EXPECT_EQ(t[i].width, 1) << "event " << i;
        EXPECT_TRUE(i > 0 && t[i - 1].kind == PcTraceEvent::MEM_READ && t[i - 1].where == t[i].where)
            << "write at event " << i << " not preceded by a read of its byte";
        int rel = uint16_t(t[i].where - start);
        writes.push_back({rel / EGA_ROW_BYTES, rel % EGA_ROW_BYTES, t[i].bit_mask});
    }
    return writes;
}

// The pixels that the writes set, write by write, each mask left to right.
inline std::vector<Pixel> pixels_of(const std::vector<PageWrite>& writes) {
    std::vector<Pixel> px;
    for (const PageWrite& w : writes)
        for (int b = 7; b >= 0; --b)
            if (w.mask & (1 << b)) px.push_back({w.byte * 8 + (7 - b), w.row});
    return px;
}

// Every pixel of the draw page that has the colour, row by row.
inline std::vector<Pixel> page_pixels_of_colour(uint8_t colour) {
    std::vector<Pixel> px;
    uint16_t start = ega_test_page_start();
    for (int y = 0; y <= EGA_MAX_Y; ++y)
        for (int x = 0; x <= EGA_MAX_X; ++x)
            if (pc_ega_page_pixel(start, x, y) == colour) px.push_back({x, y});
    return px;
}
