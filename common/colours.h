// The colour configuration the two converters share with the main program:
// twelve attributes from QARV3COLORS, QARV.QCG or qarv.exe, or the built-in
// colour or monochrome scheme after asking the user.
#pragma once

#include <cstdint>

namespace common {

struct ColourState {
  // Entries 0-11, passed to %c and %[.
  uint8_t ColourScheme[12] = {};
  // 1 colour, 0 monochrome; 0 at program start.
  uint16_t ColourMode = 0;
  // Where qarv.exe is looked for, then its full path.
  char ProgramDir[128] = {};
};
extern ColourState Colours;

// The colour and monochrome columns of the built-in scheme.
extern const uint8_t BuiltInColour[12];
extern const uint8_t BuiltInMono[12];

// Fills ColourScheme from the first source that exists. programPath is the
// program's own path as DOS passes it. drawTitleLines writes the program's
// title lines into the colour test's title box.
void LoadColours(const char* programPath, void (*drawTitleLines)());

// value: the QARV3COLORS string when fromEnvironment, else the directory of
// QARV.QCG (QARVQCG).
void ReadConfigColours(const char* value, bool fromEnvironment);
// The colour block of qarv.exe named by ProgramDir: 0 read, 1 failure.
int ReadProgramColours();
// Searches an open file from its position for marker (n bytes) within its
// first 2000 bytes; when found the file is positioned right after it.
bool FindMarker(uint16_t handle, const uint8_t* marker, int n);
void ColourTest(void (*drawTitleLines)());
void DefaultColours();

}  // namespace common
