// Video and keyboard services: the text screen found at start-up, output
// runs straight into video memory, attributes, the cursor, the keyboard.
#include "platform/pc/bios.h"
#include "platform/dos/dos.h"
#include "screen/screen.h"

namespace screen {

// CurrentWindow points at a record its caller owns, so that record must outlive its time as the
// current window.
VideoState Video;

namespace {

// Assigning a fresh VideoState clears VideoReady and drops CurrentWindow, so no pointer to an
// earlier window record survives the reset.
const platform::RunReset reset([] { Video = {}; });

// A text cell is two bytes, character then attribute, and offset counts bytes, so neighbouring
// cells are 2 apart.
void PutCell(uint16_t offset, uint8_t character, uint8_t attribute) {
  uint8_t* cell = bios::VideoMemory(Video.VideoSegment, offset);
  cell[0] = character;
  cell[1] = attribute;
}

}  // namespace

// The column count and cursor shape are read after any mode change, so they describe the mode in
// use. VideoReady must be set before OpenWindow, which otherwise returns 0 and leaves
// CurrentWindow null.
void InitVideo() {
  Video.AvoidSnow = 1;
  // The BIOS call hands 10h back unchanged when no EGA answers; only an EGA or better keeps the
  // flag set here.
  if (bios::EgaInformation(0x10) != 0x10) Video.AvoidSnow = 0;
  uint8_t mode = bios::GetVideoMode().mode;
  // Mode 7 is monochrome text, with its memory at B000; every other mode ends up as mode 3 at
  // B800.
  if (mode == 7) {
    Video.VideoSegment = 0xB000;
    Video.AvoidSnow = 0;
    Video.ColourDisplay = 0;
  } else {
    Video.VideoSegment = 0xB800;
    Video.ColourDisplay = 1;
    if (mode != 3) bios::SetVideoMode(3);
  }
  Video.ScreenColumns = bios::GetVideoMode().columns;
  Video.VideoPage = 0;
  bios::SelectPage(0);
  bios::CursorInfo cursor = bios::GetCursor(0);
  Video.InitCursorStart = cursor.start;
  Video.InitCursorEnd = cursor.end;
  Video.VideoReady = 1;
  // Rect edges are inclusive, so 80 columns give a right edge of 79, and row 24 is the last of 25.
  OpenWindow(Video.ScreenWindow, Rect{0, 0, static_cast<uint8_t>(Video.ScreenColumns - 1), 24});
}

// Turns a window position into a byte offset in video memory, without clipping. In a window at
// column 10, row 3 of an 80-column screen, position (5, 2) is screen cell (15, 5), offset (5 * 80
// + 15) * 2 = 830.
void SetOutputPos(int column, int row) {
  if (!Video.VideoReady) return;
  Window& w = *Video.CurrentWindow;
  w.column = static_cast<uint8_t>(column);
  w.row = static_cast<uint8_t>(row);
  uint8_t screenRow = static_cast<uint8_t>(w.row + w.top);
  uint8_t screenColumn = static_cast<uint8_t>(w.column + w.left);
  w.cellSegment = Video.VideoSegment;
  w.cellOffset = static_cast<uint16_t>((screenRow * Video.ScreenColumns + screenColumn) * 2);
}

void GetOutputPos(int& column, int& row) {
  if (!Video.VideoReady) {
    column = row = 0;
    return;
  }
  column = Video.CurrentWindow->column;
  row = Video.CurrentWindow->row;
}

// Only the low byte of count is used, so 256 writes nothing. A run does not wrap at the window's
// right edge: it goes on through the following cells, and row stays as it was.
void PutCharRun(int character, int count) {
  if (!Video.VideoReady) return;
  count &= 0xFF;
  if (count == 0) return;
  Window& w = *Video.CurrentWindow;
  w.column = static_cast<uint8_t>(w.column + count);
  for (int i = 0; i < count; ++i) {
    // The first loop waits out a retrace already under way, so the second catches the start of a
    // new one.
    if (Video.AvoidSnow) {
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

// On monochrome, 0x0E becomes 0x0F (bright) and 0x1F becomes 0x70 (reverse). fillAttr is left
// alone.
void SetTextAttr(int attribute) {
  if (!Video.VideoReady) return;
  uint8_t a = static_cast<uint8_t>(attribute);
  if (!Video.ColourDisplay) {
    // Monochrome shows normal, bright or reverse: any background or blink
    // bit makes reverse video.
    a |= 7;
    if (a >= 0x10) a = 0x70;
  }
  Video.CurrentWindow->textAttr = a;
}

// The rows that come free take fillAttr, not textAttr; the BIOS blanks the whole window when lines
// is 0.
void ScrollWindow(int lines) {
  if (!Video.VideoReady) return;
  Window& w = *Video.CurrentWindow;
  bios::ScrollUp(static_cast<uint8_t>(lines), w.fillAttr, w.top, w.left, w.bottom, w.right);
}

// Bit 5 of the start line turns the hardware cursor off. The window keeps its own shape, which
// ShowCursor puts back.
void HideCursor() {
  if (!Video.VideoReady) return;
  Video.CurrentWindow->cursorVisible = 0;
  bios::SetCursorShape(0x20, 0x00);
}

void ShowCursor() {
  if (!Video.VideoReady) return;
  Video.CurrentWindow->cursorVisible = 1;
  bios::SetCursorShape(Video.CurrentWindow->cursorStart, Video.CurrentWindow->cursorEnd);
}

bool IsCursorVisible() { return Video.VideoReady && Video.CurrentWindow->cursorVisible; }

// The hardware cursor is apart from the output position, so PutCharRun does not move it. The
// window-relative position is kept for SelectWindow to restore.
void SetCursorPos(int column, int row) {
  if (!Video.VideoReady) return;
  Window& w = *Video.CurrentWindow;
  w.cursorColumn = static_cast<uint8_t>(column);
  w.cursorRow = static_cast<uint8_t>(row);
  bios::SetCursorPos(Video.VideoPage, static_cast<uint8_t>(w.cursorRow + w.top),
                     static_cast<uint8_t>(w.cursorColumn + w.left));
}

void GetCursorShape(int& start, int& end) {
  if (!Video.VideoReady) {
    start = end = 0;
    return;
  }
  start = Video.CurrentWindow->cursorStart;
  end = Video.CurrentWindow->cursorEnd;
}

void SetCursorShape(int start, int end) {
  if (!Video.VideoReady) return;
  Video.CurrentWindow->cursorStart = static_cast<uint8_t>(start);
  Video.CurrentWindow->cursorEnd = static_cast<uint8_t>(end);
  bios::SetCursorShape(static_cast<uint8_t>(start), static_cast<uint8_t>(end));
}

KeyCode GetKey() { return bios::ReadKey(); }

KeyCode KeyReady() {
  KeyCode key = 0;
  return bios::PeekKey(key) ? key : 0;
}

// Character 7 is the bell; it goes through DOS, so the window's output position does not change.
void Beep() { dos::PutChar(7); }

}  // namespace screen
