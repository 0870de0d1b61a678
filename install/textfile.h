// The C library's text mode over a DOS handle, as the installer reads its
// README and tag file: CR LF reads as LF, and Ctrl-Z ends the file.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

namespace install {

struct TextReader {
  uint16_t handle;
  uint8_t buffer[512];
  uint16_t length = 0;
  uint16_t at = 0;
  bool ended = false;
  int ahead = -2;  // Peek's character: -2 none looked at yet, -1 the end

  int Byte() {
    if (ended) return -1;
    if (at == length) {
      if (dos::Read(handle, buffer, sizeof buffer, length) != dos::Success || length == 0) {
        ended = true;
        return -1;
      }
      at = 0;
    }
    return buffer[at++];
  }

  // The next character, -1 at the end.
  int Next() {
    int c = Byte();
    if (c == 0x1A) {
      ended = true;
      return -1;
    }
    if (c == '\r') {
      int after = Byte();
      if (after == '\n') return '\n';
      if (after >= 0) --at;
    }
    return c;
  }

  // One character ahead, for a reader that looks before it takes.
  int Peek() {
    if (ahead == -2) ahead = Next();
    return ahead;
  }
  void Take() {
    if (ahead != -1) ahead = -2;
  }

  // As fgets with room for max characters: up to and with a line feed;
  // false at the end of the file.
  bool Line(char* out, int max, int& count) {
    count = 0;
    while (count < max) {
      int c = Peek();
      if (c < 0) break;
      Take();
      out[count++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    return count > 0;
  }

  // After a Line of max characters: takes the line feed that ends the line
  // right there, so that a line of exactly max characters is one line.
  void EndOfFullLine() {
    if (Peek() == '\n') Take();
  }
};

}  // namespace install
