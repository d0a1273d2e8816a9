// The emulated PC BIOS: the video service INT 10h, the keyboard service
// INT 16h and the BIOS data area at segment 0040h.
//
// INT 10h:
// - function 00h sets the mode in AL. Mode 10h resets the EGA registers,
//   clears display memory unless bit 7 of AL is set, shows page 0 and
//   opens the host's screen; it is taken only when the host's adapter is a
//   colour EGA (a BIOS without an EGA, or a monochrome EGA, has no mode
//   10h and leaves the mode as it was). Any other mode returns to text:
//   the host's screen goes away. Bit 7 of AL is kept in bit 7 of the EGA
//   information byte 40:87h, as the EGA BIOS does.
// - function 0Fh gives the current mode in AL (40:49h, with bit 7 of
//   40:87h in bit 7, so a mode set with 83h reads back 83h), the columns
//   in AH and the active page in BH.
// - function 12h with BL = 10h gives the EGA information from the host's
//   adapter: BH 0 colour / 1 monochrome, BL 0..3 for 64..256 KB; when no
//   EGA answers, BL is left at 10h.
// INT 16h: function 01h (ZF clear when a key waits, nothing removed) and
// 00h (remove the next key: AL character code, AH scan code, which is
// always 0 here). The keyboard buffer holds 15 keys, like the PC BIOS's
// 16-word ring with one slot kept free; a key typed into a full buffer is
// dropped. A quit request of the host (window closed, SIGINT) makes every
// later check read Escape, even when the buffer is full.
#pragma once

#include <cstdint>

// Register record of a BIOS call.
struct BiosRegs {
    uint8_t ah, al;
    uint8_t bh, bl;
    uint8_t ch, cl;
    uint8_t dh, dl;
    bool zero_flag;  // INT 16h function 01h: set when no key is waiting
};

// BIOS data area (segment 0040h) offsets used by the program.
constexpr uint16_t BDA_SEGMENT = 0x0040;
constexpr uint16_t BDA_VIDEO_MODE = 0x49;   // byte: current video mode
constexpr uint16_t BDA_PAGE_START = 0x4E;   // word: start offset of the active page
constexpr uint16_t BDA_ACTIVE_PAGE = 0x62;  // byte: active display page
constexpr uint16_t BDA_EGA_INFO = 0x87;     // byte: bit 7 = bit 7 of the last mode set

constexpr uint8_t MODE_TEXT_COLOUR = 0x03;  // 80 x 25 colour text, the mode at start
constexpr uint8_t MODE_EGA_HIRES = 0x10;    // 640 x 350, 16 colours
constexpr uint8_t MODE_KEEP_MEMORY = 0x80;  // bit 7 of a mode byte: do not clear display memory

constexpr int KEY_BUFFER_SIZE = 15;
constexpr uint8_t BIOS_KEY_ESCAPE = 0x1B;

struct PcBios {
    uint8_t data_area[256];          // 0040:0000 .. 0040:00FF
    uint8_t key_buffer[KEY_BUFFER_SIZE];  // character codes waiting, oldest first at key_head
    int key_head;                    // index of the oldest key
    int key_count;                   // keys waiting, 0..15
    bool quit_requested;             // the host asked to end: the next check reads Escape
};

extern PcBios pc_bios;

// Tests: what INT 10h was asked since power-on. Not part of the BIOS's
// state; nothing in the PC reads it.
struct PcInt10Log {
    uint32_t calls;   // INT 10h calls made so far
    BiosRegs last;    // the registers of the last call, as passed in
};

extern PcInt10Log pc_int10_log;

// Power-on state: text mode 03h, empty keyboard buffer, no INT 10h calls logged.
void pc_bios_reset();

void pc_int10(BiosRegs& r);
void pc_int16(BiosRegs& r);

// BIOS data-area access at 0040:offset.
inline uint8_t pc_bda_read8(uint16_t offset) { return pc_bios.data_area[offset & 0xFF]; }
inline uint16_t pc_bda_read16(uint16_t offset) {
    return uint16_t(pc_bios.data_area[offset & 0xFF] | pc_bios.data_area[(offset + 1) & 0xFF] << 8);
}
inline void pc_bda_write8(uint16_t offset, uint8_t v) { pc_bios.data_area[offset & 0xFF] = v; }
inline void pc_bda_write16(uint16_t offset, uint16_t v) {
    pc_bios.data_area[offset & 0xFF] = uint8_t(v);
    pc_bios.data_area[(offset + 1) & 0xFF] = uint8_t(v >> 8);
}

// Host side of the keyboard: a key arrives (false when the buffer was full
// and the key is dropped), or the user asked to leave.
bool pc_key_push(uint8_t code);
void pc_key_request_quit();
