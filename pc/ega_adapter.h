// The emulated EGA adapter.
//
// What is emulated: the four 64 KB bit planes and their four latches, the
// Sequencer Map Mask, the Graphics Controller (Set/Reset, Enable Set/Reset,
// Data Rotate, Read Map Select, Mode, Bit Mask) in write mode 0 and read
// mode 0, and the CRT Controller's display start address. Scan-out shows
// 350 rows of 80 bytes from the start address through the default palette
// of BIOS mode 10h.
//
// What is not: write modes 1 and 2, read mode 1 (colour compare), the
// attribute controller (the palette is fixed), the other CRTC timing
// registers, split screen, panning and retrace status. The program never
// uses them.
//
// Hardware facts relied on:
// - A 16-bit OUT to an index port puts the low byte in the index register
//   and the high byte in the data register at the next port.
// - A CPU read loads all four latches with the addressed byte of each
//   plane and returns the plane that Read Map Select names.
// - A CPU write in write mode 0 passes, per plane, through: rotate,
//   set/reset, logical function with the latch, bit mask against the
//   latch, map mask. Here all four planes travel together in one 32-bit
//   word: plane k is byte k (bits 8k..8k+7).
//
// The data path is inline and free of virtual calls; it is the inner loop
// of every frame. The kernel's drawing loops reach it through a bus (see
// PcDrawBus below) that keeps the few registers a line changes in locals.
// Tests may attach a trace hook that sees every port write and memory
// access; the ordinary entry points test for it once per access, the
// drawing bus is not used while it is attached. The capture of the
// kernel's lines for SVGs (pc/draw_capture.h) is told by whichever bus
// draws.
#pragma once

#include <cstdint>

// I/O ports of the colour EGA.
constexpr uint16_t PORT_SEQ_INDEX = 0x3C4;
constexpr uint16_t PORT_SEQ_DATA = 0x3C5;
constexpr uint16_t PORT_GC_INDEX = 0x3CE;
constexpr uint16_t PORT_GC_DATA = 0x3CF;
constexpr uint16_t PORT_CRTC_INDEX = 0x3D4;
constexpr uint16_t PORT_CRTC_DATA = 0x3D5;

// Sequencer register indices.
constexpr uint8_t SEQ_MAP_MASK = 0x02;

// Graphics Controller register indices.
constexpr uint8_t GC_SET_RESET = 0x00;
constexpr uint8_t GC_ENABLE_SET_RESET = 0x01;
constexpr uint8_t GC_COLOR_COMPARE = 0x02;
constexpr uint8_t GC_DATA_ROTATE = 0x03;
constexpr uint8_t GC_READ_MAP_SELECT = 0x04;
constexpr uint8_t GC_MODE = 0x05;
constexpr uint8_t GC_MISC = 0x06;
constexpr uint8_t GC_COLOR_DONT_CARE = 0x07;
constexpr uint8_t GC_BIT_MASK = 0x08;
constexpr int GC_REGISTER_COUNT = 9;

// CRT Controller register indices the adapter acts on.
constexpr uint8_t CRTC_START_ADDRESS_HIGH = 0x0C;
constexpr uint8_t CRTC_START_ADDRESS_LOW = 0x0D;
constexpr int CRTC_REGISTER_COUNT = 25;

// Data Rotate register fields.
constexpr uint8_t DATA_ROTATE_COUNT_MASK = 0x07;  // bits 0..2: rotate count
constexpr uint8_t DATA_ROTATE_FUNCTION_SHIFT = 3; // bits 3..4: function
enum DataRotateFunction : uint8_t { FUNC_REPLACE = 0, FUNC_AND = 1, FUNC_OR = 2, FUNC_XOR = 3 };

// Geometry of display memory and of the mode 10h screen.
constexpr uint32_t PLANE_BYTES = 65536;
constexpr int SCAN_WIDTH = 640;
constexpr int SCAN_HEIGHT = 350;
constexpr int SCAN_ROW_BYTES = 80;
constexpr uint16_t VIDEO_SEGMENT = 0xA000;

// The default 16-colour palette of mode 10h, as 0xRRGGBB.
extern const uint32_t EGA_DEFAULT_PALETTE[16];

