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
// The grey keys with Ctrl and with Alt, as the enhanced keyboard has them;
// with Shift they give their own codes.
inline constexpr KeyCode CtrlLeft = 0x7300;
inline constexpr KeyCode CtrlRight = 0x7400;
inline constexpr KeyCode CtrlEnd = 0x7500;
inline constexpr KeyCode CtrlPgDn = 0x7600;
inline constexpr KeyCode CtrlHome = 0x7700;
inline constexpr KeyCode CtrlPgUp = 0x8400;
inline constexpr KeyCode CtrlUp = 0x8D00;
inline constexpr KeyCode CtrlDown = 0x9100;
inline constexpr KeyCode CtrlIns = 0x9200;
inline constexpr KeyCode CtrlDel = 0x9300;
inline constexpr KeyCode AltHome = 0x9700;
inline constexpr KeyCode AltUp = 0x9800;
inline constexpr KeyCode AltPgUp = 0x9900;
inline constexpr KeyCode AltLeft = 0x9B00;
inline constexpr KeyCode AltRight = 0x9D00;
inline constexpr KeyCode AltEnd = 0x9F00;
inline constexpr KeyCode AltDown = 0xA000;
inline constexpr KeyCode AltPgDn = 0xA100;
inline constexpr KeyCode AltIns = 0xA200;
inline constexpr KeyCode AltDel = 0xA300;
// The function keys with Shift, Ctrl and Alt.
inline constexpr KeyCode ShiftF1 = 0x5400;
inline constexpr KeyCode ShiftF2 = 0x5500;
inline constexpr KeyCode ShiftF3 = 0x5600;
inline constexpr KeyCode ShiftF4 = 0x5700;
inline constexpr KeyCode ShiftF5 = 0x5800;
inline constexpr KeyCode ShiftF6 = 0x5900;
inline constexpr KeyCode ShiftF7 = 0x5A00;
inline constexpr KeyCode ShiftF8 = 0x5B00;
inline constexpr KeyCode ShiftF9 = 0x5C00;
inline constexpr KeyCode ShiftF10 = 0x5D00;
inline constexpr KeyCode ShiftF11 = 0x8700;
inline constexpr KeyCode CtrlF1 = 0x5E00;
inline constexpr KeyCode CtrlF2 = 0x5F00;
inline constexpr KeyCode CtrlF3 = 0x6000;
inline constexpr KeyCode CtrlF4 = 0x6100;
inline constexpr KeyCode CtrlF5 = 0x6200;
inline constexpr KeyCode CtrlF6 = 0x6300;
inline constexpr KeyCode CtrlF7 = 0x6400;
inline constexpr KeyCode CtrlF8 = 0x6500;
inline constexpr KeyCode CtrlF9 = 0x6600;
inline constexpr KeyCode CtrlF10 = 0x6700;
inline constexpr KeyCode CtrlF11 = 0x8900;
inline constexpr KeyCode CtrlF12 = 0x8A00;
inline constexpr KeyCode AltF1 = 0x6800;
inline constexpr KeyCode AltF2 = 0x6900;
inline constexpr KeyCode AltF3 = 0x6A00;
inline constexpr KeyCode AltF4 = 0x6B00;
inline constexpr KeyCode AltF5 = 0x6C00;
inline constexpr KeyCode AltF6 = 0x6D00;
inline constexpr KeyCode AltF7 = 0x6E00;
inline constexpr KeyCode AltF8 = 0x6F00;
inline constexpr KeyCode AltF9 = 0x7000;
inline constexpr KeyCode AltF10 = 0x7100;
inline constexpr KeyCode AltF11 = 0x8B00;
inline constexpr KeyCode AltF12 = 0x8C00;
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

// Shift, Ctrl and Alt, held with another key.
inline constexpr int ShiftHeld = 1;
inline constexpr int AltHeld = 2;
inline constexpr int CtrlHeld = 4;

// The KeyCode of a grey key (the cursor keys, Home, End, PgUp, PgDn, Ins,
// Del) or F1-F12 pressed with the keys held (ShiftHeld, AltHeld, CtrlHeld
// together): where several are held, Alt counts before Ctrl and Ctrl before
// Shift, as the BIOS has it; where the PC has no code for the combination,
// the key's own. Other keys come back as they are.
KeyCode WithHeld(KeyCode key, int held);

}  // namespace key
