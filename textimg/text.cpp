// Text loading: the whole file in one block of DOS memory, worked on in
// place. Lines end at LF; a line's visible text ends at its first CR, LF or
// Ctrl-Z.
#include "textimg/text.h"

#include <algorithm>
#include <cstring>

#include "common/colours.h"
#include "common/errors.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace textimg {

char InputFileName[14];
uint16_t TabWidth = 8;
TextBufferRecord TextBuffer{};

namespace {

constexpr uint8_t Tab = 0x09;
constexpr uint8_t LF = 0x0A;

// Below this many paragraphs a shortened text is not worth loading.
constexpr uint16_t LeastParagraphs = 187;

const char* const Title = "QARVTXT - Version 2.00";
const char* const Copyright = "(C) Copyright 1991 Qarvel Software. All rights reserved.";

void ResetText() {
  std::memset(InputFileName, ' ', 13);
  InputFileName[13] = 0;
  TabWidth = 8;
  TextBuffer = {};
}

const platform::RunReset reset(ResetText);

// Message numbers of the load.
enum {
  OpenFailed = 5,
  IllegalSize = 6,
  TooLarge = 7,
  NoMemory = 8,
  ReadFailed = 9,
  CloseFailed = 10,
  MemoryTruncated = 13,
};

}  // namespace

const uint8_t* TextBytes() {
  return TextBuffer.segment ? dos::SegmentBytes(TextBuffer.segment) : nullptr;
}

uint16_t NextTabStop(uint16_t col) {
  const uint16_t t = TabWidth ? TabWidth : 1;
  const uint32_t next = col + t - col % t;
  // Widths are 16-bit; a line of tabs that would pass that stays at the top.
  return static_cast<uint16_t>(std::min<uint32_t>(next, 0xFFFF));
}

void MakeInputName(const common::DirEntry& entry) {
  const char* entryName = entry.name;
  const size_t fieldSize = sizeof entry.name - 1;
  size_t in = 0;
  size_t out = 0;
  while (in < fieldSize && entryName[in] && entryName[in] != ' ') {
    InputFileName[out++] = entryName[in++];
  }
  while (in < fieldSize && entryName[in] == ' ') ++in;
  // A name without extension ends in the full stop, which DOS opens as the
  // same file.
  InputFileName[out++] = '.';
  const size_t extension = out;
  while (in < fieldSize && entryName[in] && out < 12) InputFileName[out++] = entryName[in++];
  InputFileName[out] = 0;

  const bool cSource = out - extension == 1 && (InputFileName[extension] == 'c' ||
                                                InputFileName[extension] == 'C');
  TabWidth = cSource ? 4 : 8;
  screen::PrintMsg("%t", TabWidth);
}

int LoadTextFile() {
  uint16_t handle = 0;
  if (dos::Open(InputFileName, dos::OpenRead, handle) != dos::Success) return OpenFailed;

  uint32_t length = 0;
  if (dos::Seek(handle, dos::SeekEnd, 0, length) != dos::Success) {
    dos::Close(handle);
    return ReadFailed;
  }
  if (length == 0) {
    dos::Close(handle);
    return IllegalSize;
  }
  uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(length, TextLimit));
  if (length > TextLimit) common::ShowError(TooLarge);

  uint16_t segment = 0;
  uint16_t largest = 0;
  const uint16_t paragraphs = static_cast<uint16_t>((size + 15u) / 16u);
  if (dos::Allocate(paragraphs, segment, largest) != dos::Success) {
    uint16_t ignored = 0;
    if (largest < LeastParagraphs ||
        dos::Allocate(largest, segment, ignored) != dos::Success) {
      dos::Close(handle);
      return NoMemory;
    }
    common::ShowError(MemoryTruncated);
    size = static_cast<uint16_t>(largest * 16u);
  }
  TextBuffer.segment = segment;
  TextBuffer.count = 0;

  uint32_t position = 0;
  uint16_t done = 0;
  uint16_t error = dos::Seek(handle, dos::SeekStart, 0, position);
  if (error == dos::Success) error = dos::Read(handle, dos::SegmentBytes(segment), size, done);
  TextBuffer.count = done;
  if (error != dos::Success || done != size) {
    dos::Close(handle);
    FreeTextBuffer();
    return ReadFailed;
  }

  // No byte makes a file illegal: TranslateChar turns every byte without a
  // product code into a question mark, so every text can be converted.

  // The block has no room to append a line end, so the last byte becomes one.
  uint8_t* text = dos::SegmentBytes(segment);
  if (text[size - 1] != LF) text[size - 1] = LF;

  if (dos::Close(handle) != dos::Success) common::ShowError(CloseFailed);
  return 0;
}

void FreeTextBuffer() {
  if (TextBuffer.segment == 0) return;
  if (dos::Free(TextBuffer.segment) != dos::Success) FatalStop("We had trouble releasing memory");
  TextBuffer = {};
}

uint16_t NextLineStart(uint16_t start) {
  const uint8_t* text = TextBytes();
  if (!text) return NoLine;
  const void* lf = start < TextBuffer.count
                       ? std::memchr(text + start, LF, TextBuffer.count - start)
                       : nullptr;
  if (!lf) return NoLine;
  const auto at = static_cast<uint16_t>(static_cast<const uint8_t*>(lf) - text);
  return at + 1u >= TextBuffer.count ? NoLine : static_cast<uint16_t>(at + 1);
}

uint16_t PreviousLineStart(uint16_t start) {
  const uint8_t* text = TextBytes();
  if (!text || start == 0 || start == NoLine) return NoLine;
  // The byte before start is the LF that ends the preceding line.
  for (int i = start - 2; i >= 0; --i) {
    if (text[i] == LF) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

uint16_t LineWidth(uint16_t start) {
  const uint8_t* text = TextBytes();
  uint16_t col = 0;
  if (!text) return col;
  for (uint32_t p = start; p < TextBuffer.count && text[p] != LF; ++p) {
    col = text[p] == Tab ? NextTabStop(col) : static_cast<uint16_t>(std::min(col + 1, 0xFFFF));
  }
  return col;
}

uint16_t BlockWidth(uint16_t start, uint16_t count) {
  const uint8_t* text = TextBytes();
  uint16_t widest = 0;
  uint16_t col = 0;
  if (!text) return widest;
  const uint32_t end = std::min<uint32_t>(uint32_t{start} + count, TextBuffer.count);
  for (uint32_t p = start; p < end; ++p) {
    if (text[p] == LF) {
      widest = std::max(widest, col);
      col = 0;
    } else {
      col = text[p] == Tab ? NextTabStop(col) : static_cast<uint16_t>(std::min(col + 1, 0xFFFF));
    }
  }
  return widest;
}

void FatalStop(const char* message) {
  using screen::PrintMsg;
  // The whole screen is cleared, also when the text window is current.
  screen::SelectWindow(nullptr);
  screen::ScrollWindow(0);
  PrintMsg("%c%w%pQarvTxt %s%p%s", common::ColourScheme[2], 0, 0, 80, 2, 25, 0, Title, 20, 1,
           Copyright);
  PrintMsg("%c%p%s", 0x0F, 0, 4, message);
  screen::SetCursorPos(0, 5);
  screen::ShowCursor();
  dos::Exit(0);
}

}  // namespace textimg
