// INT 10h video services and the video memory of the emulated adapter.
#include "platform/pc/bios.h"
#include "platform/console/console.h"

namespace bios {

using platform::pc;

namespace {

void Blank(platform::VideoState& v, int top, int left, int bottom, int right, uint8_t attr) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      size_t o = static_cast<size_t>(r * v.columns + c) * 2;
      v.memory[o] = ' ';
      v.memory[o + 1] = attr;
    }
  }
}

}  // namespace

void SetAdapterMode(platform::VideoState& v, uint8_t mode) {
  v.mode = mode & 0x7F;
  v.columns = (v.mode == 0 || v.mode == 1) ? 40 : 80;
  v.page = 0;
  if (!(mode & 0x80)) Blank(v, 0, 0, 24, v.columns - 1, 0x07);  // bit 7 keeps the memory
  v.cursorRow = 0;
  v.cursorColumn = 0;
  if (v.mode == 7) {
    v.cursorStart = 11;
    v.cursorEnd = 12;
  } else {
    v.cursorStart = 6;
    v.cursorEnd = 7;
  }
}

void SetVideoMode(uint8_t mode) { SetAdapterMode(pc().video, mode); }

VideoModeInfo GetVideoMode() {
  auto& v = pc().video;
  return {v.mode, v.columns, v.page};
}

void SelectPage(uint8_t page) {
  // The emulated adapter shows page 0 only; the programs never select another.
  pc().video.page = page;
}

void SetCursorShape(uint8_t start, uint8_t end) {
  auto& v = pc().video;
  v.cursorStart = start;
  v.cursorEnd = end;
}

void SetCursorPos(uint8_t page, uint8_t row, uint8_t column) {
  if (page != 0) return;
  auto& v = pc().video;
  v.cursorRow = row;
  v.cursorColumn = column;
}

CursorInfo GetCursor(uint8_t page) {
  auto& v = pc().video;
  if (page != 0) return {v.cursorStart, v.cursorEnd, 0, 0};
  return {v.cursorStart, v.cursorEnd, v.cursorRow, v.cursorColumn};
}

void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  auto& v = pc().video;
  if (right >= v.columns) right = v.columns - 1;
  if (bottom > 24) bottom = 24;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines >= height) {
    Blank(v, top, left, bottom, right, attr);
    return;
  }
  for (int r = top; r + lines <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      size_t to = static_cast<size_t>(r * v.columns + c) * 2;
      size_t from = static_cast<size_t>((r + lines) * v.columns + c) * 2;
      v.memory[to] = v.memory[from];
      v.memory[to + 1] = v.memory[from + 1];
    }
  }
  Blank(v, bottom - lines + 1, left, bottom, right, attr);
}

void WriteTeletype(uint8_t character) {
  auto& v = pc().video;
  switch (character) {
    case 0x07: {
      auto& m = pc();
      ++m.beeps;
      m.console->Bell(m);
      return;
    }
    case 0x08:
      if (v.cursorColumn > 0) --v.cursorColumn;
      return;
    case 0x0D:
      v.cursorColumn = 0;
      return;
    case 0x0A:
      break;
    default: {
      size_t o = static_cast<size_t>(v.cursorRow * v.columns + v.cursorColumn) * 2;
      v.memory[o] = character;
      if (++v.cursorColumn < v.columns) return;
      v.cursorColumn = 0;
      break;
    }
  }
  // A line feed, or the end of a row: the next row, the screen scrolled up
  // at the last one with the attribute of the cell under the cursor.
  if (v.cursorRow < 24) {
    ++v.cursorRow;
    return;
  }
  uint8_t attr = v.memory[static_cast<size_t>(24 * v.columns + v.cursorColumn) * 2 + 1];
  ScrollUp(1, attr, 0, 0, 24, static_cast<uint8_t>(v.columns - 1));
}

uint8_t EgaInformation(uint8_t bl) {
  if (!pc().video.egaBios) return bl;
  return 0x03;  // 256 KiB of video memory
}

uint8_t ReadPort(uint16_t port) {
  if (port != 0x3DA) return 0xFF;
  // Alternate between display and retrace so that a wait for either ends.
  auto& v = pc().video;
  ++v.statusReads;
  return (v.statusReads & 1) ? 0x09 : 0x00;
}

uint8_t* VideoMemory(uint16_t /*segment*/, uint16_t offset) {
  // One adapter: its memory answers at whichever segment the mode implies.
  return &pc().video.memory[offset & 0x7FFF];
}

}  // namespace bios
