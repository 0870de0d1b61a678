// Code page 437, the PC's character set, as Unicode: what a person sees for
// each byte of video memory.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The glyph of a byte, the control range included (0x18-0x1B are arrows,
// 0x01 a face); byte 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);
// The byte of a Unicode character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t ch);
// The ASCII character that stands for a byte where the terminal shows no
// more than ASCII.
char Cp437ToAscii(uint8_t byte);
// The UTF-8 character at text[i] (of size bytes): Utf8Char, with ch and i
// past it; Utf8Short when the bytes end inside a sequence that may be whole
// with more; Utf8Malformed for anything else (overlong forms, surrogates,
// values past U+10FFFF), i unchanged.
enum Utf8Result { Utf8Char, Utf8Short, Utf8Malformed };
Utf8Result DecodeUtf8(const uint8_t* text, size_t size, size_t& i, char32_t& ch);
// UTF-8 of one character.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace platform
