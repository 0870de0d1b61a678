#include "platform/pc/keys.h"

#include <cstring>

#include "platform/pc/ascii.h"

namespace key {

namespace {

// Scan codes of the main keys of a US keyboard, unshifted and shifted.
struct KeyRow {
  uint8_t scan;
  const char* chars;  // the characters of consecutive scan codes
};
constexpr KeyRow Rows[] = {
    {0x02, "1234567890-="}, {0x02, "!@#$%^&*()_+"}, {0x10, "qwertyuiop[]"},
    {0x10, "QWERTYUIOP{}"}, {0x1E, "asdfghjkl;'`"}, {0x1E, "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./"}, {0x2B, "|ZXCVBNM<>?"},
};

}  // namespace

KeyCode ForChar(uint8_t c) {
  switch (c) {
    case 0: return 0;
    case 0x1B: return Esc;
    case 0x0D: return Enter;
    case 0x08: return Backspace;
    case 0x09: return Tab;
    case ' ': return Space;
    default: break;
  }
  if (c >= 0x80) return c;
  if (c >= 1 && c <= 26) return static_cast<KeyCode>((ForChar('a' + c - 1) & 0xFF00) | c);
  for (const KeyRow& row : Rows) {
    if (const char* p = std::strchr(row.chars, c)) {
      return static_cast<KeyCode>(((row.scan + (p - row.chars)) << 8) | c);
    }
  }
  return c;  // control characters without a key of their own
}

uint8_t AltScan(uint8_t letter) {
  const uint8_t lower = platform::AsciiLower(letter);
  if (lower < 'a' || lower > 'z') return 0;
  return static_cast<uint8_t>(ForChar(lower) >> 8);
}

}  // namespace key