// One event seen by the trace hook (tests only).
struct PcTraceEvent {
    enum Kind : uint8_t { PORT_OUT8, PORT_OUT16, MEM_WRITE, MEM_READ } kind;
    uint8_t width;     // MEM_WRITE: 1, 2 or 4 bytes stored by one CPU store
    uint8_t bit_mask;  // MEM_*: the Bit Mask in force for the first byte
    uint16_t where;    // PORT_*: the port; MEM_*: the plane offset
    uint32_t value;    // PORT_*: the byte or word sent; MEM_*: CPU data
};

// Tests: called with every port write and display-memory access, in
// order, before the adapter acts on it. Null in normal runs; pc_power_on
// detaches it.
using PcTraceHook = void (*)(const PcTraceEvent& event);
extern PcTraceHook pc_trace_hook;

// The capture of the kernel's lines for SVGs (pc/draw_capture.h); null in
// normal runs.
struct DrawCapture;
extern DrawCapture* pc_draw_capture;

struct EgaAdapter {
    // Words derived from the registers when they are written, so the data
    // path needs no per-byte decoding. Each holds a byte per plane. They
    // come first, with the latch, to share a cache line.
    uint32_t latch;                 // the four latches, packed like planes[]
    uint32_t set_reset_word;        // Set/Reset bit k -> FFh or 00h in plane k
    uint32_t enable_word;           // Enable Set/Reset bit k -> FFh or 00h in plane k
    uint32_t bit_mask_word;         // Bit Mask repeated in all four planes
    uint32_t map_mask_word;         // Map Mask bit k -> FFh or 00h in plane k
    uint8_t rotate_count;           // Data Rotate bits 0..2
    uint8_t rotate_function;        // Data Rotate bits 3..4 (DataRotateFunction)
    uint8_t read_shift;             // 8 * Read Map Select (bits 0..1)
    bool write_set_reset_only;      // Enable Set/Reset 0Fh and the replace function:
                                    // every plane takes Set/Reset, the CPU byte plays no part
    bool plain_draw;                // write_set_reset_only and Map Mask 0Fh: a write is
                                    // Set/Reset under the Bit Mask, the latch elsewhere

    uint8_t seq_index;             // Sequencer index register (3C4h)
    uint8_t map_mask;              // Sequencer Map Mask (index 02h): planes that take writes

    uint8_t gc_index;              // Graphics Controller index register (3CEh)
    uint8_t gc[GC_REGISTER_COUNT]; // Graphics Controller registers 00h..08h as last written

    uint8_t crtc_index;                 // CRT Controller index register (3D4h)
    uint8_t crtc[CRTC_REGISTER_COUNT];  // CRT Controller registers as last written

    uint32_t planes[PLANE_BYTES];  // display memory: plane k of offset o is byte k of planes[o]
};

extern EgaAdapter pc_ega;

// The entry points the kernel calls per byte are forced inline: each is a
// handful of operations, and a call per byte would cost more than the work.
#define PC_HOT inline __attribute__((always_inline))

// Hands one event, with the Bit Mask in force, to the trace hook. Out of
// line and cold, so the entry points stay small; they call it only while a
// hook is attached.
[[gnu::cold, gnu::noinline]] void pc_trace_record(PcTraceEvent::Kind kind, uint8_t width, uint16_t where,
                                                  uint32_t value);

// Expands the low four bits of v to one byte per plane: bit k -> FFh in byte k.
inline constexpr uint32_t PC_PLANE_EXPANSION[16] = {
    0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
    0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF,
};
PC_HOT uint32_t pc_expand_planes(uint8_t v) { return PC_PLANE_EXPANSION[v & 0x0F]; }

PC_HOT void pc_ega_update_write_path() {
    pc_ega.write_set_reset_only = pc_ega.enable_word == 0xFFFFFFFFu && pc_ega.rotate_function == FUNC_REPLACE;
    pc_ega.plain_draw = pc_ega.write_set_reset_only && pc_ega.map_mask_word == 0xFFFFFFFFu;
}

// Recomputes the derived words after a register changed.
void pc_ega_update_derived();

// Resets the registers as the BIOS mode set of mode 10h does: write mode
// 0, read mode 0, Map Mask 0Fh, Data Rotate 00h, Bit Mask FFh, Set/Reset
// and Enable Set/Reset 00h, start address 0. Display memory is kept.
void pc_ega_reset_registers();
// The same, and all of display memory cleared.
void pc_ega_reset();

