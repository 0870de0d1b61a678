// KeyCode words of a PC keyboard: scan code in the high byte, character in
// the low byte (0 for extended keys).
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace key {

using platform::KeyCode;

inline constexpr KeyCode Esc = 0x011B;
inline constexpr KeyCode Enter = 0x1C0D;
inline constexpr KeyCode Backspace = 0x0E08;
inline constexpr KeyCode Tab = 0x0F09;
inline constexpr KeyCode ShiftTab = 0x0F00;
inline constexpr KeyCode Space = 0x3920;
inline constexpr KeyCode F1 = 0x3B00;
inline constexpr KeyCode F2 = 0x3C00;
inline constexpr KeyCode F3 = 0x3D00;
inline constexpr KeyCode F4 = 0x3E00;
inline constexpr KeyCode F5 = 0x3F00;
inline constexpr KeyCode F6 = 0x4000;
inline constexpr KeyCode F7 = 0x4100;
inline constexpr KeyCode F8 = 0x4200;
inline constexpr KeyCode F9 = 0x4300;
inline constexpr KeyCode F10 = 0x4400;
inline constexpr KeyCode F11 = 0x8500;
inline constexpr KeyCode F12 = 0x8600;       // taken by the machine: next disk in A:
inline constexpr KeyCode ShiftF12 = 0x8800;  // taken by the machine: next disk in B:
inline constexpr KeyCode Home = 0x4700;
inline constexpr KeyCode Up = 0x4800;
inline constexpr KeyCode PgUp = 0x4900;
inline constexpr KeyCode Left = 0x4B00;
inline constexpr KeyCode Right = 0x4D00;
inline constexpr KeyCode End = 0x4F00;
inline constexpr KeyCode Down = 0x5000;
inline constexpr KeyCode PgDn = 0x5100;
inline constexpr KeyCode Ins = 0x5200;
inline constexpr KeyCode Del = 0x5300;
inline constexpr KeyCode CtrlLeft = 0x7300;
inline constexpr KeyCode CtrlRight = 0x7400;
inline constexpr KeyCode CtrlEnd = 0x7500;
inline constexpr KeyCode CtrlPgDn = 0x7600;
inline constexpr KeyCode CtrlHome = 0x7700;
inline constexpr KeyCode CtrlPgUp = 0x8400;
inline constexpr KeyCode Minus = 0x0C2D;
inline constexpr KeyCode Plus = 0x0D2B;
inline constexpr KeyCode GreyMinus = 0x4A2D;  // keypad -
inline constexpr KeyCode GreyPlus = 0x4E2B;   // keypad +
inline constexpr KeyCode AltH = 0x2300;
inline constexpr KeyCode CtrlC = 0x2E03;
inline constexpr KeyCode CtrlT = 0x1414;

// The KeyCode of the key that types character on a US keyboard ('a' 0x1E61,
// 'A' 0x1E41, Ctrl-A 0x1E01, Enter 0x1C0D); a byte from 0x80 up comes with
// scan code 0, as typed on the numeric keypad with Alt. 0 for byte 0.
KeyCode ForChar(uint8_t character);

// The scan code of an Alt-letter key (Alt-H 0x23), 0 for other characters.
uint8_t AltScan(uint8_t letter);

}  // namespace key
