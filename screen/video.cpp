// Video and keyboard services: the text screen found at start-up, output
// runs straight into video memory, attributes, the cursor, the keyboard.
#include "platform/bios.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace screen {

uint8_t VideoReady;
uint8_t ColourDisplay;
uint8_t AvoidSnow;
uint8_t VideoPage;
uint16_t VideoSegment;
uint8_t ScreenColumns;
uint8_t InitCursorStart, InitCursorEnd;
Window* CurrentWindow;
Window ScreenWindow;

namespace {

const platform::RunReset reset([] {
  VideoReady = ColourDisplay = AvoidSnow = VideoPage = 0;
  VideoSegment = 0;
  ScreenColumns = 0;
  InitCursorStart = InitCursorEnd = 0;
  CurrentWindow = nullptr;
  ScreenWindow = Window{};
});

void PutCell(uint16_t offset, uint8_t character, uint8_t attribute) {
  uint8_t* cell = bios::VideoMemory(VideoSegment, offset);
  cell[0] = character;
  cell[1] = attribute;
}

}  // namespace

void InitVideo() {
  AvoidSnow = 1;
  if (bios::EgaInformation(0x10) != 0x10) AvoidSnow = 0;
  uint8_t mode = bios::GetVideoMode().mode;
  if (mode == 7) {
    VideoSegment = 0xB000;
    AvoidSnow = 0;
    ColourDisplay = 0;
  } else {
    VideoSegment = 0xB800;
    ColourDisplay = 1;
    if (mode != 3) bios::SetVideoMode(3);
  }
  ScreenColumns = bios::GetVideoMode().columns;
  VideoPage = 0;
  bios::SelectPage(0);
  bios::CursorInfo cursor = bios::GetCursor(0);
  InitCursorStart = cursor.start;
  InitCursorEnd = cursor.end;
  VideoReady = 1;
  OpenWindow(ScreenWindow, Rect{0, 0, static_cast<uint8_t>(ScreenColumns - 1), 24});
}

void SetOutputPos(int column, int row) {
  if (!VideoReady) return;
  Window& w = *CurrentWindow;
  w.column = static_cast<uint8_t>(column);
  w.row = static_cast<uint8_t>(row);
  uint8_t screenRow = static_cast<uint8_t>(w.row + w.top);
  uint8_t screenColumn = static_cast<uint8_t>(w.column + w.left);
  w.cellSegment = VideoSegment;
  w.cellOffset = static_cast<uint16_t>((screenRow * ScreenColumns + screenColumn) * 2);
}

void GetOutputPos(int& column, int& row) {
  if (!VideoReady) {
    column = row = 0;
    return;
  }
  column = CurrentWindow->column;
  row = CurrentWindow->row;
}

void PutCharRun(int character, int count) {
  if (!VideoReady) return;
  count &= 0xFF;
  if (count == 0) return;
  Window& w = *CurrentWindow;
  w.column = static_cast<uint8_t>(w.column + count);
  for (int i = 0; i < count; ++i) {
    if (AvoidSnow) {
      // Write only during a horizontal retrace, so a CGA shows no snow.
      while (bios::ReadPort(0x3DA) & 1) {
      }
      while (!(bios::ReadPort(0x3DA) & 1)) {
      }
    }
    PutCell(w.cellOffset, static_cast<uint8_t>(character), w.textAttr);
    w.cellOffset = static_cast<uint16_t>(w.cellOffset + 2);
  }
}

void SetTextAttr(int attribute) {
  if (!VideoReady) return;
  uint8_t a = static_cast<uint8_t>(attribute);
  if (!ColourDisplay) {
    // Monochrome shows normal, bright or reverse: any background or blink
    // bit makes reverse video.
    a |= 7;
    if (a >= 0x10) a = 0x70;
  }
  CurrentWindow->textAttr = a;
}

void ScrollWindow(int lines) {
  if (!VideoReady) return;
  Window& w = *CurrentWindow;
  bios::ScrollUp(static_cast<uint8_t>(lines), w.fillAttr, w.top, w.left, w.bottom, w.right);
}

void HideCursor() {
  if (!VideoReady) return;
  CurrentWindow->cursorVisible = 0;
  bios::SetCursorShape(0x20, 0x00);
}

void ShowCursor() {
  if (!VideoReady) return;
  CurrentWindow->cursorVisible = 1;
  bios::SetCursorShape(CurrentWindow->cursorStart, CurrentWindow->cursorEnd);
}

int IsCursorVisible() { return VideoReady ? CurrentWindow->cursorVisible : 0; }

void SetCursorPos(int column, int row) {
  if (!VideoReady) return;
  Window& w = *CurrentWindow;
  w.cursorColumn = static_cast<uint8_t>(column);
  w.cursorRow = static_cast<uint8_t>(row);
  bios::SetCursorPos(VideoPage, static_cast<uint8_t>(w.cursorRow + w.top),
                     static_cast<uint8_t>(w.cursorColumn + w.left));
}

void GetCursorShape(int& start, int& end) {
  if (!VideoReady) {
    start = end = 0;
    return;
  }
  start = CurrentWindow->cursorStart;
  end = CurrentWindow->cursorEnd;
}

void SetCursorShape(int start, int end) {
  if (!VideoReady) return;
  CurrentWindow->cursorStart = static_cast<uint8_t>(start);
  CurrentWindow->cursorEnd = static_cast<uint8_t>(end);
  bios::SetCursorShape(static_cast<uint8_t>(start), static_cast<uint8_t>(end));
}

KeyCode GetKey() { return bios::ReadKey(); }

KeyCode KeyReady() {
  KeyCode key = 0;
  return bios::PeekKey(key) ? key : 0;
}

void Beep() { dos::PutChar(7); }

}  // namespace screen
