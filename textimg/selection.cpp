// The block selection screen. Start-line mode moves a line cursor over the
// text; Enter there chooses the block's first line, and end-line mode then
// grows or shrinks the block, drawn in inverse video, until Enter hands it
// to the driver's FinishBlock.
#include "textimg/selection.h"

#include <cstdio>

#include "common/colours.h"
#include "platform/pc/keys.h"
#include "textimg/driver.h"
#include "textimg/text.h"

namespace textimg {

SelectionScreenState SelectionScreen;

namespace {

using platform::KeyCode;
using screen::PrintMsg;
auto& ColourScheme = common::Colours.ColourScheme;
auto& TextView = SelectionScreen.TextView;
auto& SelectionState = SelectionScreen.SelectionState;

constexpr uint8_t Tab = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t CtrlZ = 0x1A;

// The view moves by this many lines for PgUp and PgDn.
constexpr int PageLines = 18;
constexpr uint32_t ImageLimit = 65535;

const char StartPrompt[] =
    "Move the cursor to starting line and press %[ Enter ] or %[ Esc ] to cancel";
// Two characters shorter than the start-line prompt: the blanks cover the
// end of that one.
const char EndPrompt[] =
    "Move the cursor to ending line and press %[ Enter ] or %[ Esc ] to cancel   ";

const platform::RunReset reset([] { SelectionScreen = {}; });

uint8_t Next(uint8_t e) { return static_cast<uint8_t>((e + 1) % RingSize); }
uint8_t Prev(uint8_t e) { return static_cast<uint8_t>((e + RingSize - 1) % RingSize); }
uint16_t& StartOf(uint8_t e) { return TextView.ring[e].start; }
uint16_t CurrentStart() { return StartOf(TextView.current); }

bool StartLineChosen() { return SelectionState.startPos != NoLine; }

bool AtLastLine() { return NextLineStart(CurrentStart()) == NoLine; }

void ToLastLine() {
  while (!AtLastLine()) ScrollView(1, true);
}

void WritePrompt(const char* prompt) {
  PrintMsg("%c%p", ColourScheme[6], 2, 20);
  PrintMsg(prompt, ColourScheme[9], ColourScheme[9]);
}

void ShowLimitMessage(uint16_t lines) {
  // 66 wide: the first line and its closing blank stay inside the border.
  PrintMsg("%c%wd", ColourScheme[11], 5, 8, 66, 6);
  PrintMsg("%p%lYou have attempted to exceed Qarvel 3's maximum buffer size. \r"
           "You can translate %d lines, press %[ Enter ] to continue",
           8, 10, lines, ColourScheme[9]);
  TextView.redraw = 1;
  screen::Beep();
  while (screen::GetKey() != key::Enter) screen::Beep();
}

// Ctrl-T. The box stays until the text area is drawn again.
void SetTabs() {
  TextView.redraw = 1;
  PrintMsg("%c%wd%pSet Tabs to every : %d", ColourScheme[11], 15, 11, 27, 3, 18, 12,
           Text.TabWidth);
  for (;;) {
    const KeyCode k = screen::GetKey();
    if (k == key::Esc) return;
    const uint8_t c = static_cast<uint8_t>(k & 0xFF);
    if (c < '0' || c > '9') continue;
    if (c >= '2') Text.TabWidth = c - '0';
    PrintMsg("%t", Text.TabWidth);
    return;
  }
}

void ChooseStartLine() {
  SelectionState.startPos = CurrentStart();
  SelectionState.startLine = TextView.currentLine;
  // Width and count are the new block's alone, never an earlier block's.
  SelectionState.blockWidth = 0;
  SelectionState.allowedLines = 0;
  // A line too wide for even one line of image is refused after the message
  // (0 lines): no block may give an image of no rows.
  if (!CheckBlockLimit(LimitCurrent)) {
    SelectionState.startPos = NoLine;
    SelectionState.startLine = NoStartLine;
    return;
  }
  WritePrompt(EndPrompt);
}

// Writes the visible part of the line at start into the 73 text columns.
void DrawLine(uint16_t start) {
  const uint8_t* text = TextBytes();
  int col = 0;
  for (uint32_t p = start; text && col < ViewColumns && p < Text.TextBuffer.count; ++p) {
    const uint8_t b = text[p];
    if (b == CR || b == LF || b == CtrlZ) break;
    if (b == Tab) {
      // A stop past the last column is cut there.
      int stop = NextTabStop(static_cast<uint16_t>(col));
      if (stop > ViewColumns) stop = ViewColumns;
      screen::PutChars(' ', stop - col);
      col = stop;
    } else {
      screen::PutChars(b, 1);
      ++col;
    }
  }
  if (col < ViewColumns) screen::PutChars(' ', ViewColumns - col);
}

}  // namespace

void ClearSelection() {
  TextView = {};
  SelectionState = {};
}

void ResetView() {
  TextView = {};
  uint8_t e = TextView.top;
  StartOf(e) = TextBytes() ? 0 : NoLine;
  for (int shown = 1; shown < ViewRows && StartOf(e) != NoLine; ++shown) {
    const uint16_t next = NextLineStart(StartOf(e));
    if (next == NoLine) break;
    e = Next(e);
    StartOf(e) = next;
  }
  TextView.column = 1;
}

void StartSelection() {
  ResetView();
  SelectionState = {NoStartLine, NoLine, 0, 0};
}

uint16_t Allowed(uint16_t width) {
  if (width == 0) return 0;  // callers pass a width of 1 or more
  return static_cast<uint16_t>(ImageLimit / (uint32_t{StyleBytes(Styles.LetterStyle)} * width));
}

bool ScrollView(int n, bool down) {
  TextViewRecord& v = TextView;
  for (int i = 0; i < n; ++i) {
    if (down) {
      if (v.row < LastViewRow) {
        if (StartOf(Next(v.current)) == NoLine) continue;
        v.current = Next(v.current);
        ++v.currentLine;
        ++v.row;
        continue;
      }
      const uint16_t next = NextLineStart(StartOf(v.current));
      if (next == NoLine) return true;
      // The free entry after the bottom line takes the new line; the top
      // entry becomes the free one.
      const uint8_t free = Next(v.current);
      StartOf(free) = next;
      StartOf(v.top) = NoLine;
      v.top = Next(v.top);
      v.current = free;
      ++v.currentLine;
      v.redraw = 1;
    } else {
      if (v.row > 0) {
        v.current = Prev(v.current);
        --v.currentLine;
        --v.row;
        continue;
      }
      v.redraw = 1;
      if (StartOf(v.top) == 0) continue;
      // Only a full view moves, so the entry before the free one is the
      // bottom line.
      const uint8_t free = Prev(v.top);
      StartOf(free) = PreviousLineStart(StartOf(v.top));
      StartOf(Prev(free)) = NoLine;
      v.top = free;
      v.current = free;
      --v.currentLine;
    }
  }
  return false;
}

bool CheckBlockLimit(LimitKind kind) {
  SelectionStateRecord& s = SelectionState;
  const uint16_t current = CurrentStart();
  if (kind == LimitUp) {
    if (current == s.startPos) return false;
    if (LineWidth(current) < s.blockWidth) return true;
    // The current line may be the widest: measure the block without it.
    const uint16_t rest = BlockWidth(s.startPos, static_cast<uint16_t>(current - s.startPos));
    if (rest != 0) {
      s.blockWidth = rest;
      s.allowedLines = Allowed(rest);
    }
    return true;
  }

  uint16_t width = 0;
  uint32_t lines = 1;
  if (kind == LimitCurrent) {
    width = LineWidth(current);
    // An empty line of LF-ended text counts as one column, so that a block
    // may start on it: the image then is one blank column wide.
    if (width == 0) width = 1;
  } else {
    const uint16_t next = NextLineStart(current);
    width = next == NoLine ? 0 : LineWidth(next);
    lines = uint32_t{TextView.currentLine} - s.startLine + 2;
  }
  const bool wider = width > s.blockWidth;
  const uint16_t allowed = wider ? Allowed(width) : s.allowedLines;
  if (lines <= allowed) {
    if (wider) s.blockWidth = width;
    s.allowedLines = allowed;
    return true;
  }
  ShowLimitMessage(allowed);
  return false;
}

void DrawTextView(bool highlight) {
  const uint8_t normal = ColourScheme[3];
  const uint8_t inverse = static_cast<uint8_t>(normal << 4 | normal >> 4);
  const uint16_t from = SelectionState.startPos;
  const uint16_t to = CurrentStart();
  PrintMsg("%p%l", 1, 0);
  uint8_t e = TextView.top;
  for (int row = 0; row < ViewRows; ++row) {
    const uint16_t start = StartOf(e);
    if (start == NoLine) {
      PrintMsg("%c%r \r", normal, ViewColumns);
      continue;
    }
    const bool inBlock = highlight && from != NoLine && start >= from && start <= to;
    PrintMsg("%c", inBlock ? inverse : normal);
    DrawLine(start);
    PrintMsg("\r");
    e = Next(e);
  }
}

void DrawSelectionRows() {
  PrintMsg("%c%p%r\xC4", ColourScheme[3], 0, 19, 75);
  PrintMsg("%c%p Options: ", ColourScheme[6], 2, 19);
  WritePrompt(StartPrompt);
  PrintMsg("%c%pInput File: %-15s", ColourScheme[6], 2, 21, Text.InputFileName);
}

void DropStartLine() {
  WritePrompt(StartPrompt);
  SelectionState.startLine = NoStartLine;
  SelectionState.startPos = NoLine;
  TextView.redraw = 1;
}

KeyCode StartLineMode(KeyCode k) {
  TextViewRecord& v = TextView;
  switch (k) {
    case key::Down:
      ScrollView(1, true);
      break;
    case key::Up:
      ScrollView(1, false);
      break;
    case key::PgDn:
      ScrollView(PageLines, true);
      break;
    case key::PgUp:
      ScrollView(PageLines, false);
      break;
    case key::End:
      if (v.row < LastViewRow) {
        ScrollView(LastViewRow - v.row, true);
      } else {
        ToLastLine();
      }
      break;
    case key::Home:
      if (v.row > 0) {
        ScrollView(v.row, false);
      } else {
        ResetView();
      }
      break;
    case key::CtrlEnd:
    case key::CtrlPgDn:
      ToLastLine();
      break;
    case key::CtrlHome:
    case key::CtrlPgUp:
      ResetView();
      break;
    case key::Enter:
    case key::Ins:
      ChooseStartLine();
      break;
    case key::CtrlT:
      SetTabs();
      break;
    default:
      break;
  }
  return k;
}

KeyCode EndLineMode(KeyCode k) {
  TextView.redraw = 1;
  switch (k) {
    case key::Down:
      if (CheckBlockLimit(LimitDown)) ScrollView(1, true);
      break;
    case key::PgDn:
      for (int i = 0; i < PageLines && !AtLastLine() && CheckBlockLimit(LimitDown); ++i) {
        ScrollView(1, true);
      }
      break;
    case key::CtrlEnd:
    case key::CtrlPgDn:
      while (!AtLastLine() && CheckBlockLimit(LimitDown)) ScrollView(1, true);
      break;
    case key::Up:
      if (CheckBlockLimit(LimitUp)) ScrollView(1, false);
      break;
    case key::PgUp:
      for (int i = 0; i < PageLines && CheckBlockLimit(LimitUp); ++i) ScrollView(1, false);
      break;
    case key::CtrlHome:
    case key::CtrlPgUp:
      while (CheckBlockLimit(LimitUp)) ScrollView(1, false);
      break;
    case key::Space:
      DropStartLine();
      break;
    case key::Enter:
    case key::Ins:
      if (FinishBlock() == key::Esc) return key::Esc;
      break;
    case key::CtrlT:
      screen::Beep();
      SetTabs();
      break;
    default:
      break;
  }
  return k;
}

void PrepareTurn() {
  char label[16];
  std::snprintf(label, sizeof label, "Line %04u", TextView.currentLine + 1u);
  PrintMsg("%c%p%s", ColourScheme[3], 65, 21, label);
  TextView.column = 1;
  screen::SetCursorPos(TextView.column, TextView.row);
  screen::ShowCursor();
  const bool endLine = StartLineChosen();
  if (TextView.redraw || endLine) DrawTextView(endLine);
  TextView.redraw = 0;
}

void RunSelection() {
  for (;;) {
    PrepareTurn();
    const KeyCode k = screen::GetKey();
    const KeyCode result = StartLineChosen() ? EndLineMode(k) : StartLineMode(k);
    if (result == key::Esc) return;
  }
}

ImageBlock ChosenBlock() {
  const SelectionStateRecord& s = SelectionState;
  return {s.startLine, s.startPos, TextView.currentLine, CurrentStart(), s.allowedLines,
          s.blockWidth};
}

}  // namespace textimg
