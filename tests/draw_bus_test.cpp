// The drawing bus against the adapter's entry points. The same frames and
// the same single calls are drawn twice from the same start: once with a
// trace hook attached, so that every access goes through the entry points
// one by one, and once without, so that the drawing bus holds the
// adapter's state in registers. Display memory, the latches, every
// register and derived word, and the kernel's and renderer's state must
// come out exactly alike, in the drawing state and in states where the bus
// has to hand writes back to the entry points (another Map Mask, a logical
// function, another Read Map Select).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ega/ega.h"
#include "ega/ega_clip.h"
#include "figure/figure_table.h"
#include "figure/render.h"
#include "pc/ega_adapter.h"
#include "support/figure_slots.h"
#include "support/test_random.h"
#include "support/viewer_fixture.h"

namespace {


// Everything the two runs may leave behind.
struct State {
    std::vector<uint32_t> planes;
    uint32_t latch, set_reset_word, enable_word, bit_mask_word, map_mask_word;
    uint8_t rotate_count, rotate_function, read_shift;
    bool write_set_reset_only, plain_draw;
    uint8_t seq_index, map_mask, gc_index, crtc_index;
    uint8_t gc[GC_REGISTER_COUNT], crtc[CRTC_REGISTER_COUNT];
    EgaState kernel;
    uint8_t clip_cuts;
    ScreenPoint previous;
    uint8_t page;

