// The emulated BIOS: video mode, EGA information, keyboard buffer and the
// data area; see bios.h for the services and their registers.
#include "pc/bios.h"

#include <cstring>

#include "pc/cpu.h"
#include "pc/ega_adapter.h"
#include "pc/host.h"

PcBios pc_bios;
PcInt10Log pc_int10_log;

static PcHost* attached_host = nullptr;

void pc_attach_host(PcHost* host) { attached_host = host; }
PcHost* pc_host() { return attached_host; }

void pc_bios_reset() {
    std::memset(&pc_bios, 0, sizeof pc_bios);
    pc_int10_log = {};
    pc_bios.data_area[BDA_VIDEO_MODE] = MODE_TEXT_COLOUR;
}

void pc_power_on() {
    pc_bios_reset();
    pc_ega_reset();
    pc_trace_hook = nullptr;
    pc_cpu.cpu_class = PC_CPU_CLASS;
}

static AdapterKind host_adapter() { return attached_host ? attached_host->adapter() : AdapterKind::NONE; }

static bool is_colour_ega(AdapterKind kind) {
    return kind != AdapterKind::NONE && kind != AdapterKind::MONO;
}

static void set_mode(uint8_t mode_byte) {
    uint8_t mode = mode_byte & 0x7F;
    if (mode == MODE_EGA_HIRES && !is_colour_ega(host_adapter())) return;  // mode unknown here
    pc_bda_write8(BDA_VIDEO_MODE, mode);
    pc_bda_write8(BDA_EGA_INFO, uint8_t((pc_bda_read8(BDA_EGA_INFO) & 0x7F) | (mode_byte & MODE_KEEP_MEMORY)));
    pc_bda_write8(BDA_ACTIVE_PAGE, 0);
    pc_bda_write16(BDA_PAGE_START, 0);
    if (mode == MODE_EGA_HIRES) {
        if (mode_byte & MODE_KEEP_MEMORY)
            pc_ega_reset_registers();  // bit 7 asks the BIOS not to clear display memory
        else
            pc_ega_reset();
        if (attached_host) attached_host->screen_open();
    } else {
        if (attached_host) attached_host->screen_close();
    }
}

static void ega_information(BiosRegs& r) {
    switch (host_adapter()) {
    case AdapterKind::NONE: return;  // no EGA BIOS: BL stays 10h
    case AdapterKind::MONO: r.bh = 1; r.bl = 3; break;
    case AdapterKind::COLOUR_64K: r.bh = 0; r.bl = 0; break;
    case AdapterKind::COLOUR_128K: r.bh = 0; r.bl = 1; break;
    case AdapterKind::COLOUR_192K: r.bh = 0; r.bl = 2; break;
    case AdapterKind::COLOUR_256K: r.bh = 0; r.bl = 3; break;
    }
    r.ch = 0;  // feature bits
    r.cl = 9;  // switch setting of an enhanced colour display
}

void pc_int10(BiosRegs& r) {
    ++pc_int10_log.calls;
    pc_int10_log.last = r;
    switch (r.ah) {
    case 0x00: set_mode(r.al); break;
    case 0x0F:
        r.al = uint8_t(pc_bda_read8(BDA_VIDEO_MODE) | (pc_bda_read8(BDA_EGA_INFO) & MODE_KEEP_MEMORY));
        r.ah = 80;
        r.bh = pc_bda_read8(BDA_ACTIVE_PAGE);
        break;
    case 0x12:
        if (r.bl == 0x10) ega_information(r);
        break;
    default: break;
    }
}

void pc_int16(BiosRegs& r) {
    switch (r.ah) {
    case 0x01:
        if (attached_host) attached_host->keyboard_check();
        r.zero_flag = !(pc_bios.quit_requested || pc_bios.key_count > 0);
        if (!r.zero_flag) {
            r.al = pc_bios.quit_requested ? BIOS_KEY_ESCAPE : pc_bios.key_buffer[pc_bios.key_head];
            r.ah = 0;
        }
        break;
    case 0x00:
        if (pc_bios.quit_requested) {
            r.al = BIOS_KEY_ESCAPE;
        } else if (pc_bios.key_count > 0) {
            r.al = pc_bios.key_buffer[pc_bios.key_head];
            pc_bios.key_head = (pc_bios.key_head + 1) % KEY_BUFFER_SIZE;
            --pc_bios.key_count;
        } else {
            // The PC BIOS would wait here; the program reads only after
            // function 01h said a key waits, so nothing waits and 0 is given.
            r.al = 0;
        }
        r.ah = 0;
        break;
    default: break;
    }
}

bool pc_key_push(uint8_t code) {
    if (pc_bios.key_count == KEY_BUFFER_SIZE) return false;
    pc_bios.key_buffer[(pc_bios.key_head + pc_bios.key_count) % KEY_BUFFER_SIZE] = code;
    ++pc_bios.key_count;
    return true;
}

void pc_key_request_quit() { pc_bios.quit_requested = true; }
