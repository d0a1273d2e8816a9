// Keys of the window host: from SDL's keyboard and text events to the
// BIOS character codes that INT 16h function 00h hands the program.
#pragma once

#include <SDL.h>

#include <cstdint>

// What one key-down event puts into the keyboard buffer.
struct SdlKeyDown {
    enum Action : uint8_t {
        NOTHING,      // a modifier alone, or a key whose character comes as text input
        PUSH,         // put code into the buffer
        PUSH_ALONE,   // put code in, and drop the text input this key may also produce
        FULL_SCREEN,  // Alt+Enter: the host's own command, never seen by the program
    } action;
    uint8_t code;
};

SdlKeyDown sdl_key_down(const SDL_KeyboardEvent& key);

// The code page 865 code of a Unicode character; 0 when the code page has none.
uint8_t cp865_from_unicode(uint32_t code_point);

// Calls push(code) for every character of a UTF-8 text input event.
template <class Push>
void sdl_text_codes(const char* text, Push push);

// Decodes one UTF-8 sequence at *p and moves p past it; a malformed byte
// decodes as U+FFFD (no code in code page 865, so it gives 0).
uint32_t utf8_next(const char*& p);

template <class Push>
void sdl_text_codes(const char* text, Push push) {
    const char* p = text;
    while (*p) push(cp865_from_unicode(utf8_next(p)));
}
