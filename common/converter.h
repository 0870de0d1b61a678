// The frame the two converters share: start-up, the browser's main loop with
// the keys both know (Enter on a directory, Alt-H, F6, F9, F10), the wait that
// closes a help window and the exit screen. A program hands in a record of
// its texts and hooks; the browser's own differences are its BrowserParams.
#pragma once

#include <cstdint>

#include "common/dirlist.h"
#include "platform/pc/machine.h"

namespace common {

using platform::KeyCode;

struct ConverterParams {
  const char* version;  // on the exit screen, column 28
  // The program's title routine: DrawTitleLines with its version and
  // purpose. The title screen and the colour test call it.
  void (*drawTitleLines)();
  const BrowserParams* browser;
  int errorMessageCount;
  // Run after the colours are loaded and before the critical-error handler
  // is installed, or nullptr.
  void (*afterColours)();
  // The title screen of start-up leaves the cursor shown.
  bool cursorAfterTitle;
  // After every new reading of the list, start-up's included, before the
  // list cursor goes to the first entry, or nullptr.
  void (*listRead)();
  // Enter on a file entry.
  void (*enterFile)(DirEntry& entry);
  // The help window's box and text; the frame adds the line that closes it.
  void (*drawHelp)();
  // The program's own keys, tried first: true when the key was taken.
  // entry is the entry under the selector, nullptr in an empty list.
  bool (*ownKey)(KeyCode key, DirEntry* entry);
};

// A program's title lines (version at column 28, purpose at column 10, the
// copyright line) at rows 1-3, in whatever attribute is current.
void DrawTitleLines(const char* version, const char* purpose);
// The screen cleared, the outer frame, the title box and the program's
// title lines (its title routine).
void DrawTitleScreen(void (*drawTitleLines)());

// Waits for Y or N in either case, beeping at every other key; true for Y.
bool AskYesNo();

// The whole program on params: start-up, the main loop until F10, the exit
// screen. Returns the exit code, always 0.
int RunConverter(const ConverterParams& params);

}  // namespace common
