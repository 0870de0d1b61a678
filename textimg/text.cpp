// Text loading: the whole file in one block of DOS memory, worked on in
// place. Lines end at LF; a line's visible text ends at its first CR, LF or
// Ctrl-Z.
#include "textimg/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/colours.h"
#include "common/errors.h"
#include "platform/pc/cp437.h"
#include "platform/dos/dos.h"
#include "screen/screen.h"
#include "textimg/driver.h"

namespace textimg {

TextState Text;

namespace {

constexpr uint8_t Tab = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t CtrlZ = 0x1A;

// Below this many paragraphs a shortened text is not worth loading.
constexpr uint16_t LeastParagraphs = 187;


// The text LoadTextBytes holds in host memory.
std::vector<uint8_t> HostText;

const platform::RunReset reset([] {
  Text = {};
  HostText.clear();
});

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
  if (Text.TextBuffer.segment) return dos::SegmentBytes(Text.TextBuffer.segment);
  return HostText.empty() ? nullptr : HostText.data();
}

uint16_t NextTabStop(uint16_t col) {
  const uint16_t t = Text.TabWidth ? Text.TabWidth : 1;
  const uint32_t next = col + t - col % t;
  // Widths are 16-bit; a line of tabs that would pass that stays at the top.
  return static_cast<uint16_t>(std::min<uint32_t>(next, 0xFFFF));
}

uint16_t DefaultTabWidth(const char* extension) {
  const bool cSource = (extension[0] == 'c' || extension[0] == 'C') && extension[1] == 0;
  return cSource ? 4 : 8;
}

void MakeInputName(const common::DirEntry& entry) {
  const char* entryName = entry.name;
  const size_t fieldSize = sizeof entry.name - 1;
  size_t in = 0;
  size_t out = 0;
  while (in < fieldSize && entryName[in] && entryName[in] != ' ') {
    Text.InputFileName[out++] = entryName[in++];
  }
  while (in < fieldSize && entryName[in] == ' ') ++in;
  // A name without extension ends in the full stop, which DOS opens as the
  // same file.
  Text.InputFileName[out++] = '.';
  const size_t extension = out;
  while (in < fieldSize && entryName[in] && out < 12) Text.InputFileName[out++] = entryName[in++];
  Text.InputFileName[out] = 0;

  Text.TabWidth = DefaultTabWidth(Text.InputFileName + extension);
  screen::PrintMsg("%t", Text.TabWidth);
}

namespace {

// The piece of the file a UTF-8 pass reads at a time.
constexpr uint16_t PieceSize = 4096;
uint8_t Piece[PieceSize];

// What the first pass found: whether the text up to TextLimit characters is
// UTF-8 with multi-byte sequences, and how many characters that is.
struct Utf8Facts {
  bool convert;
  uint32_t characters;
};

// The code page 437 byte of a character of a UTF-8 text: one the code page
// lacks, or whose byte would end a line or the text or move to a tab stop,
// becomes a question mark.
uint8_t Cp437Of(char32_t ch) {
  if (ch < 0x80) return static_cast<uint8_t>(ch);
  const int byte = platform::UnicodeToCp437(ch);
  if (byte < 0 || byte == Tab || byte == LF || byte == CR || byte == CtrlZ) return '?';
  return static_cast<uint8_t>(byte);
}

// Where a text's bytes come from: Rewind to its start, then Read up to room
// bytes into to, got of them; each false when the host refused.
struct DosTextSource {
  uint16_t handle;
  bool Rewind() {
    uint32_t position = 0;
    return dos::Seek(handle, dos::SeekStart, 0, position) == dos::Success;
  }
  bool Read(uint8_t* to, uint16_t room, uint16_t& got) {
    return dos::Read(handle, to, room, got) == dos::Success;
  }
};

struct MemoryTextSource {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t at = 0;
  bool Rewind() {
    at = 0;
    return true;
  }
  bool Read(uint8_t* to, uint16_t room, uint16_t& got) {
    got = static_cast<uint16_t>(std::min<uint32_t>(room, size - at));
    std::memcpy(to, bytes + at, got);
    at += got;
    return true;
  }
};

// Reads the source from its start piece by piece and hands each character
// to take, until take returns false, the source ends or a sequence is not
// UTF-8: Utf8Malformed for the last, Utf8Short when the source ends inside a
// sequence, Utf8Char otherwise. A leading byte order mark is left out and
// sets mark. false in ok when a read fails.
template <typename Source, typename Take>
platform::Utf8Result ReadUtf8(Source& source, bool& ok, bool& mark, Take take) {
  ok = true;
  mark = false;
  if (!source.Rewind()) {
    ok = false;
    return platform::Utf8Char;
  }
  size_t kept = 0;
  bool first = true;
  for (;;) {
    uint16_t got = 0;
    if (!source.Read(Piece + kept, static_cast<uint16_t>(PieceSize - kept), got)) {
      ok = false;
      return platform::Utf8Char;
    }
    const size_t size = kept + got;
    if (size == 0) return platform::Utf8Char;
    size_t i = 0;
    while (i < size) {
      char32_t ch = 0;
      const platform::Utf8Result result = platform::DecodeUtf8(Piece, size, i, ch);
      if (result == platform::Utf8Malformed) return result;
      if (result == platform::Utf8Short) {
        if (got == 0) return result;
        break;
      }
      if (first && ch == 0xFEFF) {
        first = false;
        mark = true;
        continue;
      }
      first = false;
      if (!take(ch)) return platform::Utf8Char;
    }
    // A sequence cut by the piece's end moves to its front.
    kept = size - i;
    std::memmove(Piece, Piece + i, kept);
  }
}

// The first pass: as far as the text is kept (TextLimit characters), is it
// UTF-8 and does it hold a multi-byte sequence (a byte order mark counts)?
template <typename Source>
Utf8Facts ScanUtf8(Source& source, bool& ok) {
  Utf8Facts facts{false, 0};
  bool wide = false;
  const platform::Utf8Result result = ReadUtf8(source, ok, wide, [&](char32_t ch) {
    if (ch >= 0x80) wide = true;
    return ++facts.characters <= TextLimit;
  });
  facts.convert = ok && result == platform::Utf8Char && wide;
  return facts;
}

// The second pass: size bytes of text from the source's start, each UTF-8
// character as its code page 437 byte where facts say so, else byte for
// byte. done is how many arrived; false when a read failed.
template <typename Source>
bool FillText(Source& source, const Utf8Facts& facts, uint8_t* text, uint16_t size,
              uint16_t& done) {
  done = 0;
  if (facts.convert) {
    bool ok = true;
    bool mark = false;
    ReadUtf8(source, ok, mark, [&](char32_t ch) {
      text[done++] = Cp437Of(ch);
      return done < size;
    });
    return ok;
  }
  return source.Rewind() && source.Read(text, size, done);
}

// The bytes a text keeps of a file of length bytes (at most TextLimit);
// more in the file sets tooLarge.
uint16_t KeptLength(const Utf8Facts& facts, uint32_t length, bool& tooLarge) {
  const uint32_t textLength = facts.convert ? facts.characters : length;
  tooLarge = textLength > TextLimit;
  return static_cast<uint16_t>(std::min<uint32_t>(textLength, TextLimit));
}


}  // namespace

int LoadTextFile() {
  DosTextSource source{0};
  if (dos::Open(Text.InputFileName, dos::OpenRead, source.handle) != dos::Success) {
    return OpenFailed;
  }
  const uint16_t handle = source.handle;

  uint32_t length = 0;
  if (dos::Seek(handle, dos::SeekEnd, 0, length) != dos::Success) {
    dos::Close(handle);
    return ReadFailed;
  }
  if (length == 0) {
    dos::Close(handle);
    return IllegalSize;
  }
  // A UTF-8 text is loaded as code page 437, a byte a character; the limit
  // and the messages count those bytes.
  bool ok = true;
  const Utf8Facts utf8 = ScanUtf8(source, ok);
  if (!ok) {
    dos::Close(handle);
    return ReadFailed;
  }
  if (utf8.convert && utf8.characters == 0) {
    dos::Close(handle);
    return IllegalSize;
  }
  bool tooLarge = false;
  uint16_t size = KeptLength(utf8, length, tooLarge);
  if (tooLarge) common::ShowError(TooLarge);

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
  Text.TextBuffer.segment = segment;
  Text.TextBuffer.count = 0;
  uint8_t* text = dos::SegmentBytes(segment);

  uint16_t done = 0;
  ok = FillText(source, utf8, text, size, done);
  Text.TextBuffer.count = done;
  if (!ok || done != size) {
    dos::Close(handle);
    FreeTextBuffer();
    return ReadFailed;
  }

  // No byte makes a file illegal: TranslateChar turns every byte without a
  // product code into a question mark, so every text can be converted.

  // The block has no room to append a line end, so the last byte becomes one.
  if (text[size - 1] != LF) text[size - 1] = LF;

  if (dos::Close(handle) != dos::Success) common::ShowError(CloseFailed);
  return 0;
}

int LoadTextBytes(const uint8_t* bytes, uint32_t length, bool& tooLarge) {
  FreeTextBuffer();
  tooLarge = false;
  if (length == 0) return IllegalSize;
  MemoryTextSource source{bytes, length};
  bool ok = true;
  const Utf8Facts utf8 = ScanUtf8(source, ok);
  if (utf8.convert && utf8.characters == 0) return IllegalSize;
  const uint16_t size = KeptLength(utf8, length, tooLarge);
  HostText.resize(size);
  uint16_t done = 0;
  FillText(source, utf8, HostText.data(), size, done);
  if (HostText[size - 1] != LF) HostText[size - 1] = LF;
  Text.TextBuffer = {0, size};
  return 0;
}

void FreeTextBuffer() {
  if (Text.TextBuffer.segment == 0) {
    HostText.clear();
    Text.TextBuffer.count = 0;
    return;
  }
  if (dos::Free(Text.TextBuffer.segment) != dos::Success) {
    FatalStop("We had trouble releasing memory");
  }
  Text.TextBuffer = {};
}

uint16_t NextLineStart(uint16_t start) {
  const uint8_t* text = TextBytes();
  if (!text) return NoLine;
  const void* lf = start < Text.TextBuffer.count
                       ? std::memchr(text + start, LF, Text.TextBuffer.count - start)
                       : nullptr;
  if (!lf) return NoLine;
  const auto at = static_cast<uint16_t>(static_cast<const uint8_t*>(lf) - text);
  return at + 1u >= Text.TextBuffer.count ? NoLine : static_cast<uint16_t>(at + 1);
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
  for (uint32_t p = start; p < Text.TextBuffer.count && text[p] != LF; ++p) {
    col = text[p] == Tab ? NextTabStop(col) : static_cast<uint16_t>(std::min(col + 1, 0xFFFF));
  }
  return col;
}

uint16_t BlockWidth(uint16_t start, uint16_t count) {
  const uint8_t* text = TextBytes();
  uint16_t widest = 0;
  uint16_t col = 0;
  if (!text) return widest;
  const uint32_t end = std::min<uint32_t>(uint32_t{start} + count, Text.TextBuffer.count);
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
  PrintMsg("%c%w%pQarvTxt %s%p%s", common::Colours.ColourScheme[2], 0, 0, 80, 2, 25, 0, Version,
           20, 1, screen::CopyrightLine);
  PrintMsg("%c%p%s", 0x0F, 0, 4, message);
  screen::SetCursorPos(0, 5);
  screen::ShowCursor();
  dos::Exit(0);
}

}  // namespace textimg