    static State now() {
        const EgaAdapter& a = pc_ega;
        State s{};
        s.planes.assign(a.planes, a.planes + PLANE_BYTES);
        s.latch = a.latch;
        s.set_reset_word = a.set_reset_word;
        s.enable_word = a.enable_word;
        s.bit_mask_word = a.bit_mask_word;
        s.map_mask_word = a.map_mask_word;
        s.rotate_count = a.rotate_count;
        s.rotate_function = a.rotate_function;
        s.read_shift = a.read_shift;
        s.write_set_reset_only = a.write_set_reset_only;
        s.plain_draw = a.plain_draw;
        s.seq_index = a.seq_index;
        s.map_mask = a.map_mask;
        s.gc_index = a.gc_index;
        s.crtc_index = a.crtc_index;
        std::memcpy(s.gc, a.gc, sizeof s.gc);
        std::memcpy(s.crtc, a.crtc, sizeof s.crtc);
        s.kernel = ega_state;
        s.clip_cuts = ega_clip_cuts;
        s.previous = previous_point;
        s.page = draw_page;
        return s;
    }
};

void expect_same(const State& bus, const State& ports) {
    size_t cells = 0;
    for (size_t i = 0; i < bus.planes.size(); ++i)
        if (bus.planes[i] != ports.planes[i] && ++cells <= 3)
            ADD_FAILURE() << "plane offset " << i << ": " << std::hex << bus.planes[i] << " against " << ports.planes[i];
    EXPECT_EQ(cells, 0u) << "cells that differ";
    EXPECT_EQ(bus.latch, ports.latch);
    EXPECT_EQ(bus.set_reset_word, ports.set_reset_word);
    EXPECT_EQ(bus.enable_word, ports.enable_word);
    EXPECT_EQ(bus.bit_mask_word, ports.bit_mask_word);
    EXPECT_EQ(bus.map_mask_word, ports.map_mask_word);
    EXPECT_EQ(bus.rotate_count, ports.rotate_count);
    EXPECT_EQ(bus.rotate_function, ports.rotate_function);
    EXPECT_EQ(bus.read_shift, ports.read_shift);
    EXPECT_EQ(bus.write_set_reset_only, ports.write_set_reset_only);
    EXPECT_EQ(bus.plain_draw, ports.plain_draw);
    EXPECT_EQ(bus.seq_index, ports.seq_index);
    EXPECT_EQ(bus.map_mask, ports.map_mask);
    EXPECT_EQ(bus.gc_index, ports.gc_index);
    EXPECT_EQ(bus.crtc_index, ports.crtc_index);
    for (int i = 0; i < GC_REGISTER_COUNT; ++i) EXPECT_EQ(bus.gc[i], ports.gc[i]) << "Graphics Controller " << i;
    for (int i = 0; i < CRTC_REGISTER_COUNT; ++i) EXPECT_EQ(bus.crtc[i], ports.crtc[i]) << "CRT Controller " << i;
    EXPECT_EQ(0, std::memcmp(&bus.kernel, &ports.kernel, sizeof bus.kernel)) << "EgaState";
    EXPECT_EQ(bus.clip_cuts, ports.clip_cuts);
    EXPECT_EQ(bus.previous.x, ports.previous.x);
    EXPECT_EQ(bus.previous.y, ports.previous.y);
    EXPECT_EQ(bus.page, ports.page);
}

// Puts back what State::now took (display memory and registers through
// the adapter's own fields, then its derived words).
void restore(const State& s) {
    EgaAdapter& a = pc_ega;
    std::memcpy(a.planes, s.planes.data(), sizeof a.planes);
    a.latch = s.latch;
    a.seq_index = s.seq_index;
    a.map_mask = s.map_mask;
    a.gc_index = s.gc_index;
    a.crtc_index = s.crtc_index;
    std::memcpy(a.gc, s.gc, sizeof a.gc);
    std::memcpy(a.crtc, s.crtc, sizeof a.crtc);
    pc_ega_update_derived();
    ega_state = s.kernel;
    ega_clip_cuts = s.clip_cuts;
    previous_point = s.previous;
    draw_page = s.page;
}

// Runs `work` from the same start on the drawing bus and on the entry
// points, and compares what each leaves.
void both_ways(const std::function<void()>& work) {
    const State start = State::now();
    work();
    const State on_bus = State::now();
    restore(start);
    pc_trace_hook = [](const PcTraceEvent&) {};  // every access through the entry points
    work();
    pc_trace_hook = nullptr;
    expect_same(on_bus, State::now());
}

int16_t coordinate(uint64_t r, int on_screen_limit) {
    switch (r & 7) {
    case 0: return int16_t(r >> 16);                                       // anywhere in 16 bits
    case 1: return int16_t(int(r >> 16 & 2047) - 700);                     // around the screen
    default: return int16_t((r >> 16) % uint64_t(on_screen_limit + 1));    // on the screen
    }
}

int16_t random_pen(uint64_t r) {
    const int16_t special[] = {0, 16, 256, -128, -1, 127, 15, -15};
    if ((r & 3) == 0) return special[(r >> 8) & 7];
    return int16_t(int8_t(r >> 16));  // any low byte
}

// Three figures of screen points (not dirty) and one turned one.
void random_figures(TestRandom& rng) {
    figure_table_reset();
    for (int slot = 0; slot < MAX_FIGURES; ++slot) {
        const size_t n = 1 + rng.next() % 700;
        FigureSlot& s = fill_slot(slot, std::vector<FigurePoint>(n));
        for (size_t i = 0; i < n; ++i) {
            uint64_t r = rng.next();
            // Model points within 128 of the origin: turned, they stay far from z = 349.
            s.points[i] = {int16_t(int(r & 255) - 128), int16_t(int(r >> 8 & 255) - 128),
                           int16_t(int(r >> 20 & 255) - 128), random_pen(r >> 32)};
            s.screen_x[i] = coordinate(rng.next(), EGA_MAX_X);
            s.screen_y[i] = coordinate(rng.next(), EGA_MAX_Y);
        }
        s.dirty = slot == 1;  // slot 1 is turned and projected from its points
        s.angle_x = 10;
        s.angle_y = 20;
        s.angle_z = 30;
        s.active = 1;
    }
}

class DrawBus : public ViewerTest {};

TEST_F(DrawBus, FramesLeaveTheSameStateAsTheEntryPoints) {
    TestRandom rng{99};
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        random_figures(rng);
        both_ways([] {
            draw_frame();
            draw_frame();
        });
    }
}

// States in which the drawing bus hands its writes back: the page clear and
// the figures then go through the general data path on both sides.
TEST_F(DrawBus, OtherAdapterStatesLeaveTheSameStateToo) {
    struct Setup {
        const char* what;
        void (*apply)();
    };
    const Setup setups[] = {
        {"Map Mask 05h", [] { ega_set_map_mask(0x05); }},
        {"OR function", [] { ega_set_data_rotate(0x10); }},
        {"XOR function, rotate 3", [] { ega_set_data_rotate(0x1B); }},
        {"Read Map Select 2", [] { pc_out16(PORT_GC_INDEX, uint16_t(GC_READ_MAP_SELECT | 2 << 8)); }},
    };
    TestRandom rng{7};
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.what);
        random_figures(rng);
        for (uint32_t o = 0; o < PLANE_BYTES; ++o) pc_ega.planes[o] = uint32_t(rng.next());
        setup.apply();
        both_ways([] { draw_frame(); });
    }
}