// A register value that equals the one held changes nothing, so its
// derived words are not recomputed: the renderer loads the same Enable
// Set/Reset before every element, and often the same colour.
PC_HOT void pc_ega_write_register(uint16_t data_port, uint8_t value) {
    EgaAdapter& a = pc_ega;
    switch (data_port) {
    case PORT_SEQ_DATA:
        if (a.seq_index == SEQ_MAP_MASK && a.map_mask != value) {
            a.map_mask = value;
            a.map_mask_word = pc_expand_planes(value);
            pc_ega_update_write_path();
        }
        break;
    case PORT_GC_DATA:
        if (a.gc_index == GC_BIT_MASK) [[likely]] {  // a line sends its masks to the data port alone
            a.gc[GC_BIT_MASK] = value;
            a.bit_mask_word = value * 0x01010101u;
        } else if (a.gc_index < GC_REGISTER_COUNT && a.gc[a.gc_index] != value) {
            a.gc[a.gc_index] = value;
            switch (a.gc_index) {
            case GC_SET_RESET: a.set_reset_word = pc_expand_planes(value); break;
            case GC_ENABLE_SET_RESET:
                a.enable_word = pc_expand_planes(value);
                pc_ega_update_write_path();
                break;
            case GC_DATA_ROTATE:
                a.rotate_count = value & DATA_ROTATE_COUNT_MASK;
                a.rotate_function = (value >> DATA_ROTATE_FUNCTION_SHIFT) & 3;
                pc_ega_update_write_path();
                break;
            case GC_READ_MAP_SELECT: a.read_shift = uint8_t(8 * (value & 3)); break;
            default: break;  // Color Compare, Mode, Miscellaneous, Color Don't Care: held only
            }
        }
        break;
    case PORT_CRTC_DATA:
        if (a.crtc_index < CRTC_REGISTER_COUNT) a.crtc[a.crtc_index] = value;
        break;
    default: break;
    }
}

// OUT of one byte, without tracing.
PC_HOT void pc_out8_untraced(uint16_t port, uint8_t value) {
    EgaAdapter& a = pc_ega;
    switch (port) {
    case PORT_SEQ_INDEX: a.seq_index = value; break;
    case PORT_GC_INDEX: a.gc_index = value; break;
    case PORT_CRTC_INDEX: a.crtc_index = value; break;
    default: pc_ega_write_register(port, value); break;
    }
}

// OUT of one byte.
PC_HOT void pc_out8(uint16_t port, uint8_t value) {
    if (pc_trace_hook) [[unlikely]]
        pc_trace_record(PcTraceEvent::PORT_OUT8, 1, port, value);
    pc_out8_untraced(port, value);
}

// OUT of a word: low byte to port, high byte to port + 1.
PC_HOT void pc_out16(uint16_t port, uint16_t value) {
    if (pc_trace_hook) [[unlikely]]
        pc_trace_record(PcTraceEvent::PORT_OUT16, 2, port, value);
    pc_out8_untraced(port, uint8_t(value));
    pc_out8_untraced(uint16_t(port + 1), uint8_t(value >> 8));
}

// Plane offset of segment:offset in the A000h window.
PC_HOT uint16_t pc_plane_offset(uint16_t segment, uint16_t offset) {
    return uint16_t((segment - VIDEO_SEGMENT) * 16 + offset);
}

// CPU read in read mode 0: loads the latches, returns the selected plane.
PC_HOT uint8_t pc_ega_read(uint16_t plane_offset) {
    EgaAdapter& a = pc_ega;
    a.latch = a.planes[plane_offset];
    return uint8_t(a.latch >> a.read_shift);
}

// CPU write of one byte in write mode 0.
PC_HOT void pc_ega_write(uint16_t plane_offset, uint8_t cpu) {
    EgaAdapter& a = pc_ega;
    uint32_t d = a.set_reset_word;                                 // the drawing case: Set/Reset in every plane
    if (!a.write_set_reset_only) [[unlikely]] {
        uint8_t r = uint8_t((cpu >> a.rotate_count) | (cpu << ((8 - a.rotate_count) & 7)));
        d = r * 0x01010101u;                                       // rotated byte in every plane
        d = (d & ~a.enable_word) | (a.set_reset_word & a.enable_word); // set/reset where enabled
        switch (a.rotate_function) {                               // logical function with the latch
        case FUNC_AND: d &= a.latch; break;
        case FUNC_OR: d |= a.latch; break;
        case FUNC_XOR: d ^= a.latch; break;
        default: break;
        }
    }
    d = (d & a.bit_mask_word) | (a.latch & ~a.bit_mask_word);      // bit mask: 0 keeps the latch
    uint32_t& cell = a.planes[plane_offset];
    cell = (cell & ~a.map_mask_word) | (d & a.map_mask_word);      // map mask: planes written
}

