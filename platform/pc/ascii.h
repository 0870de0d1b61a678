// ASCII case as DOS folds it: only the letters a-z and A-Z change; bytes
// from 0x80, code page 437's own letters among them, stay as they are.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint8_t AsciiUpper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}
constexpr uint8_t AsciiLower(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
  return static_cast<char>(AsciiUpper(static_cast<uint8_t>(c)));
}
constexpr char AsciiLower(char c) {
  return static_cast<char>(AsciiLower(static_cast<uint8_t>(c)));
}

}  // namespace platform
