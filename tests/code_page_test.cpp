// Code page 865 from Unicode and the UTF-8 decoding in front of it: what
// typed text becomes in the BIOS keyboard buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/code_page.h"

namespace {

std::vector<uint32_t> decode(const std::string& text) {
    std::vector<uint32_t> out;
    const char* p = text.c_str();
    while (*p) out.push_back(pc_utf8_next(p));
    return out;
}

std::vector<int> codes(const std::string& text) {
    std::vector<int> out;
    for (uint32_t c : decode(text)) out.push_back(pc_code_page_865(c));
    return out;
}

TEST(CodePage865, CharactersOfTheCodePage) {
    struct Case {
        uint32_t code_point;
        int code;
    };
    const std::vector<Case> cases = {
        {' ', 0x20}, {'1', 0x31}, {'Q', 0x51}, {'q', 0x71}, {'~', 0x7E},
        {0x00E6, 0x91}, {0x00C6, 0x92},  // æ Æ
        {0x00F8, 0x9B}, {0x00D8, 0x9D},  // ø Ø: where code page 437 has ¢ and ¥
        {0x00E5, 0x86}, {0x00C5, 0x8F},  // å Å
        {0x00A4, 0xAF},                  // ¤: where code page 437 has »
        {0x00C7, 0x80}, {0x00FC, 0x81}, {0x00E9, 0x82}, {0x00A3, 0x9C}, {0x00BD, 0xAB},
        {0x2591, 0xB0}, {0x2580, 0xDF}, {0x00DF, 0xE1}, {0x00B5, 0xE6}, {0x25A0, 0xFE}, {0x00A0, 0xFF},
    };
    for (const Case& c : cases) EXPECT_EQ(pc_code_page_865(c.code_point), c.code) << std::hex << c.code_point;
}

TEST(CodePage865, CharactersOutsideTheCodePageGiveZero) {
    for (uint32_t c : {0x00A2u, 0x00A5u, 0x00BBu,   // ¢ ¥ »: in code page 437, not in 865
                       0x20ACu, 0x0153u, 0x00FEu,   // € œ þ
                       0x0000u, 0x0009u, 0x000Du, 0x001Bu, 0x007Fu, 0x0085u, 0x009Bu,  // controls
                       0xFFFDu, 0x1F600u, 0x110000u})
        EXPECT_EQ(pc_code_page_865(c), 0) << std::hex << c;
}

// Every code from 20h up but 7Fh comes from exactly one character.
TEST(CodePage865, EachCodeFromExactlyOneCharacter) {
    std::vector<int> hits(256, 0);
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) ++hits[pc_code_page_865(c)];
    for (int code = 0x20; code <= 0xFF; ++code) {
        if (code == 0x7F) EXPECT_EQ(hits[code], 0);
        else EXPECT_EQ(hits[code], 1) << std::hex << code;
    }
    for (int code = 1; code < 0x20; ++code) EXPECT_EQ(hits[code], 0) << code;
}

TEST(Utf8, WellFormedSequences) {
    EXPECT_EQ(decode("Qa1"), (std::vector<uint32_t>{'Q', 'a', '1'}));
    EXPECT_EQ(decode("\xC3\xA6\xC3\xB8\xC3\xA5"), (std::vector<uint32_t>{0xE6, 0xF8, 0xE5}));  // æøå
    EXPECT_EQ(decode("\xE2\x82\xAC"), (std::vector<uint32_t>{0x20AC}));                       // €
    EXPECT_EQ(decode("\xF0\x9F\x98\x80x"), (std::vector<uint32_t>{0x1F600, 'x'}));
    EXPECT_EQ(decode("\xF4\x8F\xBF\xBF"), (std::vector<uint32_t>{0x10FFFF}));
}

TEST(Utf8, MalformedBytesGiveReplacementsAndDecodingGoesOn) {
    const uint32_t R = 0xFFFD;
    EXPECT_EQ(decode("\x80" "a"), (std::vector<uint32_t>{R, 'a'}));          // a lone continuation byte
    EXPECT_EQ(decode("\xC3" "A"), (std::vector<uint32_t>{R, 'A'}));          // cut short: the next byte stays
    EXPECT_EQ(decode("\xE2\x82" "b"), (std::vector<uint32_t>{R, R, 'b'}));
    EXPECT_EQ(decode("\xC0\x80"), (std::vector<uint32_t>{R, R}));            // overlong NUL
    EXPECT_EQ(decode("\xE0\x80\xAF"), (std::vector<uint32_t>{R, R, R}));     // overlong "/"
    EXPECT_EQ(decode("\xED\xA0\x80"), (std::vector<uint32_t>{R, R, R}));     // a surrogate
    EXPECT_EQ(decode("\xF4\x90\x80\x80"), (std::vector<uint32_t>{R, R, R, R}));  // beyond U+10FFFF
    EXPECT_EQ(decode("\xFF" "z"), (std::vector<uint32_t>{R, 'z'}));
}

TEST(Utf8, TypedTextBecomesBiosCodes) {
    EXPECT_EQ(codes("Q\xC3\x86\xC3\xB8\xC3\xA5!"), (std::vector<int>{0x51, 0x92, 0x9B, 0x86, 0x21}));  // QÆøå!
    EXPECT_EQ(codes("\xE2\x82\xAC" "1"), (std::vector<int>{0, 0x31}));  // € has no code
}

}  // namespace
