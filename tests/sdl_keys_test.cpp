// The window's key translation: SDL key-down events in, what goes into
// the keyboard buffer (or which of the host's own commands) out; SDL text
// input in, code page 865 codes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/sdl_keys.h"

namespace {

// Fills the event in directly, so the table needs neither a window nor a running event queue. The
// braces zero the members not set here, such as the timestamp and window id, which makes equal
// arguments give equal events.
SDL_KeyboardEvent key_event(SDL_Keycode sym, uint16_t mod, bool repeat) {
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.state = SDL_PRESSED;
    e.repeat = repeat ? 1 : 0;
    e.keysym.sym = sym;
    e.keysym.scancode = SDL_SCANCODE_UNKNOWN;  // the translation goes by the key, as the layout gives it
    e.keysym.mod = mod;
    return e;
}

// Turns an action into text so that a failed comparison prints names instead of bare enum numbers.
// A new action needs its own case here: two different values that both reach the fallback "?"
// would compare equal in the table test.
const char* action_name(SdlKeyDown::Action a) {
    switch (a) {
    case SdlKeyDown::NOTHING: return "NOTHING";
    case SdlKeyDown::PUSH: return "PUSH";
    case SdlKeyDown::PUSH_ALONE: return "PUSH_ALONE";
    case SdlKeyDown::FULL_SCREEN: return "FULL_SCREEN";
    case SdlKeyDown::SCREENSHOT: return "SCREENSHOT";
    case SdlKeyDown::RECORDING: return "RECORDING";
    case SdlKeyDown::LINES: return "LINES";
    case SdlKeyDown::LOOK: return "LOOK";
    }
    return "?";
}

TEST(SdlKeys, KeyDownTable) {
    using A = SdlKeyDown;
    // One key-down and its expected result. The modifier state is given separately from the key
    // because the event carries both: the Shift row sets the key and KMOD_LSHIFT.
    struct Case {
        const char* what;
        SDL_Keycode sym;
        uint16_t mod;
        bool repeat;
        SdlKeyDown::Action action;
        // Compared only when the action returned is PUSH or PUSH_ALONE; in rows expecting another
        // action the 0 is a filler. For Ctrl with a letter it is the letter's place in the
        // alphabet: A gives 1, Q is the 17th and gives 0x11, Z the 26th and gives 0x1A.
        int code;
    } cases[] = {
        // Control keys with their own codes.
        {"Escape", SDLK_ESCAPE, KMOD_NONE, false, A::PUSH, 0x1B},
        {"Enter", SDLK_RETURN, KMOD_NONE, false, A::PUSH, 0x0D},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, false, A::PUSH, 0x0D},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, false, A::PUSH, 0x08},
        {"Tab", SDLK_TAB, KMOD_NONE, false, A::PUSH, 0x09},
        {"Escape held", SDLK_ESCAPE, KMOD_NONE, true, A::PUSH, 0x1B},  // repeats like the typematic
        // Ctrl with a letter; its text input (if any) is dropped.
        {"Ctrl+A", SDLK_a, KMOD_LCTRL, false, A::PUSH_ALONE, 0x01},
        {"Ctrl+Z", SDLK_z, KMOD_RCTRL, false, A::PUSH_ALONE, 0x1A},
        {"Ctrl+Shift+Q", SDLK_q, KMOD_LCTRL | KMOD_LSHIFT, false, A::PUSH_ALONE, 0x11},
        {"Ctrl+1", SDLK_1, KMOD_LCTRL, false, A::PUSH_ALONE, 0},
        {"left Alt+Q", SDLK_q, KMOD_LALT, false, A::PUSH_ALONE, 0},
        // Characters come as text input: the key-down alone gives nothing.
        {"q", SDLK_q, KMOD_NONE, false, A::NOTHING, 0},
        {"Shift+Q", SDLK_q, KMOD_LSHIFT, false, A::NOTHING, 0},
        {"AltGr+2 (right Alt)", SDLK_2, KMOD_RALT, false, A::NOTHING, 0},
        {"space", SDLK_SPACE, KMOD_NONE, false, A::NOTHING, 0},
        {"keypad 5, Num Lock on", SDLK_KP_5, KMOD_NUM, false, A::NOTHING, 0},
        {"keypad +", SDLK_KP_PLUS, KMOD_NONE, false, A::NOTHING, 0},
        // Keys without a character: code 0.
        {"keypad 5, Num Lock off", SDLK_KP_5, KMOD_NONE, false, A::PUSH, 0},
        {"Left", SDLK_LEFT, KMOD_NONE, false, A::PUSH, 0},
        {"F1", SDLK_F1, KMOD_NONE, false, A::PUSH, 0},
        {"F10", SDLK_F10, KMOD_NONE, false, A::PUSH, 0},
        {"Home", SDLK_HOME, KMOD_NONE, false, A::PUSH, 0},
        {"Delete", SDLK_DELETE, KMOD_NONE, false, A::PUSH, 0},
        // Modifiers and locks alone: nothing.
        {"Shift", SDLK_LSHIFT, KMOD_LSHIFT, false, A::NOTHING, 0},
        {"Ctrl", SDLK_RCTRL, KMOD_RCTRL, false, A::NOTHING, 0},
        {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, false, A::NOTHING, 0},
        // The host's own keys, never in the buffer; held, they do nothing more.
        {"Alt+Enter", SDLK_RETURN, KMOD_LALT, false, A::FULL_SCREEN, 0},
        {"AltGr+keypad Enter", SDLK_KP_ENTER, KMOD_RALT, false, A::FULL_SCREEN, 0},
        {"Alt+Enter held", SDLK_RETURN, KMOD_LALT, true, A::NOTHING, 0},
        {"F11", SDLK_F11, KMOD_NONE, false, A::LOOK, 0},
        {"Shift+F11", SDLK_F11, KMOD_LSHIFT, false, A::LOOK, 0},
        {"F11 held", SDLK_F11, KMOD_NONE, true, A::NOTHING, 0},
        {"F12", SDLK_F12, KMOD_NONE, false, A::SCREENSHOT, 0},
        {"F12 held", SDLK_F12, KMOD_NONE, true, A::NOTHING, 0},
        {"Ctrl+F12", SDLK_F12, KMOD_LCTRL, false, A::LINES, 0},
        {"right Ctrl+F12", SDLK_F12, KMOD_RCTRL, false, A::LINES, 0},
        {"Ctrl+Shift+F12", SDLK_F12, KMOD_LCTRL | KMOD_LSHIFT, false, A::RECORDING, 0},
        {"Ctrl+F12 held", SDLK_F12, KMOD_LCTRL, true, A::NOTHING, 0},
        {"Shift+F12", SDLK_F12, KMOD_LSHIFT, false, A::RECORDING, 0},
        {"right Shift+F12", SDLK_F12, KMOD_RSHIFT, false, A::RECORDING, 0},
        {"Shift+F12 held", SDLK_F12, KMOD_LSHIFT, true, A::NOTHING, 0},
        {"Shift+F12, Caps Lock on", SDLK_F12, KMOD_LSHIFT | KMOD_CAPS, false, A::RECORDING, 0},
    };
    for (const Case& c : cases) {
        SdlKeyDown k = sdl_key_down(key_event(c.sym, c.mod, c.repeat));
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
        // description says which one failed.
        EXPECT_STREQ(action_name(k.action), action_name(c.action)) << c.what;
        if (k.action == A::PUSH || k.action == A::PUSH_ALONE) {
            // The cast makes both sides int, so a failure prints numbers.
            EXPECT_EQ(int(k.code), c.code) << c.what;
        }
    }
}

