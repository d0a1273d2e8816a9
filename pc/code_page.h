// The PC's character set: code page 865 (Nordic), the code page of the
// keyboard driver and of the program's texts on the DOS target. A host
// that gets typed text as Unicode (UTF-8) turns it into the character
// codes the BIOS keyboard buffer holds with these.
#pragma once

#include <cstdint>

// The code page 865 code of a Unicode character: 20h..7Eh for ASCII,
// 80h..FFh for the characters of the upper half, 0 for a character the
// code page does not have (and for the control characters).
uint8_t pc_code_page_865(uint32_t code_point);

// Decodes the UTF-8 sequence at p and moves p past it. A malformed
// sequence gives U+FFFD and moves p past its first byte only, so that
// decoding goes on at the next byte.
uint32_t pc_utf8_next(const char*& p);