// Memory access as the kernel sees it: segment and offset.
PC_HOT uint8_t pc_mem_read8(uint16_t segment, uint16_t offset) {
    uint16_t o = pc_plane_offset(segment, offset);
    if (pc_trace_hook) [[unlikely]]
        pc_trace_record(PcTraceEvent::MEM_READ, 1, o, 0);
    return pc_ega_read(o);
}

PC_HOT void pc_mem_write8(uint16_t segment, uint16_t offset, uint8_t value) {
    uint16_t o = pc_plane_offset(segment, offset);
    if (pc_trace_hook) [[unlikely]]
        pc_trace_record(PcTraceEvent::MEM_WRITE, 1, o, value);
    pc_ega_write(o, value);
}

// A 16-bit store: two byte writes, low byte at the lower address.
PC_HOT void pc_mem_write16(uint16_t segment, uint16_t offset, uint16_t value) {
    uint16_t o = pc_plane_offset(segment, offset);
    if (pc_trace_hook) [[unlikely]]
        pc_trace_record(PcTraceEvent::MEM_WRITE, 2, o, value);
    pc_ega_write(o, uint8_t(value));
    pc_ega_write(uint16_t(o + 1), uint8_t(value >> 8));
}

// A 32-bit store: four byte writes, low byte at the lowest address.
PC_HOT void pc_mem_write32(uint16_t segment, uint16_t offset, uint32_t value) {
    uint16_t o = pc_plane_offset(segment, offset);
    if (pc_trace_hook) [[unlikely]]
        pc_trace_record(PcTraceEvent::MEM_WRITE, 4, o, value);
    for (int i = 0; i < 4; ++i) pc_ega_write(uint16_t(o + i), uint8_t(value >> (8 * i)));
}

// ---- Buses ---------------------------------------------------------------
//
// The kernel's drawing code is written once, as templates over a bus: an
// object whose out8, out16, read8 and write8 mean exactly what pc_out8,
// pc_out16, pc_mem_read8 and pc_mem_write8 mean, and whose finish() ends a
// run of accesses; touch(segment, offset) is the kernel's read-modify-
// write, read8 of the byte and then write8 of the value read;
// bit_mask_step(changed, mask) is a step of a line that sends a new Bit
// Mask (its index selected, mask holding it in all four bytes) only when
// changed: the port bus sends it then, the drawing bus, which holds the
// Bit Mask, takes it on every step (unchanged, it is the value in force),
// so that the step needs no branch; element(draw) runs one element of
// drawing on what the bus chooses for it (below). The same code, run on
// either bus, makes the same accesses in the same order and leaves the
// adapter in the same state.
//
// capturing() says whether the kernel tells a capture (pc/draw_capture.h)
// of the lines and points it draws, and set_reset_register() is Graphics
// Controller register 00h as it stands for the bus, the colour the kernel
// draws in: the port bus reads both from the adapter, the drawing bus
// holds Set/Reset itself and knows from its type whether it captures
// (PcCaptureDrawBus does, PcDrawBus not: the run without SVG has no test
// of it at all, inside a figure).
//
// PcPortBus is the entry points themselves, trace hook included.
//
// PcDrawBus gives the same results with less work while no trace hook is
// attached. For the length of a run (one line, or a whole figure of the
// renderer) it holds in locals what drawing changes: the latches, the
// Graphics Controller index, Set/Reset, Enable Set/Reset and the Bit Mask;
// finish() puts them back. While Enable Set/Reset is 0Fh, the function is
// replace and all four planes take writes (`plain`), a write is one
// and-or of the Set/Reset word and the latches under the Bit Mask, with
// nothing looked up. Any other register write, and a memory write outside
// that state, go through the entry points with the held state put back
// first; none of them changes what the bus holds, so holding goes on.
struct PcPortBus {
    PC_HOT void out8(uint16_t port, uint8_t value) const { pc_out8(port, value); }
    PC_HOT void out16(uint16_t port, uint16_t value) const { pc_out16(port, value); }
    PC_HOT uint8_t read8(uint16_t segment, uint16_t offset) const { return pc_mem_read8(segment, offset); }
    PC_HOT void write8(uint16_t segment, uint16_t offset, uint8_t value) const {
        pc_mem_write8(segment, offset, value);
    }
    PC_HOT void touch(uint16_t segment, uint16_t offset) const {
        pc_mem_write8(segment, offset, pc_mem_read8(segment, offset));
    }
    PC_HOT void bit_mask_step(bool changed, uint32_t mask) const {
        if (changed) pc_out8(PORT_GC_DATA, uint8_t(mask));
    }
    PC_HOT void finish() const {}
    PC_HOT bool capturing() const { return pc_draw_capture != nullptr; }
    PC_HOT uint8_t set_reset_register() const { return pc_ega.gc[GC_SET_RESET]; }
    template <class Draw>
    PC_HOT void element(Draw&& draw) {
        draw(*this);
    }
};