// Collects the codes in the order the callback delivers them. They are widened to int so that a
// failed comparison lists numbers rather than characters.
std::vector<int> codes(const char* text) {
    std::vector<int> out;
    sdl_text_codes(text, [&](uint8_t code) { out.push_back(code); });
    return out;
}

TEST(SdlKeys, TextInputTable) {
    // In the expected lists a 0 marks input that has no code: the three bytes of the euro sign
    // give a single 0, and the stray byte FF gives one 0 before decoding resumes at the "a". That
    // literal is written in two pieces because a hex escape takes in every hex digit after it, and
    // "a" is one.
    struct Case {
        const char* what;
        const char* text;
        // The whole list is compared, so the number and order of codes count too: the twelve bytes
        // of the Nordic row must give exactly six codes, and empty text none at all, not a 0.
        std::vector<int> want;
    } cases[] = {
        {"a letter", "q", {0x71}},
        {"capital and digit", "Q1", {0x51, 0x31}},
        {"the Nordic letters", "\xC3\xA6\xC3\xB8\xC3\xA5\xC3\x86\xC3\x98\xC3\x85", {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F}},
        {"a dead key's result", "\xC3\xA9", {0x82}},  // é
        {"outside the code page", "\xE2\x82\xAC", {0}},  // the euro sign
        {"malformed UTF-8", "\xFF" "a", {0, 0x61}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(codes(c.text), c.want) << c.what;
}

}  // namespace
