// Helpers of the tests that drive the emulated PC directly: register
// writes as the kernel makes them (one 16-bit OUT of index and value to the
// index port), the four plane bytes of one offset as the adapter packs
// them, BIOS calls with a register record, and names of parameterised
// cases.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/bios.h"
#include "pc/ega_adapter.h"

// Four plane bytes packed as the adapter keeps them: plane k in byte k.
constexpr uint32_t planes(uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    return uint32_t(p0) | uint32_t(p1) << 8 | uint32_t(p2) << 16 | uint32_t(p3) << 24;
}

// Graphics Controller, Sequencer and CRT Controller register writes.
inline void gc_write(uint8_t index, uint8_t value) { pc_out16(PORT_GC_INDEX, uint16_t(index | value << 8)); }
inline void seq_write(uint8_t index, uint8_t value) { pc_out16(PORT_SEQ_INDEX, uint16_t(index | value << 8)); }
inline void crtc_write(uint8_t index, uint8_t value) { pc_out16(PORT_CRTC_INDEX, uint16_t(index | value << 8)); }

// The CRTC start address, high byte first as the kernel writes it.
inline void set_start_address(uint16_t start) {
    crtc_write(CRTC_START_ADDRESS_HIGH, uint8_t(start >> 8));
    crtc_write(CRTC_START_ADDRESS_LOW, uint8_t(start & 0xFF));
}

// INT 10h with AH, AL, BH, BL; the registers as the BIOS leaves them.
inline BiosRegs call10(uint8_t ah, uint8_t al = 0, uint8_t bh = 0, uint8_t bl = 0) {
    BiosRegs r{};
    r.ah = ah;
    r.al = al;
    r.bh = bh;
    r.bl = bl;
    pc_int10(r);
    return r;
}

// INT 16h function ah.
inline BiosRegs call16(uint8_t ah) {
    BiosRegs r{};
    r.ah = ah;
    pc_int16(r);
    return r;
}

// INT 10h function 0Fh: the current mode byte.
inline uint8_t current_mode() { return call10(0x0F).al; }

// INT 10h function 00h with this mode byte.
inline void bios_set_mode(uint8_t mode_byte) { call10(0x00, mode_byte); }

// A value as part of a test's name: upper-case hex of `digits` digits and
// an h ("8000h").
inline std::string hex_name(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*Xh", digits, value);
    return text;
}
