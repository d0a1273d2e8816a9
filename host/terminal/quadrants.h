// The sixteen block characters that split a character cell into 2 x 2
// quarters, each quarter in the foreground or the background colour: the
// symbols the terminal host draws the page with. Every terminal font and
// every terminal that draws block elements itself has them.
//
// A pattern is four bits, one per quarter: 1 upper left, 2 upper right,
// 4 lower left, 8 lower right; a set bit is foreground. Pattern p with
// colours (f, b) looks exactly like pattern 15 - p with (b, f).
#pragma once

#include <cstdint>

constexpr uint8_t QUARTER_UPPER_LEFT = 1;
constexpr uint8_t QUARTER_UPPER_RIGHT = 2;
constexpr uint8_t QUARTER_LOWER_LEFT = 4;
constexpr uint8_t QUARTER_LOWER_RIGHT = 8;
constexpr uint8_t QUARTERS_ALL = 15;

// The character of each pattern.
constexpr uint32_t QUADRANT_CHARACTERS[16] = {
    0x0020,  //  0 space
    0x2598,  //  1 quadrant upper left
    0x259D,  //  2 quadrant upper right
    0x2580,  //  3 upper half block
    0x2596,  //  4 quadrant lower left
    0x258C,  //  5 left half block
    0x259E,  //  6 quadrant upper right and lower left
    0x259B,  //  7 quadrant upper left, upper right and lower left
    0x2597,  //  8 quadrant lower right
    0x259A,  //  9 quadrant upper left and lower right
    0x2590,  // 10 right half block
    0x259C,  // 11 quadrant upper left, upper right and lower right
    0x2584,  // 12 lower half block
    0x2599,  // 13 quadrant upper left, lower left and lower right
    0x259F,  // 14 quadrant upper right, lower left and lower right
    0x2588,  // 15 full block
};

// The pattern of a character; -1 for a character that is not one of them.
constexpr int quadrant_pattern(uint32_t character) {
    for (int p = 0; p < 16; ++p)
        if (QUADRANT_CHARACTERS[p] == character) return p;
    return -1;
}
