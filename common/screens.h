// Screen pieces the two converters share.
#pragma once

namespace common {

// The title screen: the screen cleared, the outer frame, the title box and
// the program's own title lines in it.
void DrawTitleScreen(void (*drawTitleLines)());

// Waits for Y or N in either case, beeping at every other key; true for Y.
bool AskYesNo();

}  // namespace common
