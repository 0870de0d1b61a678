/*
 * Turns characters and held modifiers into BIOS key words by searching two constant tables.
 * ForChar finds the character's place in a row of consecutive scan codes and joins the two bytes;
 * AltScan keeps the high byte of that result. WithHeld works on finished key words, swapping one
 * for another column of its row.
 */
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

// A key with Shift, Ctrl and Alt.
struct HeldRow {
  KeyCode plain, shift, ctrl, alt;
};
constexpr HeldRow HeldRows[] = {
    {Home, Home, CtrlHome, AltHome},     {Up, Up, CtrlUp, AltUp},
    {PgUp, PgUp, CtrlPgUp, AltPgUp},     {Left, Left, CtrlLeft, AltLeft},
    {Right, Right, CtrlRight, AltRight}, {End, End, CtrlEnd, AltEnd},
    {Down, Down, CtrlDown, AltDown},     {PgDn, PgDn, CtrlPgDn, AltPgDn},
    {Ins, Ins, CtrlIns, AltIns},         {Del, Del, CtrlDel, AltDel},
    {F1, ShiftF1, CtrlF1, AltF1},        {F2, ShiftF2, CtrlF2, AltF2},
    {F3, ShiftF3, CtrlF3, AltF3},        {F4, ShiftF4, CtrlF4, AltF4},
    {F5, ShiftF5, CtrlF5, AltF5},        {F6, ShiftF6, CtrlF6, AltF6},
    {F7, ShiftF7, CtrlF7, AltF7},        {F8, ShiftF8, CtrlF8, AltF8},
    {F9, ShiftF9, CtrlF9, AltF9},        {F10, ShiftF10, CtrlF10, AltF10},
    {F11, ShiftF11, CtrlF11, AltF11},    {F12, ShiftF12, CtrlF12, AltF12},
};

}  // namespace

KeyCode WithHeld(KeyCode key, int held) {
  for (const HeldRow& row : HeldRows) {
    if (row.plain != key) continue;
    // F1 with Shift and Ctrl (1 | 4 = 5) fails the Alt test, passes the Ctrl test and gives
    // CtrlF1.
    return held & AltHeld ? row.alt : held & CtrlHeld ? row.ctrl : held & ShiftHeld ? row.shift
                                                                                    : key;
  }
  return key;
}

KeyCode ForChar(uint8_t c) {
  switch (c) {
    // Byte 0 has to leave here, since strchr below would match the end of the first row.
    case 0: return 0;
    case 0x1B: return Esc;
    case 0x0D: return Enter;
    case 0x08: return Backspace;
    case 0x09: return Tab;
    case ' ': return Space;
    default: break;
  }
  if (c >= 0x80) return c;
  // Ctrl-letters borrow the letter's scan code: 1 looks up 'a' (0x1E61) and gives 0x1E01. The
  // switch has already taken 8, 9 and 13.
  if (c >= 1 && c <= 26) return static_cast<KeyCode>((ForChar('a' + c - 1) & 0xFF00) | c);
  for (const KeyRow& row : Rows) {
    if (const char* p = std::strchr(row.chars, c)) {
      // 'e' is at index 2 of the row from 0x10: scan code 0x12, word 0x1265.
      return static_cast<KeyCode>(((row.scan + (p - row.chars)) << 8) | c);
    }
  }
  return c;  // control characters without a key of their own
}

uint8_t AltScan(uint8_t letter) {
  const uint8_t lower = platform::AsciiLower(letter);
  // ForChar knows digits and signs too, so they are turned away first.
  if (lower < 'a' || lower > 'z') return 0;
  return static_cast<uint8_t>(ForChar(lower) >> 8);
}

}  // namespace key