// The kernel's own entries, each on a bus of its own: pixels, lines given
// on and off the screen, clipped lines, colour loads between them.
TEST_F(DrawBus, SingleCallsLeaveTheSameState) {
    TestRandom rng{5};
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) pc_ega.planes[o] = uint32_t(rng.next());
    std::vector<uint64_t> script(4000);
    for (uint64_t& r : script) r = rng.next();
    both_ways([&script] {
        for (uint64_t r : script) {
            const int16_t x1 = coordinate(r, EGA_MAX_X), y1 = coordinate(r >> 3, EGA_MAX_Y);
            const int16_t x2 = coordinate(r >> 7, EGA_MAX_X), y2 = coordinate(r >> 11, EGA_MAX_Y);
            switch (r >> 60) {
            case 0: ega_set_colour(uint8_t(r >> 40)); break;
            case 1: ega_plot_on_screen(x1, y1); break;
            case 2: ega_plot(int16_t(uint16_t(x1) % 640), int16_t(uint16_t(y1) % 350)); break;
            case 3:
                ega_draw_line(int16_t(uint16_t(x1) % 640), int16_t(uint16_t(y1) % 350), int16_t(uint16_t(x2) % 640),
                              int16_t(uint16_t(y2) % 350));
                break;
            case 4: ega_select_draw_page(uint8_t(r >> 40 & 1)); break;
            default: ega_clip_line(x1, y1, x2, y2); break;
            }
        }
    });
}

// Every short line, as the figures draw most: each pair of lengths up to
// 40 both ways, from each column of a byte, over random memory, once on
// the drawing bus and once through the entry points from the same start.
// Only the cells of the line's box can change; they, the latches, the
// Graphics Controller's index and the Bit Mask must come out alike.
TEST_F(DrawBus, EveryShortLineLeavesTheSameCellsLatchesAndBitMask) {
    TestRandom rng{3};
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) pc_ega.planes[o] = uint32_t(rng.next());
    ega_set_colour(9);
    const uint16_t page = uint16_t((ega_state.draw_segment - VIDEO_SEGMENT) * 16);
    constexpr int REACH = 40;
    struct Box {
        std::vector<uint32_t> cells;
        uint32_t latch, bit_mask_word;
        uint8_t gc_index, bit_mask;
    };
    for (int dx = -REACH; dx <= REACH; ++dx)
        for (int dy = -REACH; dy <= REACH; ++dy)
            for (int column = 0; column < 8; ++column) {
                const int x = 41 + 73 * column, y = column % 2 ? 250 : 60;  // x % 8 runs through 1..7, 0
                const auto box = [&] {
                    Box b{{}, pc_ega.latch, pc_ega.bit_mask_word, pc_ega.gc_index, pc_ega.gc[GC_BIT_MASK]};
                    for (int row = y - REACH; row <= y + REACH; ++row)
                        for (int byte = (x - REACH) / 8; byte <= (x + REACH) / 8; ++byte)
                            b.cells.push_back(pc_ega.planes[uint16_t(page + row * EGA_ROW_BYTES + byte)]);
                    return b;
                };
                const auto put_back = [&](const Box& b) {
                    size_t k = 0;
                    for (int row = y - REACH; row <= y + REACH; ++row)
                        for (int byte = (x - REACH) / 8; byte <= (x + REACH) / 8; ++byte)
                            pc_ega.planes[uint16_t(page + row * EGA_ROW_BYTES + byte)] = b.cells[k++];
                    pc_ega.latch = b.latch;
                    pc_ega.gc_index = b.gc_index;
                    pc_ega.gc[GC_BIT_MASK] = b.bit_mask;
                    pc_ega.bit_mask_word = b.bit_mask_word;
                };
                const Box start = box();
                ega_draw_line(int16_t(x), int16_t(y), int16_t(x + dx), int16_t(y + dy));
                const Box on_bus = box();
                put_back(start);
                pc_trace_hook = [](const PcTraceEvent&) {};
                ega_draw_line(int16_t(x), int16_t(y), int16_t(x + dx), int16_t(y + dy));
                pc_trace_hook = nullptr;
                const Box ports = box();
                const bool same = on_bus.cells == ports.cells && on_bus.latch == ports.latch &&
                                  on_bus.bit_mask_word == ports.bit_mask_word && on_bus.gc_index == ports.gc_index &&
                                  on_bus.bit_mask == ports.bit_mask;
                ASSERT_TRUE(same) << "line from (" << x << ", " << y << ") by (" << dx << ", " << dy << ")";
                ega_set_colour(uint8_t((dx + dy + column) & 15));  // the next line in another colour
            }
}

}  // namespace
