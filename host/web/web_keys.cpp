// BIOS character codes from the browser's keydown events.
//
// A key value of one character is what the user's layout, AltGr and dead
// keys typed; it goes through code page 865 (a character outside it gives
// 0), as the keyboard driver of the PC did. Key names cover the rest, as
// in the window: Escape 1Bh, Enter 0Dh, Backspace 08h, Tab 09h, Ctrl with a
// letter 01h..1Ah, and 0 for keys without a character (arrows, function
// keys, Insert, Delete, Home ...), like the BIOS's extended keys. Shift,
// Ctrl, Alt, the lock keys and dead keys alone put nothing in the buffer.
//
// The browser keeps what is its own: Meta (Command) shortcuts, and the
// function and media keys, which reach the program as 0 but still reload,
// go full screen or open the developer tools.
#include "host/web/web_keys.h"

#include <cstring>

#include "pc/code_page.h"

namespace {

bool is_one_of(const char* key, const char* const* names) {
    for (; *names; ++names)
        if (std::strcmp(key, *names) == 0) return true;
    return false;
}

// Key values that type nothing and are not keys of their own for the BIOS.
const char* const NOT_KEYS[] = {
    "Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "Fn", "FnLock",
    "CapsLock", "NumLock", "ScrollLock", "Symbol", "SymbolLock",
    "Dead", "Process", "Compose", "Unidentified", "", nullptr,
};

// Keys without a character that would otherwise move the page about.
const char* const PAGE_MOVING_KEYS[] = {
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown",
    "Insert", "Delete", "Clear", nullptr,
};

}  // namespace

WebKeyDown web_key_down(const char* key, unsigned modifiers) {
    if (!key || (modifiers & WEB_KEY_COMPOSING) || is_one_of(key, NOT_KEYS)) return {WebKeyDown::IGNORE, 0};
    const bool alt_graph = (modifiers & WEB_KEY_ALT_GRAPH) != 0;  // may come with Ctrl and Alt set too
    const bool ctrl = (modifiers & WEB_KEY_CTRL) && !alt_graph;
    const bool alt = (modifiers & WEB_KEY_ALT) && !alt_graph;
    if (modifiers & WEB_KEY_META) return {WebKeyDown::IGNORE, 0};

    if (std::strcmp(key, "Enter") == 0) {
        if (alt) return {WebKeyDown::FULL_SCREEN, 0};
        return {WebKeyDown::TAKE, 0x0D};
    }
    if (std::strcmp(key, "Escape") == 0) return {WebKeyDown::TAKE, 0x1B};
    if (std::strcmp(key, "Backspace") == 0) return {WebKeyDown::TAKE, 0x08};
    if (std::strcmp(key, "Tab") == 0) return {WebKeyDown::TAKE, 0x09};

    const char* p = key;
    const uint32_t c = pc_utf8_next(p);
    if (*p != '\0') {  // a key name of its own: no character
        if (is_one_of(key, PAGE_MOVING_KEYS)) return {WebKeyDown::TAKE, 0};
        return {WebKeyDown::SHARE, 0};  // F1..F24, media keys, PrintScreen, ContextMenu ...
    }
    if (ctrl && !alt) {
        if (c >= 'a' && c <= 'z') return {WebKeyDown::TAKE, uint8_t(c - 'a' + 1)};  // Ctrl+A 01h .. Ctrl+Z 1Ah
        if (c >= 'A' && c <= 'Z') return {WebKeyDown::TAKE, uint8_t(c - 'A' + 1)};
    }
    if (ctrl || alt) return {WebKeyDown::TAKE, 0};  // Alt+key, Ctrl+key: no character
    return {WebKeyDown::TAKE, pc_code_page_865(c)};
}
