/*
 * Draws a fixed 80 by 25 screen in one pass, then steps through two key waits so that each state,
 * cursor shown and cursor hidden, holds still until a key comes.
 */
#include "screen/screen.h"
#include "tests/terminal/screen_demo.h"

namespace screen_demo {

namespace {

void DrawScreen() {
  using screen::PrintMsg;
  PrintMsg("%c%p%r %p Terminal console demo ", 0x1F, 0, 0, 80, 0, 0);
  PrintMsg("%c%ws%p Single %p%lName: ", 0x07, 1, 2, 24, 5, 3, 2, 3, 3);
  PrintMsg("%c%wd%p Double %p%lDouble line", 0x0E, 27, 2, 24, 5, 29, 2, 29, 3);
  PrintMsg("%c%w%p%lBlank frame", 0x30, 53, 2, 24, 5, 55, 3);
  // Every foreground on every background.
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      // Each sample is three characters in a four-column step: fg 15 on bg 7 gives attribute 0x7F
      // at column 61, row 15.
      PrintMsg("%c%p%g%d%g", (bg << 4) | fg, 1 + fg * 4, 8 + bg, 'A' + fg, bg, 0xB1);
    }
  }
  PrintMsg("%c%p Blinking %c Blink bright ", 0x8E, 1, 17, 0xCF);
  PrintMsg("%c%pArrows %g %g %g %g  check %g", 0x07, 1, 19, 0x18, 0x19, 0x1A, 0x1B, 0xFB);
  // The whole code page, byte 0 included.
  for (int b = 0; b < 256; ++b) {
    PrintMsg("%c%p%g", 0x0A, 8 + b % 64, 21 + b / 64, b);
  }
  PrintMsg("%p%c%[ Enter ]%c to go on", 40, 19, 0x07, 0x70, 0x0F);
  // Column 9 is just past the six characters of "Name: " that start at column 3.
  screen::SetCursorPos(9, 3);
  screen::ShowCursor();
}

}  // namespace

int Main() {
  screen::InitVideo();
  DrawScreen();
  screen::GetKey();
  screen::HideCursor();
  screen::PrintMsg("%c%pThe cursor is hidden.", 0x0F, 40, 17);
  screen::GetKey();
  screen::SetTextAttr(0x07);
  screen::ScrollWindow(0);
  screen::PrintMsg("%p%s%p%s", 0, 0, ClosingLines[0], 0, 1, ClosingLines[1]);
  screen::SetCursorPos(0, 2);
  return 0;
}

}  // namespace screen_demo
