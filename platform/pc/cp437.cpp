#include "platform/pc/cp437.h"

#include <array>

namespace platform {

namespace {

constexpr char32_t Low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by the byte less 0x80; the notes at the side give the first byte of each pair of rows.
constexpr char32_t High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ASCII stand-ins, by likeness of shape or letter.
constexpr char LowAscii[] = " oo+++++#o#mfdd*><|!PS_|^v><L-^v";
// The backslash in the first piece parts two question marks before an exclamation mark, which
// older C++ standards would read as a trigraph, leaving the table two characters short.
constexpr char HighAscii[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?\?!<>"  // 80-AF
    "###|++++++|+++++++++-++++++++-+++++++++++++#####"  // B0-DF
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";                 // E0-FF
static_assert(sizeof(LowAscii) == 33 && sizeof(HighAscii) == 129);

}  // namespace

char Cp437ToAscii(uint8_t byte) {
  if (byte < 0x20) return LowAscii[byte];
  if (byte == 0x7F) return '^';
  if (byte < 0x80) return static_cast<char>(byte);
  return HighAscii[byte - 0x80];
}

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 0x20) return Low[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return High[byte - 0x80];
}

int UnicodeToCp437(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
  // Byte 0 is left out because its blank is U+0020, already answered above as 0x20.
  for (int b = 1; b < 256; ++b) {
    // 0x7F is still searched, so U+2302 gives 0x7F, while U+007F and control characters such as
    // U+000A give -1.
    if (b >= 0x20 && b < 0x7F) continue;
    if (Cp437ToUnicode(static_cast<uint8_t>(b)) == ch) return b;
  }
  return -1;
}

// The caller must make sure that i is below size, as the lead byte is read before any check.
Utf8Result DecodeUtf8(const uint8_t* text, size_t size, size_t& i, char32_t& ch) {
  const uint8_t lead = text[i];
  if (lead < 0x80) {
    ch = lead;
    ++i;
    return Utf8Char;
  }
  // The bytes that follow the lead, and the least value of that length.
  const int more = lead >= 0xC2 && lead <= 0xDF ? 1 : (lead & 0xF0) == 0xE0 ? 2
                   : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
  // Stray continuation bytes, and leads that could only begin an overlong form or a value too
  // large, end here.
  if (more == 0) return Utf8Malformed;
  static constexpr char32_t Least[4] = {0, 0x80, 0x800, 0x10000};
  // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for one, two or three bytes to
  // follow.
  char32_t value = lead & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    if (i + k >= size) return Utf8Short;
    const uint8_t next = text[i + k];
    if ((next & 0xC0) != 0x80) return Utf8Malformed;
    value = value << 6 | (next & 0x3F);
    // Overlong forms, surrogates and values past U+10FFFF show at the second
    // byte already, so a short sequence is one that more bytes could mend.
    if (k == 1) {
      const int rest = 6 * (more - 1);
      const char32_t high = value << rest;
      // Filling the bits still to come with ones gives the largest value the sequence can reach.
      // For E0 9F that is 0x7FF, below 0x800, so no third byte could help; E0 A0 starts at 0x800
      // and passes.
      if ((high | ((char32_t{1} << rest) - 1)) < Least[more]) return Utf8Malformed;
      // ED A0 gives 0xD800 here and is refused before its third byte is looked at.
      if (more == 2 && high >= 0xD800 && high <= 0xDFFF) return Utf8Malformed;
      if (more == 3 && high > 0x10FFFF) return Utf8Malformed;
    }
  }
  ch = value;
  // ch and i change only on success, so after Utf8Short the caller can try again from the same
  // lead with more bytes.
  i += static_cast<size_t>(more) + 1;
  return Utf8Char;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // U+2592, for example, becomes E2 96 92: its top 4 bits, then 6, then 6.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace platform
