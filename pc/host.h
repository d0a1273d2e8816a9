// The host side of the emulated PC: where its screen appears and where its
// keys come from. The PC calls the host only from BIOS services (a mode
// set, an EGA information request, a keyboard check), never per byte, so
// a virtual call here costs nothing that matters.
#pragma once

#include <cstdint>

// What INT 10h function 12h (BL = 10h) finds.
enum class AdapterKind : uint8_t { NONE, MONO, COLOUR_64K, COLOUR_128K, COLOUR_192K, COLOUR_256K };

class PcHost {
public:
    virtual ~PcHost() = default;
    // The adapter the host stands in for; asked on every EGA information
    // request and on every mode set of mode 10h.
    virtual AdapterKind adapter() = 0;
    // Mode 10h was set: show the screen.
    virtual void screen_open() = 0;
    // Another mode was set: the graphics screen goes away.
    virtual void screen_close() = 0;
    // INT 16h function 01h is about to look at the keyboard buffer. The
    // frame on display is complete here, once per pass of the viewer's
    // loop: show it, keep the pace, and put arriving keys into the buffer.
    virtual void keyboard_check() = 0;
    // The process ends at once, without exit handlers (the divide-error
    // trap): put back only what the user's screen needs, before the trap's
    // message is written. Most hosts have nothing to do.
    virtual void process_ending() {}
};

// Attach the host the BIOS talks to (nullptr: no adapter, no screen, no keys).
void pc_attach_host(PcHost* host);
PcHost* pc_host();

// Puts the whole PC in its power-on state: BIOS data area and keyboard
// buffer (text mode 03h), adapter registers and display memory, trace off,
// processor class 3. The attached host stays attached.
void pc_power_on();
