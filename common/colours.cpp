// The colour configuration: QARV3COLORS, QARV.QCG in the QARVQCG directory,
// the colour block of qarv.exe, or the colour test.
#include "common/colours.h"

#include <cstring>

#include "common/converter.h"
#include "platform/dos/dos.h"
#include "screen/screen.h"

namespace common {

ColourState Colours;

const uint8_t BuiltInColour[12] = {0x47, 0x47, 0x47, 0x17, 0x17, 0x1E,
                                   0x1F, 0x70, 0x11, 0x70, 0x4F, 0x70};
const uint8_t BuiltInMono[12] = {0x70, 0x70, 0x70, 0x07, 0x07, 0x0F,
                                 0x0F, 0x70, 0x07, 0x70, 0x0F, 0x70};

namespace {

const platform::RunReset reset([] { Colours = {}; });

// LoadColours keeps the title routine here because the readers call FallBack without arguments.
// While it is null, the colour test draws no title lines.
void (*TitleLines)() = nullptr;

// The test has to come first: it sets ColourMode from the user's answer, and DefaultColours picks
// the scheme by that mode.
void FallBack() {
  ColourTest(TitleLines);
  DefaultColours();
}

// Low byte first: the bytes 0x00, 0x02 give 0x0200.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// DOS reports a read cut short by the end of the file as a success with a smaller count, so both
// the error and the count are tested.
bool ReadExactly(uint16_t handle, void* buffer, uint16_t count) {
  uint16_t done = 0;
  return dos::Read(handle, buffer, count, done) == dos::Success && done == count;
}

// An offset of 0 from the current place moves nothing and just reports the position, which is how
// the readers below learn where they are.
bool SeekTo(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position) {
  return dos::Seek(handle, origin, offset, position) == dos::Success;
}

// Copies src into a buffer of size bytes, cutting what does not fit.
void CopyInto(char* buffer, size_t size, const char* src) {
  size_t n = std::strlen(src);
  // One byte is kept for the closing zero, so size must be at least 1; Append makes sure of that
  // before it calls.
  if (n >= size) n = size - 1;
  std::memcpy(buffer, src, n);
  buffer[n] = 0;
}

void Append(char* buffer, size_t size, const char* tail) {
  size_t used = std::strlen(buffer);
  if (used < size) CopyInto(buffer + used, size - used, tail);
}

}  // namespace

void LoadColours(const char* programPath, void (*drawTitleLines)()) {
  TitleLines = drawTitleLines;
  // The first variable that is set decides alone: if its value or file cannot be used, the colour
  // test follows, not the next source.
  if (const char* value = dos::GetEnv("QARV3COLORS")) {
    ReadConfigColours(value, true);
    return;
  }
  if (const char* value = dos::GetEnv("QARVQCG")) {
    ReadConfigColours(value, false);
    return;
  }
  screen::HideCursor();
  if (dos::GetVersion().major < 3) {
    // DOS 2 passes no program path: look in the current directory.
    char dir[dos::CurrentDirSize] = "";
    dos::GetCurrentDir(0, dir);
    char root[4] = {static_cast<char>('A' + dos::GetDrive()), ':', '\\', 0};
    CopyInto(Colours.ProgramDir, sizeof Colours.ProgramDir, root);
    Append(Colours.ProgramDir, sizeof Colours.ProgramDir, dir);
    char* program = Colours.ProgramDir;
    // The root copied above makes the path at least three characters long, so the index is valid.
    // In a root directory dir is empty and "C:\" already ends in a backslash; "C:\TOOLS" still
    // needs one.
    if (program[std::strlen(program) - 1] != '\\') Append(program, sizeof Colours.ProgramDir, "\\");
  } else {
    CopyInto(Colours.ProgramDir, sizeof Colours.ProgramDir, programPath ? programPath : "");
    char* slash = std::strrchr(Colours.ProgramDir, '\\');
    if (slash) {
      // Cuts after the last backslash: "C:\QARV\TXT.EXE" becomes "C:\QARV\".
      slash[1] = 0;
    } else {
      Colours.ProgramDir[0] = 0;  // no directory: the current one
    }
  }
  Append(Colours.ProgramDir, sizeof Colours.ProgramDir, "qarv.exe");
  if (ReadProgramColours() != 0) FallBack();
}

void ReadConfigColours(const char* value, bool fromEnvironment) {
  if (fromEnvironment) {
    // One mode letter and twelve groups of four characters: 1 + 12 * 4 = 49. The length test also
    // keeps the loop below inside the string.
    if (std::strlen(value) != 49 || (value[0] != 'M' && value[0] != 'C')) {
      FallBack();
      return;
    }
    Colours.ColourMode = value[0] == 'C' ? 1 : 0;
    // The first character of each group is a separator and is skipped whatever it is: ",071" gives
    // 0 * 100 + 7 * 10 + 1 = 71, stored as 0x47.
    const char* p = value + 1;
    for (int i = 0; i < 12; ++i, p += 4) {
      // The digits are taken as they come, not checked.
      int v = (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
      Colours.ColourScheme[i] = static_cast<uint8_t>(v);
    }
    return;
  }

  char path[256];
  CopyInto(path, sizeof path, value);
  size_t n = std::strlen(path);
  // Testing n first keeps path[n - 1] from being read on an empty path, which becomes "\QARV.QCG",
  // in the root of the current drive.
  if (n == 0 || path[n - 1] != '\\') Append(path, sizeof path, "\\");
  Append(path, sizeof path, "QARV.QCG");
  uint16_t handle;
  if (dos::Open(path, dos::OpenRead, handle) != dos::Success) {
    FallBack();
    return;
  }
  uint8_t head[8];
  uint8_t mode = 0xFF;
  uint32_t position;
  bool usable = ReadExactly(handle, head, 8) && Word(head + 4) == 0x0200 &&
                SeekTo(handle, dos::SeekStart, 12, position) && ReadExactly(handle, &mode, 1) &&
                mode <= 1;
  if (!usable) {
    FallBack();
    dos::Close(handle);
    return;
  }
  // A short read leaves the entries it did not reach as they were.
  uint16_t done;
  if (SeekTo(handle, dos::SeekStart, 102, position)) {
    dos::Read(handle, Colours.ColourScheme, 12, done);
  }
  dos::Close(handle);
}

// Goes from the marker to a header, a block and then the tables by stored distances. A failed step
// after the open leaves result at 1 and still reaches the single Close. If only the table fails,
// ColourMode is already set, but the colour test that LoadColours then starts sets it again.
int ReadProgramColours() {
  uint16_t handle;
  if (dos::Open(Colours.ProgramDir, dos::OpenRead, handle) != dos::Success) return 1;
  static const uint8_t Marker[4] = {0xFF, 0xEE, 0xDD, 0xCC};
  int result = 1;
  uint8_t header[9];
  uint8_t block[400];
  uint32_t end, position;
  uint8_t mode = 0;
  // The word at header + 7 counts from its own first byte, and the header read has already passed
  // its two bytes, hence the - 2: a word of 100 puts the block 98 bytes past the header.
  if (FindMarker(handle, Marker, 4) && ReadExactly(handle, header, 9) &&
      SeekTo(handle, dos::SeekCurrent, static_cast<int32_t>(Word(header + 7)) - 2, position) &&
      ReadExactly(handle, block, 400) && SeekTo(handle, dos::SeekCurrent, 0, end)) {
    // Each word gives a distance back from its own place in the block.
    int32_t modeAt = static_cast<int32_t>(end) - (Word(block + 393) + 7);
    // end is the position just past the 400 bytes, so the word at 395 lies 5 bytes before it. With
    // end at 5000 and a word of 300, the table starts at 5000 - 305 = 4695.
    int32_t colourAt = static_cast<int32_t>(end) - (Word(block + 395) + 5);
    int32_t monoAt = static_cast<int32_t>(end) - (Word(block + 397) + 3);
    // A distance reaching back past the start of the file gives a negative place, which is refused
    // before the seek.
    if (modeAt >= 0 && SeekTo(handle, dos::SeekStart, modeAt, position) &&
        ReadExactly(handle, &mode, 1) && mode <= 1) {
      Colours.ColourMode = mode;
      int32_t tableAt = mode == 1 ? colourAt : monoAt;
      uint8_t table[12];
      if (tableAt >= 0 && SeekTo(handle, dos::SeekStart, tableAt, position) &&
          ReadExactly(handle, table, 12)) {
        std::memcpy(Colours.ColourScheme, table, 12);
        result = 0;
      }
    }
  }
  dos::Close(handle);
  return result;
}

bool FindMarker(uint16_t handle, const uint8_t* marker, int n) {
  int budget = 2000;
  uint8_t rest[16];
  // rest takes the marker without its first byte, so its 16 bytes allow a marker of 17 at most.
  if (n < 1 || n > 17) return false;
  while (budget > 0) {
    uint8_t b;
    do {
      if (!ReadExactly(handle, &b, 1)) return false;
      --budget;
    } while (b != marker[0]);
    uint32_t after;
    if (!SeekTo(handle, dos::SeekCurrent, 0, after)) return false;
    if (n > 1 && !ReadExactly(handle, rest, static_cast<uint16_t>(n - 1))) return false;
    if (budget - (n - 1) > 0) budget -= n - 1;
    if (std::memcmp(rest, marker + 1, n - 1) == 0) return true;
    if (budget != 0) {
      uint32_t back;
      // Goes back to just after the candidate's first byte, so that a marker beginning inside the
      // bytes just compared is still found: in FF FF EE DD CC the first FF fails and the second
      // matches.
      if (!SeekTo(handle, dos::SeekStart, static_cast<int32_t>(after), back)) return false;
    }
  }
  return false;
}

void ColourTest(void (*drawTitleLines)()) {
  using screen::PrintMsg;
  screen::ScrollWindow(0);
  PrintMsg("%c%ws", 7, 0, 1, 80, 23);
  PrintMsg("%c%wd%c", 0x70, 4, 0, 72, 5, 0x70);
  if (drawTitleLines) drawTitleLines();
  PrintMsg("%c%wd", 7, 13, 8, 54, 8);
  // In 0x44, 0x11 and 0x22 the foreground equals the background, which makes solid bars; attribute
  // 7 between them restores the plain gaps.
  for (int row = 10; row <= 11; ++row) {
    PrintMsg("%p%c     %c      %c     %c      %c     %c  ", 27, row, 0x44, 7, 0x11, 7, 0x22, 7);
  }
  PrintMsg("%c%p       Red       Blue       Green", 15, 21, 12);
  PrintMsg("%pDo you see solid blocks of colors above? (y/n)%c_", 17, 14, 0x87);
  screen::HideCursor();
  screen::Beep();
  Colours.ColourMode = AskYesNo() ? 1 : 0;
}

void DefaultColours() {
  // A mode other than 1 takes the monochrome column.
  std::memcpy(Colours.ColourScheme, Colours.ColourMode == 1 ? BuiltInColour : BuiltInMono, 12);
}

}  // namespace common