template <bool CAPTURING>
struct PcDrawBusOf {
    uint32_t latch;         // the four latches
    uint32_t set_reset;     // Set/Reset, expanded to a byte per plane
    uint32_t bit_mask;      // Bit Mask repeated in all four planes
    uint8_t set_reset_reg;  // Graphics Controller register 00h
    uint8_t enable_reg;     // Graphics Controller register 01h
    uint8_t gc_index;       // Graphics Controller index register
    bool others_plain;      // Data Rotate's function is replace and Map Mask is 0Fh (not held: read at the start)
    bool plain;             // others_plain and Enable Set/Reset 0Fh: writes take the short path

    // Whether a run may use this bus: not while a test traces the adapter.
    PC_HOT static bool usable() { return pc_trace_hook == nullptr; }

    PC_HOT PcDrawBusOf()
        : latch(pc_ega.latch), set_reset(pc_ega.set_reset_word),
          bit_mask(pc_ega.bit_mask_word), set_reset_reg(pc_ega.gc[GC_SET_RESET]),
          enable_reg(pc_ega.gc[GC_ENABLE_SET_RESET]), gc_index(pc_ega.gc_index),
          others_plain(pc_ega.rotate_function == FUNC_REPLACE && pc_ega.map_mask_word == 0xFFFFFFFFu),
          plain(pc_ega.plain_draw) {}

    // The held state into pc_ega, so that the entry points see it. Out of
    // line and given values, not the bus, so that the bus itself stays in
    // registers.
    [[gnu::noinline]] static void put_back(uint32_t latch, uint32_t set_reset, uint32_t bit_mask,
                                           uint8_t set_reset_reg, uint8_t enable_reg, uint8_t gc_index) {
        EgaAdapter& a = pc_ega;
        a.latch = latch;
        a.gc_index = gc_index;
        a.gc[GC_SET_RESET] = set_reset_reg;
        a.set_reset_word = set_reset;
        a.gc[GC_ENABLE_SET_RESET] = enable_reg;
        a.enable_word = pc_expand_planes(enable_reg);
        a.gc[GC_BIT_MASK] = uint8_t(bit_mask);
        a.bit_mask_word = bit_mask;
        pc_ega_update_write_path();
    }
    PC_HOT void put_back() const { put_back(latch, set_reset, bit_mask, set_reset_reg, enable_reg, gc_index); }
    PC_HOT void finish() const { put_back(); }
    PC_HOT static constexpr bool capturing() { return CAPTURING; }
    PC_HOT uint8_t set_reset_register() const { return set_reset_reg; }

    // A register the bus does not hold, through the entry points; it may
    // change whether writes stay plain.
    PC_HOT void out_other(uint16_t port, uint16_t value, bool word) {
        put_back();
        if (word)
            pc_out16(port, value);
        else
            pc_out8(port, uint8_t(value));
        others_plain = pc_ega.rotate_function == FUNC_REPLACE && pc_ega.map_mask_word == 0xFFFFFFFFu;
        plain = pc_ega.plain_draw;
    }

