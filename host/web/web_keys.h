// Keys of the web host: from the browser's keydown events to the BIOS
// character codes that INT 16h function 00h hands the program.
//
// The page gives each keydown event's key value (the KeyboardEvent's
// "key": the character the user's layout typed, or a key name such as
// "Escape" or "ArrowUp") and its modifiers. No SDL, no emscripten: this is
// plain code, tested natively.
#pragma once

#include <cstdint>

// Modifier bits of a keydown event.
constexpr unsigned WEB_KEY_CTRL = 1;       // ctrlKey
constexpr unsigned WEB_KEY_ALT = 2;        // altKey
constexpr unsigned WEB_KEY_META = 4;       // metaKey (Command, Windows key)
constexpr unsigned WEB_KEY_ALT_GRAPH = 8;  // getModifierState("AltGraph"): AltGr types characters
constexpr unsigned WEB_KEY_COMPOSING = 16; // isComposing: an input method is still composing

// What one keydown event does.
struct WebKeyDown {
    enum Action : uint8_t {
        IGNORE,       // not the program's (a modifier alone, a dead key, Meta shortcuts): the browser keeps it
        TAKE,         // the program's: put code into the buffer, the browser does nothing with it
        SHARE,        // put code (0) into the buffer and let the browser act too (F5, F11, F12 ...)
        FULL_SCREEN,  // Alt+Enter: the page's own command, never seen by the program
    } action;
    uint8_t code;
};

// key is the event's key value in UTF-8, modifiers the WEB_KEY_ bits.
WebKeyDown web_key_down(const char* key, unsigned modifiers);
