// The block selection screen: the loaded text shown 19 lines at a time in
// the text window, a line cursor, and the two modes in which the user marks
// the first and then the last line of the block to convert. Every move that
// grows the block is checked against the 65,535 bytes an image may take.
#pragma once

#include <cstdint>

#include "screen/screen.h"
#include "textimg/styles.h"
#include "textimg/text.h"

namespace textimg {

inline constexpr screen::Rect TextWindowRect{2, 1, 79, 23};

inline constexpr int ViewRows = 19;
inline constexpr int LastViewRow = ViewRows - 1;
// The text columns of a row: window columns 1-73.
inline constexpr int ViewColumns = 73;
inline constexpr uint16_t NoStartLine = 0xFFFF;
// The shown lines and one free entry.
inline constexpr int RingSize = ViewRows + 1;

// One entry of the ring of line starts; start is NoLine while it is free.
// The entry after ring[i] is ring[(i + 1) % RingSize].
struct LineEntry {
  uint16_t start = NoLine;
};

// The view as ClearSelection leaves it: no line shown, the text area to be
// drawn.
struct TextViewRecord {
  // The shown lines from top, then one free entry between the bottom line
  // and the top one: moving the view fills the free entry at one end and
  // frees the entry at the other. Entries are named by their index, not by
  // pointers into the record, so that a copy of the record (= {}) is whole.
  LineEntry ring[RingSize];
  uint8_t top = 0;
  uint8_t current = 0;
  uint16_t currentLine = 0;  // from 0
  uint8_t row = 0;           // of the current line, 0-18; the cursor row
  uint8_t column = 0;        // the cursor column
  uint8_t redraw = 1;
};

// The block as ClearSelection leaves it: all numbers 0, no positions.
struct SelectionStateRecord {
  uint16_t startLine = 0;       // NoStartLine while none is chosen
  uint16_t startPos = NoLine;  // NoLine while none is chosen
  // The widest line of the block in text columns; 0 until a start line is
  // chosen.
  uint16_t blockWidth = 0;
  // The most lines the block may hold at blockWidth.
  uint16_t allowedLines = 0;
};

// The selection screen's state for one run.
struct SelectionScreenState {
  // Over screen columns 2-79 and rows 1-23 (TextWindowRect); the driver
  // opens it the first time a file is processed. All positions of the
  // selection screen count from its corner.
  screen::Window TextWindow = {};
  TextViewRecord TextView;
  SelectionStateRecord SelectionState;
};
extern SelectionScreenState SelectionScreen;

enum LimitKind { LimitCurrent, LimitDown, LimitUp };

// All numbers 0, no positions, the text area to be drawn.
void ClearSelection();
// The state a file's selection starts in: the view at the top of the text,
// no start line, block width and allowed lines 0.
void StartSelection();
// The top of the text: lines 0 to 18 (or fewer) shown, line 0 current.
void ResetView();

// The lines a block of width text columns may hold in the chosen style,
// within 65,535 bytes uncompressed.
uint16_t Allowed(uint16_t width);

// n single steps of the current line; true when a step down found no line
// after the bottom row (the end of the text).
bool ScrollView(int n, bool down);
bool CheckBlockLimit(LimitKind kind);
void DrawTextView(bool highlight);

// Rows 19-21 under the text area: the line with its label, the start-line
// prompt, the input file's name.
void DrawSelectionRows();
// Back to start-line mode with the cursor where it is.
void DropStartLine();

platform::KeyCode StartLineMode(platform::KeyCode key);
platform::KeyCode EndLineMode(platform::KeyCode key);

// What the loop does before it reads each key: the line label, the cursor,
// the text area when due.
void PrepareTurn();
// Turns until a mode's handler returns Esc.
void RunSelection();

// The block from the start line to the current line, as the image writer
// takes it.
ImageBlock ChosenBlock();

}  // namespace textimg