    PC_HOT void out8(uint16_t port, uint8_t value) {
        if (port == PORT_GC_INDEX) {
            gc_index = value;
            return;
        }
        if (port == PORT_GC_DATA) {
            switch (gc_index) {
            case GC_BIT_MASK: bit_mask = value * 0x01010101u; return;
            case GC_SET_RESET:
                set_reset_reg = value;
                set_reset = pc_expand_planes(value);
                return;
            case GC_ENABLE_SET_RESET:
                enable_reg = value;
                plain = others_plain && (value & 0x0F) == 0x0F;
                return;
            default: break;
            }
        }
        out_other(port, value, false);
    }
    PC_HOT void out16(uint16_t port, uint16_t value) {
        if (port == PORT_GC_INDEX) {  // index, then data, as one OUT does
            gc_index = uint8_t(value);
            out8(PORT_GC_DATA, uint8_t(value >> 8));
            return;
        }
        out_other(port, value, true);
    }
    PC_HOT uint8_t read8(uint16_t segment, uint16_t offset) {
        latch = pc_ega.planes[pc_plane_offset(segment, offset)];
        return uint8_t(latch >> pc_ega.read_shift);
    }
    PC_HOT void write8(uint16_t segment, uint16_t offset, uint8_t value) {
        if (!plain) [[unlikely]] {
            put_back();
            pc_mem_write8(segment, offset, value);
            return;
        }
        pc_ega.planes[pc_plane_offset(segment, offset)] = latch ^ ((latch ^ set_reset) & bit_mask);
    }
    PC_HOT void bit_mask_step(bool changed, uint32_t mask) {
        if (gc_index == GC_BIT_MASK)
            bit_mask = mask;  // unchanged, it repeats the Bit Mask in force
        else if (changed)
            out8(PORT_GC_DATA, uint8_t(mask));
    }
    PC_HOT void touch(uint16_t segment, uint16_t offset) {
        if (!plain) [[unlikely]] {
            write8(segment, offset, read8(segment, offset));
            return;
        }
        uint32_t& cell = pc_ega.planes[pc_plane_offset(segment, offset)];
        latch = cell;
        cell = latch ^ ((latch ^ set_reset) & bit_mask);
    }
    template <class Draw>
    PC_HOT void element(Draw&& draw);
};

// The one place where a fast path is chosen: element(draw) runs one
// element of drawing (a pixel or a line, which writes nothing but the Bit
// Mask and display memory) that follows the loading of its colour. On the
// port bus it is draw(*this). On the drawing bus, when writes are plain
// (always, in this program, once the colour is loaded), draw runs on the
// bus's plain view, whose read-modify-write needs no test of the state;
// otherwise the held state is handed to the entry points, draw runs on
// them, and the bus takes the state back.
// Measured on kvirl-bench's large scene (docs/performance/kvirl-bench.md):
// against the drawing bus alone, which tests the state in every write,
// the plain view saves 5.4 % of a frame's instructions (785,500 against
// 830,200, callgrind) and 5 % of its time (148-157 against 155-165 us a
// frame, 129-136 against 145-146 us of drawing; same processor,
// interleaved runs).
template <bool CAPTURING>
struct PcPlainDrawBus {
    PcDrawBusOf<CAPTURING>& bus;

    PC_HOT void out8(uint16_t port, uint8_t value) { bus.out8(port, value); }
    PC_HOT void out16(uint16_t port, uint16_t value) { bus.out16(port, value); }
    PC_HOT uint8_t read8(uint16_t segment, uint16_t offset) { return bus.read8(segment, offset); }
    PC_HOT void write8(uint16_t segment, uint16_t offset, uint8_t value) { bus.write8(segment, offset, value); }
    PC_HOT void bit_mask_step(bool changed, uint32_t mask) { bus.bit_mask_step(changed, mask); }
    PC_HOT void touch(uint16_t segment, uint16_t offset) {
        uint32_t& cell = pc_ega.planes[pc_plane_offset(segment, offset)];
        bus.latch = cell;
        cell = bus.latch ^ ((bus.latch ^ bus.set_reset) & bus.bit_mask);
    }
    PC_HOT static constexpr bool capturing() { return CAPTURING; }
    PC_HOT uint8_t set_reset_register() const { return bus.set_reset_reg; }
};

