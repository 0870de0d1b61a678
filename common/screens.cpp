/*
 * Draws the shared title screen around a caller's own lines, and reduces key presses to a yes or
 * no.
 */
#include "common/screens.h"

#include <cstdint>

#include "common/colours.h"
#include "screen/screen.h"

namespace common {

void DrawTitleScreen(void (*drawTitleLines)()) {
  screen::ScrollWindow(0);
  screen::PrintMsg("%c%ws", ColourScheme[3], 0, 1, 80, 23);
  // The last %c leaves scheme colour 2 set for the title lines drawn next.
  screen::PrintMsg("%c%wd%c", ColourScheme[1], 4, 0, 72, 5, ColourScheme[2]);
  drawTitleLines();
}

bool AskYesNo() {
  for (;;) {
    uint8_t c = static_cast<uint8_t>(screen::GetKey());
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c == 'Y') return true;
    if (c == 'N') return false;
    screen::Beep();
  }
}

}  // namespace common
