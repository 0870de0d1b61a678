// A small program of the test suite that draws, through the screen library,
// everything the terminal console must show: frames, all colours, blinking
// text, the PC's own glyphs and the cursor shown and hidden.
#pragma once

namespace screen_demo {

// The program: draws the screen with the cursor shown, waits for a key,
// hides the cursor, waits for a key, then leaves two closing lines.
int Main();

// The closing lines Main leaves on the screen.
inline constexpr const char* ClosingLines[] = {"Screen demo ended.", "--- Goodbye. ---"};

}  // namespace screen_demo