template <bool CAPTURING>
template <class Draw>
PC_HOT void PcDrawBusOf<CAPTURING>::element(Draw&& draw) {
    if (plain) [[likely]] {
        PcPlainDrawBus<CAPTURING> view{*this};
        draw(view);
        return;
    }
    put_back();
    PcPortBus port;
    draw(port);
    *this = PcDrawBusOf();
}

// The drawing bus of runs without SVG, and the same bus telling the
// capture: chosen once per run, so neither tests for the capture inside it.
using PcDrawBus = PcDrawBusOf<false>;
using PcCaptureDrawBus = PcDrawBusOf<true>;

// Runs draw(bus) for one run of drawing on the bus the moment allows:
// PcPortBus while a trace hook is attached, else PcCaptureDrawBus while a
// capture is attached, else PcDrawBus; the bus is finished after it.
// Neither drawing bus is marked the likely one: the interactive hosts
// draw with a capture attached whenever their screen is open, the other
// runs without one. draw is a generic lambda marked PC_HOT_LAMBDA: were
// it called out of line, the drawing bus would leave the registers it is
// meant to stay in (the compiler stops inlining it once the drawing grows).
// The same holds for the lambdas given to element().
#define PC_HOT_LAMBDA __attribute__((always_inline))
template <class Draw>
PC_HOT void pc_draw_run(Draw&& draw) {
    if (!PcDrawBus::usable()) [[unlikely]] {
        PcPortBus bus;
        draw(bus);
    } else if (pc_draw_capture == nullptr) {
        PcDrawBus bus;
        draw(bus);
        bus.finish();
    } else {
        PcCaptureDrawBus bus;
        draw(bus);
        bus.finish();
    }
}

// REP STOSW / REP STOSD: count stores of 2 or 4 bytes upward from
// segment:offset, each through the data path as a CPU store would go.
// When every byte simply takes the CPU data in all four planes (no
// set/reset, no rotation, the replace function, all bits and all planes
// enabled) the stores fill the cells directly.
void pc_rep_stos(uint16_t segment, uint16_t offset, uint32_t value, uint8_t width, uint16_t count);

inline void pc_rep_stos16(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
    pc_rep_stos(segment, offset, value, 2, count);
}

inline void pc_rep_stos32(uint16_t segment, uint16_t offset, uint32_t value, uint16_t count) {
    pc_rep_stos(segment, offset, value, 4, count);
}

// The display start address from CRTC registers 0Ch (high) and 0Dh (low).
inline uint16_t pc_ega_start_address() {
    return uint16_t(pc_ega.crtc[CRTC_START_ADDRESS_HIGH] << 8 | pc_ega.crtc[CRTC_START_ADDRESS_LOW]);
}

// Colour index 0..15 of pixel (x, y) of the page that starts at plane
// offset page_start, whatever is on display.
inline uint8_t pc_ega_page_pixel(uint16_t page_start, int x, int y) {
    uint16_t o = uint16_t(page_start + y * SCAN_ROW_BYTES + (x >> 3));
    uint32_t cell = pc_ega.planes[o];
    int bit = 7 - (x & 7);
    uint8_t c = 0;
    for (int k = 0; k < 4; ++k) c |= uint8_t(((cell >> (8 * k + bit)) & 1) << k);
    return c;
}

// Colour index 0..15 of screen pixel (x, y) as scanned out now.
inline uint8_t pc_ega_pixel(int x, int y) { return pc_ega_page_pixel(pc_ega_start_address(), x, y); }

// Scan-out of the displayed page: 640 x 350 colour indices, row by row,
// by the fastest path this processor has (chosen once, at the first
// call). Every host shows the page from these indices (through the
// default palette, EGA_DEFAULT_PALETTE, where it needs colours).
void pc_ega_scan_out_indices(uint8_t* out);

// The ways of scanning out: the table-driven scalar reference, byte
// shuffles on x86 (AVX2) and in WebAssembly SIMD, and one bit-matrix
// transformation per four cells on x86 processors with GFNI. Each gives
// exactly the reference's colour indices.
enum class ScanPath : uint8_t { SCALAR, AVX2, WASM_SIMD, GFNI };
// Built in and supported by this processor.
bool pc_ega_scan_path_available(ScanPath path);
// The one pc_ega_scan_out_indices uses.
ScanPath pc_ega_scan_path_best();
// Scan-out by the path given (the scalar reference when it is not available).
void pc_ega_scan_out_indices_by(ScanPath path, uint8_t* out);
