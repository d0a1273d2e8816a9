// Keys of the window host: from SDL's keyboard and text events to the
// BIOS character codes that INT 16h function 00h hands the program.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "pc/code_page.h"

// What one key-down event puts into the keyboard buffer.
struct SdlKeyDown {
    enum Action : uint8_t {
        NOTHING,      // a modifier alone, or a key whose character comes as text input
        PUSH,         // put code into the buffer
        PUSH_ALONE,   // put code in, and drop the text input this key may also produce
        FULL_SCREEN,  // Alt+Enter: the host's own command, never seen by the program
        SCREENSHOT,   // F12: save the screen on display (host's own, never seen)
        LINES,        // Ctrl+F12: save its lines as SVG (host's own, never seen)
        LOOK,         // F11: the monitor look on or off (host's own, never seen)
        RECORDING,    // Shift+F12: start or end a recording (host's own, never seen)
    } action;
    uint8_t code;
};

SdlKeyDown sdl_key_down(const SDL_KeyboardEvent& key);

// Calls push(code) for every character of a UTF-8 text input event: its
// code page 865 code, 0 for a character the code page lacks.
template <class Push>
void sdl_text_codes(const char* text, Push push) {
    const char* p = text;
    while (*p) push(pc_code_page_865(pc_utf8_next(p)));
}
