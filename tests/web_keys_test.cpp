// The web host's keys: what a browser keydown event puts into the BIOS
// keyboard buffer, and what the page leaves to the browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/web/web_keys.h"

namespace {

constexpr unsigned CTRL = WEB_KEY_CTRL, ALT = WEB_KEY_ALT, META = WEB_KEY_META;
constexpr unsigned ALT_GRAPH = WEB_KEY_ALT_GRAPH, COMPOSING = WEB_KEY_COMPOSING;

struct Case {
    const char* key;       // KeyboardEvent.key, UTF-8
    unsigned modifiers;
    WebKeyDown::Action action;
    int code;
};

TEST(WebKeys, KeyDownEvents) {
    const std::vector<Case> cases = {
        // Characters the layout typed, through code page 865.
        {"q", 0, WebKeyDown::TAKE, 'q'},
        {"Q", 0, WebKeyDown::TAKE, 'Q'},
        {"1", 0, WebKeyDown::TAKE, '1'},
        {" ", 0, WebKeyDown::TAKE, ' '},
        {"\\", 0, WebKeyDown::TAKE, '\\'},
        {"\xc3\xa6", 0, WebKeyDown::TAKE, 0x91},          // æ
        {"\xc3\xb8", 0, WebKeyDown::TAKE, 0x9B},          // ø: where code page 437 has ¢
        {"\xc3\x85", 0, WebKeyDown::TAKE, 0x8F},          // Å
        {"\xe2\x82\xac", 0, WebKeyDown::TAKE, 0},         // €: not in the code page
        {"\xf0\x9f\x98\x80", 0, WebKeyDown::TAKE, 0},     // an emoji
        // AltGr types characters; on some systems it also sets Ctrl and Alt.
        {"@", ALT_GRAPH, WebKeyDown::TAKE, '@'},
        {"@", ALT_GRAPH | CTRL | ALT, WebKeyDown::TAKE, '@'},
        {"\xc2\xa3", ALT_GRAPH | CTRL | ALT, WebKeyDown::TAKE, 0x9C},  // £
        // Keys with codes of their own.
        {"Escape", 0, WebKeyDown::TAKE, 0x1B},
        {"Enter", 0, WebKeyDown::TAKE, 0x0D},
        {"Backspace", 0, WebKeyDown::TAKE, 0x08},
        {"Tab", 0, WebKeyDown::TAKE, 0x09},
        {"Escape", CTRL, WebKeyDown::TAKE, 0x1B},
        // Ctrl with a letter: 01h..1Ah, whatever the case; Ctrl or Alt with anything else: 0.
        {"a", CTRL, WebKeyDown::TAKE, 0x01},
        {"C", CTRL, WebKeyDown::TAKE, 0x03},
        {"z", CTRL, WebKeyDown::TAKE, 0x1A},
        {"1", CTRL, WebKeyDown::TAKE, 0},
        {"q", ALT, WebKeyDown::TAKE, 0},
        {"q", CTRL | ALT, WebKeyDown::TAKE, 0},
        // Keys without a character: 0; those that would move the page are the program's alone.
        {"ArrowUp", 0, WebKeyDown::TAKE, 0},
        {"PageDown", 0, WebKeyDown::TAKE, 0},
        {"Home", 0, WebKeyDown::TAKE, 0},
        {"Delete", 0, WebKeyDown::TAKE, 0},
        {"ArrowLeft", ALT, WebKeyDown::TAKE, 0},
        // Function and media keys reach the program as 0 and still do what the browser does.
        {"F1", 0, WebKeyDown::SHARE, 0},
        {"F5", 0, WebKeyDown::SHARE, 0},
        {"F5", CTRL, WebKeyDown::SHARE, 0},
        {"F12", 0, WebKeyDown::SHARE, 0},
        {"AudioVolumeUp", 0, WebKeyDown::SHARE, 0},
        // Alt+Enter is the page's full screen.
        {"Enter", ALT, WebKeyDown::FULL_SCREEN, 0},
        {"Enter", ALT_GRAPH | ALT, WebKeyDown::TAKE, 0x0D},
        // Nothing for the buffer: modifiers alone, dead keys, input methods, Meta shortcuts.
        {"Shift", 0, WebKeyDown::IGNORE, 0},
        {"Control", CTRL, WebKeyDown::IGNORE, 0},
        {"Alt", ALT, WebKeyDown::IGNORE, 0},
        {"AltGraph", ALT_GRAPH, WebKeyDown::IGNORE, 0},
        {"Meta", META, WebKeyDown::IGNORE, 0},
        {"CapsLock", 0, WebKeyDown::IGNORE, 0},
        {"NumLock", 0, WebKeyDown::IGNORE, 0},
        {"Dead", 0, WebKeyDown::IGNORE, 0},
        {"Process", 0, WebKeyDown::IGNORE, 0},
        {"Unidentified", 0, WebKeyDown::IGNORE, 0},
        {"", 0, WebKeyDown::IGNORE, 0},
        {"a", COMPOSING, WebKeyDown::IGNORE, 0},
        {"c", META, WebKeyDown::IGNORE, 0},
        {"Escape", META, WebKeyDown::IGNORE, 0},
    };
    for (const Case& c : cases) {
        WebKeyDown k = web_key_down(c.key, c.modifiers);
        EXPECT_EQ(k.action, c.action) << '"' << c.key << "\" modifiers " << c.modifiers;
        EXPECT_EQ(k.code, c.code) << '"' << c.key << "\" modifiers " << c.modifiers;
    }
}

TEST(WebKeys, NoKeyValue) {
    EXPECT_EQ(web_key_down(nullptr, 0).action, WebKeyDown::IGNORE);
}

// A key value the browser should not send (bytes that are not UTF-8) is
// one character per byte at most; nothing reads past its end.
TEST(WebKeys, MalformedKeyValue) {
    EXPECT_EQ(web_key_down("\xff", 0).action, WebKeyDown::TAKE);
    EXPECT_EQ(web_key_down("\xff", 0).code, 0);
    EXPECT_EQ(web_key_down("\xc3", 0).code, 0);  // a lead byte without its continuation
}

}  // namespace
