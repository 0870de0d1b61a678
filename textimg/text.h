// The loaded text: the input file's name, the text buffer in DOS memory, its
// lines and their widths in columns, and the fatal stop.
#pragma once

#include <cstdint>

#include "common/dirlist.h"

namespace textimg {

// A line start that does not exist (no next line, no previous line).
inline constexpr uint16_t NoLine = 0xFFFF;
// The most bytes a text holds: 4,095 paragraphs.
inline constexpr uint16_t TextLimit = 65520;

// The text, as read but for its last byte, which is always LF. segment is 0
// and count 0 while no text is loaded; segment 0 with a count is a text
// LoadTextBytes holds in host memory.
struct TextBufferRecord {
  uint16_t segment;
  uint16_t count;
};

struct TextState {
  // The chosen file's 8.3 name, zero-terminated; 13 blanks before the first
  // file is chosen.
  char InputFileName[14] = "             ";
  // Tab stops lie at the multiples of TabWidth (2 to 9), counting from 0.
  uint16_t TabWidth = 8;
  TextBufferRecord TextBuffer = {};
};
extern TextState Text;

// The text's bytes from offset 0, or nullptr while none is loaded.
const uint8_t* TextBytes();

// The column a tab at col moves to.
uint16_t NextTabStop(uint16_t col);

// The tab width a text starts with: 4 for a C source (extension, without
// its full stop, "c" in either case), else 8.
uint16_t DefaultTabWidth(const char* extension);

// From the name of a file's directory list entry (base name blank-padded to
// 9, then the extension): sets InputFileName and the default TabWidth, and
// hands the tab width to the formatter.
void MakeInputName(const common::DirEntry& entry);

// 0 when the text is loaded, else the number of the message that says why
// not (the caller shows it). Warnings are shown here and the load goes on.
int LoadTextFile();

// Loads length bytes from memory as LoadTextFile loads a file, into host
// memory and not DOS's, showing nothing: 0, or 6 when there is no text.
// tooLarge says that the text was cut at TextLimit (LoadTextFile's message
// 7). The text stays until the next load or FreeTextBuffer.
int LoadTextBytes(const uint8_t* bytes, uint32_t length, bool& tooLarge);

// Gives the text's memory back; a refusal ends the program.
void FreeTextBuffer();

uint16_t NextLineStart(uint16_t start);
uint16_t PreviousLineStart(uint16_t start);
// Columns from start up to the line's LF, tabs expanded; a CR counts one.
uint16_t LineWidth(uint16_t start);
// The greatest LineWidth of the LF-ended lines wholly inside count bytes
// from start.
uint16_t BlockWidth(uint16_t start, uint16_t count);

// Shows message on a cleared screen under the program's title and ends the
// program with exit code 0.
[[noreturn]] void FatalStop(const char* message);

}  // namespace textimg
