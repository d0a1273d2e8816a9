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
#include "host/sdl_keys.h"

// Unicode of the code page 865 bytes 80h..FFh. Bytes 20h..7Eh are ASCII.
static const uint16_t CP865_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x20A7, 0x0192,  // 98: 9Bh o-slash, 9Dh O-slash
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00A4,  // A8: AFh currency sign
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

uint8_t cp865_from_unicode(uint32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) return uint8_t(code_point);
    for (int i = 0; i < 128; ++i)
        if (CP865_HIGH[i] == code_point) return uint8_t(0x80 + i);
    return 0;
}

uint32_t utf8_next(const char*& p) {
    const uint32_t BAD = 0xFFFD;
    uint8_t b = uint8_t(*p++);
    if (b < 0x80) return b;
    int more;
    uint32_t c;
    if ((b & 0xE0) == 0xC0) { more = 1; c = b & 0x1Fu; }
    else if ((b & 0xF0) == 0xE0) { more = 2; c = b & 0x0Fu; }
    else if ((b & 0xF8) == 0xF0) { more = 3; c = b & 0x07u; }
    else return BAD;
    for (int i = 0; i < more; ++i) {
        uint8_t t = uint8_t(*p);
        if ((t & 0xC0) != 0x80) return BAD;  // leaves the byte for the next character
        c = c << 6 | (t & 0x3Fu);
        ++p;
    }
    return c;
}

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
