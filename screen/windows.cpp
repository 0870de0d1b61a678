// Windows and frames: window records chained into a stack, saved screen
// rectangles for pop-ups, and the three frame styles.
#include "platform/pc/bios.h"
#include "screen/screen.h"

namespace screen {

namespace {

// Top-left, top, top-right, left, interior, right, bottom-left, bottom,
// bottom-right, in the PC character set.
const uint8_t FrameChars[3][9] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xC4, 0xBF, 0xB3, 0x20, 0xB3, 0xC0, 0xC4, 0xD9},
    {0xC9, 0xCD, 0xBB, 0xBA, 0x20, 0xBA, 0xC8, 0xCD, 0xBC},
};

// Takes absolute screen coordinates, not window-relative ones.
uint8_t* Cell(int column, int row) {
  return bios::VideoMemory(Video.VideoSegment,
                           static_cast<uint16_t>((row * Video.ScreenColumns + column) * 2));
}

}  // namespace

// Links the caller's record in front of the current window and gives it default settings; nothing
// is drawn or cleared. CurrentWindow must be switched before SetOutputPos, which works on the
// current window.
int OpenWindow(Window& window, Rect rect) {
  if (!Video.VideoReady) return 0;
  window.prev = Video.CurrentWindow;
  Video.CurrentWindow = &window;
  window.left = rect.left;
  window.top = rect.top;
  window.right = rect.right;
  window.bottom = rect.bottom;
  window.column = window.row = window.margin = 0;
  window.tabWidth = 8;
  window.cursorVisible = 1;
  window.cursorColumn = window.cursorRow = 0;
  window.cellSegment = Video.VideoSegment;
  SetOutputPos(0, 0);
  window.fillAttr = window.textAttr = 7;
  window.cursorStart = Video.InitCursorStart;
  window.cursorEnd = Video.InitCursorEnd;
  SelectWindow(&window);
  return 1;
}

// Makes a window current and restores its cursor, leaving the prev links alone. Null selects the
// whole screen. CurrentWindow is set first because the cursor calls read it.
void SelectWindow(Window* window) {
  if (!Video.VideoReady) return;
  if (!window) window = &Video.ScreenWindow;
  Video.CurrentWindow = window;
  SetCursorPos(window->cursorColumn, window->cursorRow);
  if (window->cursorVisible == 1) {
    ShowCursor();
  } else {
    HideCursor();
  }
}

// Two bytes per cell plus a 4-byte header: columns 21-58 of rows 19-22 are 38 by 4 cells, so 38 *
// 4 * 2 + 4 = 308 bytes.
int RectSaveSize(Rect rect) {
  uint8_t width = static_cast<uint8_t>(rect.right - rect.left + 1);
  uint8_t height = static_cast<uint8_t>(rect.bottom - rect.top + 1);
  return width * height * 2 + 4;
}

// The header holds left, top, width and height, so RestoreRect needs only the buffer.
void SaveRect(Rect rect, uint8_t* buffer) {
  if (!Video.VideoReady) return;
  uint8_t width = static_cast<uint8_t>(rect.right - rect.left + 1);
  uint8_t height = static_cast<uint8_t>(rect.bottom - rect.top + 1);
  buffer[0] = rect.left;
  buffer[1] = rect.top;
  buffer[2] = width;
  buffer[3] = height;
  uint8_t* out = buffer + 4;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const uint8_t* cell = Cell(rect.left + c, rect.top + r);
      *out++ = cell[0];
      *out++ = cell[1];
    }
  }
}

// Reads the cells in the order SaveRect wrote them, row by row, and puts them back at the same
// place.
void RestoreRect(const uint8_t* buffer) {
  if (!Video.VideoReady) return;
  const uint8_t* in = buffer + 4;
  for (int r = 0; r < buffer[3]; ++r) {
    for (int c = 0; c < buffer[2]; ++c) {
      uint8_t* cell = Cell(buffer[0] + c, buffer[1] + r);
      cell[0] = *in++;
      cell[1] = *in++;
    }
  }
}

// A BIOS scroll of 0 lines blanks the whole rectangle; the coordinates are absolute, whatever
// window is current.
void ClearRect(Rect rect, int attribute) {
  if (!Video.VideoReady) return;
  bios::ScrollUp(0, static_cast<uint8_t>(attribute), rect.top, rect.left, rect.bottom,
                 rect.right);
}

// width counts a blank column outside each side of the frame, so a width of 38 leaves n = 34 cells
// inside. height counts the top and bottom lines. A style outside 0-2 draws the blank frame.
void DrawFrame(int column, int row, int width, int height, int style) {
  const uint8_t* c = FrameChars[style >= 0 && style <= 2 ? style : 0];
  int n = width - 4;
  PrintMsg("%p%l %g%r%g%g \r", column, row, c[0], n, c[1], c[2]);
  for (int i = 0; i < height - 2; ++i) PrintMsg(" %g%r%g%g \r", c[3], n, c[4], c[5]);
  PrintMsg(" %g%r%g%g ", c[6], n, c[7], c[8]);
}

}  // namespace screen
