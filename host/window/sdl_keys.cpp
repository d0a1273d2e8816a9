// BIOS character codes from SDL keyboard events.
//
// Printable characters come from text input, so that the user's keyboard
// layout, AltGr and dead keys decide what was typed, as the keyboard
// driver of the PC did; they are translated to code page 865 (a character
// the code page lacks gives 0). The key-down event covers what text input
// does not: Escape 1Bh, Enter 0Dh, Backspace 08h, Tab 09h, Ctrl with a
// letter 01h..1Ah, and 0 for keys with no character (arrows, function
// keys, Insert, Delete, Home ...), like the BIOS's extended keys. Shift,
// Ctrl, Alt and the lock keys alone put nothing in the buffer.
//
// The host's own keys never reach the program: Alt+Enter (full screen),
// F11 (the monitor look), F12 (screenshot), Ctrl+F12 (its lines as SVG)
// and Shift+F12 (recording, Ctrl or not), with any other modifiers,
// and their repeats while held, which do nothing.
#include "host/window/sdl_keys.h"

static bool is_modifier(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
        return true;
    default:
        return false;
    }
}

// Keypad keys that type a character: always the operators, the digits and
// the point only with Num Lock on (off, they are cursor keys without one).
static bool keypad_types_text(SDL_Keycode sym, uint16_t mod) {
    switch (sym) {
    case SDLK_KP_DIVIDE: case SDLK_KP_MULTIPLY: case SDLK_KP_MINUS: case SDLK_KP_PLUS:
        return true;
    case SDLK_KP_0: case SDLK_KP_1: case SDLK_KP_2: case SDLK_KP_3: case SDLK_KP_4:
    case SDLK_KP_5: case SDLK_KP_6: case SDLK_KP_7: case SDLK_KP_8: case SDLK_KP_9:
    case SDLK_KP_PERIOD:
        return (mod & KMOD_NUM) != 0;
    default:
        return false;
    }
}

SdlKeyDown sdl_key_down(const SDL_KeyboardEvent& key) {
    SDL_Keycode sym = key.keysym.sym;
    uint16_t mod = key.keysym.mod;
    bool ctrl = (mod & KMOD_CTRL) != 0;
    bool left_alt = (mod & KMOD_LALT) != 0;  // right Alt may be AltGr, which types characters

    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT))
        return {key.repeat ? SdlKeyDown::NOTHING : SdlKeyDown::FULL_SCREEN, 0};
    if (sym == SDLK_F11) return {key.repeat ? SdlKeyDown::NOTHING : SdlKeyDown::LOOK, 0};
    if (sym == SDLK_F12) {
        if (key.repeat) return {SdlKeyDown::NOTHING, 0};
        if (mod & KMOD_SHIFT) return {SdlKeyDown::RECORDING, 0};
        return {ctrl ? SdlKeyDown::LINES : SdlKeyDown::SCREENSHOT, 0};
    }
    if (is_modifier(sym)) return {SdlKeyDown::NOTHING, 0};
    switch (sym) {
    case SDLK_ESCAPE: return {SdlKeyDown::PUSH, 0x1B};
    case SDLK_RETURN: case SDLK_KP_ENTER: return {SdlKeyDown::PUSH, 0x0D};
    case SDLK_BACKSPACE: return {SdlKeyDown::PUSH, 0x08};
    case SDLK_TAB: return {SdlKeyDown::PUSH, 0x09};
    default: break;
    }
    if (ctrl && !left_alt && sym >= SDLK_a && sym <= SDLK_z)
        return {SdlKeyDown::PUSH_ALONE, uint8_t(sym - SDLK_a + 1)};  // Ctrl+A 01h .. Ctrl+Z 1Ah
    if (ctrl || left_alt) return {SdlKeyDown::PUSH_ALONE, 0};  // Alt+key, Ctrl+key: no character
    if (sym & SDLK_SCANCODE_MASK) {
        if (keypad_types_text(sym, mod)) return {SdlKeyDown::NOTHING, 0};
        return {SdlKeyDown::PUSH, 0};  // arrows, function keys, Home, End ...
    }
    if (sym == SDLK_DELETE) return {SdlKeyDown::PUSH, 0};
    return {SdlKeyDown::NOTHING, 0};  // its character follows as text input
}
