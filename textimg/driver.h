// QARVTXT, the text-to-image converter: the converters' frame
// (common/converter.h) with this program's title, memory check and help, and
// the dialogue for one text file.
#pragma once

#include "platform/pc/machine.h"

namespace textimg {

// On the title and exit screens and in the fatal stop's bar.
inline constexpr char Version[] = "QARVTXT - Version 2.00";

inline constexpr int OutputPathSize = 144;

struct DriverState {
  // The output file's full name while it is asked for: the current
  // directory (up to 127 characters), a backslash, 8 characters and ".img".
  char OutputPath[OutputPathSize] = {};
  // The text window is opened once per run, the first time a file is shown.
  uint8_t TextWindowOpen = 0;
};
extern DriverState Driver;

// The program: returns its exit code, always 0.
int QarvTxtMain();

void ResetFileState();
// The dialogue for the loaded text: the font, the selection, the blocks it
// converts. The text is freed when it ends.
void ProcessTextFile();
// 0 with LetterStyle set, or Esc.
platform::KeyCode ChooseFont();
// 0 with the image file open, 1 after a reported failure, or Esc.
platform::KeyCode AskOutputName();
// The selection's Enter on the ending line: names and writes the image.
// Esc when the selection is to end, else 0.
platform::KeyCode FinishBlock();

}  // namespace textimg
