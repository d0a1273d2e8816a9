// Adapter detection, video mode and processor check.
//
// Everything here goes through the BIOS video service INT 10h; no EGA
// register is written directly. The EGA information request (function
// 12h, BL = 10h) answers in BH whether the EGA runs in colour (0) or
// monochrome (1) and in BL how much display memory it has (0..3 for 64
// to 256 KB); a BIOS without EGA support leaves BL at 10h. The viewer
// needs a colour EGA with 256 KB: two pages of 32 KB in each of the four
// 64 KB planes.
#include "ega/ega.h"
#include "pc/bios.h"
#include "pc/cpu.h"

constexpr uint8_t BIOS_SET_MODE = 0x00;
constexpr uint8_t BIOS_GET_MODE = 0x0F;
constexpr uint8_t BIOS_ALTERNATE_SELECT = 0x12;
constexpr uint8_t BIOS_EGA_INFORMATION = 0x10;  // BL sub-function of 12h
constexpr uint8_t EGA_MODE_HIRES = 0x10;        // 640 x 350, 16 colours; bit 7 clear: memory cleared

// INT 10h function 12h, BL = 10h. BL comes back unchanged when no EGA answers.
static BiosRegs ega_information() {
    BiosRegs r{};
    r.ah = BIOS_ALTERNATE_SELECT;
    r.bl = BIOS_EGA_INFORMATION;
    pc_int10(r);
    return r;
}

// INT 10h function 0Fh: the mode byte exactly as the BIOS gives it.
static uint8_t read_mode() {
    BiosRegs r{};
    r.ah = BIOS_GET_MODE;
    pc_int10(r);
    return r.al;
}

// INT 10h function 00h with the mode byte in AL, all eight bits of it.
static void set_mode(uint8_t mode_byte) {
    BiosRegs r{};
    r.ah = BIOS_SET_MODE;
    r.al = mode_byte;
    pc_int10(r);
}

int16_t ega_check() {
    BiosRegs r = ega_information();
    if (r.bl == BIOS_EGA_INFORMATION) return 1;  // no EGA BIOS answered
    if (r.bh == 1) return 1;                     // monochrome EGA
    if (r.bl == 0) return 1;                     // 64 KB of display memory: too little for two pages
    return 0;
}

int16_t ega_memory_ok() {
    BiosRegs r = ega_information();
    if (r.bl == BIOS_EGA_INFORMATION) return -1;  // no EGA BIOS answered
    return r.bl >= 3 ? 1 : 0;                      // 3 = 256 KB; BH is not looked at
}

int16_t ega_open() {
    if (ega_check() != 0) return 1;   // nothing saved, nothing set, no processor check
    ega_state.saved_mode = read_mode();
    set_mode(EGA_MODE_HIRES);         // also: write mode 0, Map Mask 0Fh, Data Rotate 00h, page 0 shown
    if (read_mode() != EGA_MODE_HIRES) return 1;  // saved_mode stays, so ega_close restores it
    if (cpu_class() >= 3) ega_state.fast_clear = 1;
    return 0;
}

void ega_close() {
    if (ega_state.saved_mode == EGA_NO_SAVED_MODE) return;
    set_mode(ega_state.saved_mode);
    ega_state.saved_mode = EGA_NO_SAVED_MODE;
}

// On the 8086 family the class is found by two probes: whether PUSH SP
// stores the stack pointer from before the push (80286 and later), and
// whether SGDT writes FFh into the top byte of the base (80286) or the
// base's real top byte (80386 and later). Neither probe means anything on
// the processors this program runs on here: the emulated PC has no real-
// mode stack or descriptor table to look at. The class matters only for
// whether the page clear may use 32-bit stores, so the emulated PC's own
// processor fact is reported instead.
int16_t cpu_class() { return pc_cpu.cpu_class; }
