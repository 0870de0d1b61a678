// The letter styles. They differ only in how many cells across and rows down
// a character takes and in the style codes of those cells, so one row pass
// serves them all.
#include "textimg/styles.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc/machine.h"
#include "textimg/image.h"
#include "textimg/text.h"

namespace textimg {

StyleState Styles;

const uint8_t SpecialCharTable[48] = {
    0x15, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x87,  // 0x80-0x87
    0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x90,  // 0x88-0x8F
    0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,  // 0x90-0x97
    0x9C, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA8,  // 0x98-0x9F
    0xAD, 0xE1, 0xE6, 0xF8, 0x9C, 0xE9, 0xED, 0xAF,  // 0xA0-0xA7
    0x14, 0x9F, 0x86, 0x8F, 0x91, 0x92, 0x9B, 0x9D,  // 0xA8-0xAF
};

namespace {

const platform::RunReset reset([] { Styles = {}; });

constexpr uint8_t Tab = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t CtrlZ = 0x1A;
constexpr uint8_t Space = 0x20;

struct StyleShape {
  uint16_t across;           // cells per text column
  uint16_t down;             // rows per text line
  uint16_t codes[2][2];      // [row][cell]: the high byte of a letter's cells
};

const StyleShape Shapes[StyleCount] = {
    {1, 1, {{0x0000, 0}, {0, 0}}},            // Normal
    {1, 1, {{0x0100, 0}, {0, 0}}},            // Bold
    {1, 2, {{0x0B00, 0}, {0x0C00, 0}}},       // High
    {2, 1, {{0x0D00, 0x0E00}, {0, 0}}},       // Wide
    {2, 1, {{0x0F00, 0x1000}, {0, 0}}},       // Fat
    {2, 2, {{0x1100, 0x1200}, {0x1300, 0x1400}}},  // Title
};

// The cells each text byte gives in one row of a style, so that a letter
// and a blank cost one table look-up: a blank is BlankCell in every cell
// across, a letter its style code with its product character. In cell 0 the
// bytes that end a line or move to a tab stop have values no cell can have.
struct ByteCells {
  uint16_t cell[2][256];  // [cell across][byte]
};
constexpr uint16_t EndsLine = 0xFFFF;
constexpr uint16_t MovesToTab = 0xFFFE;

// The tables of every row of every style, made on first use.
const ByteCells& CellsOf(uint16_t style, uint16_t row) {
  static const auto tables = [] {
    std::array<std::array<ByteCells, 2>, StyleCount> t{};
    for (int s = 0; s < StyleCount; ++s) {
      for (int r = 0; r < 2; ++r) {
        const uint16_t* codes = Shapes[s].codes[r];
        ByteCells& cells = t[s][r];
        for (int b = 0; b < 256; ++b) {
          const uint8_t c = TranslateChar(static_cast<uint8_t>(b));
          cells.cell[0][b] = static_cast<uint16_t>(codes[0] | c);
          cells.cell[1][b] = static_cast<uint16_t>(codes[1] | c);
        }
        for (uint8_t end : {CR, LF, CtrlZ}) cells.cell[0][end] = EndsLine;
        cells.cell[0][Tab] = MovesToTab;
        cells.cell[0][Space] = cells.cell[1][Space] = BlankCell;
      }
    }
    return t;
  }();
  return tables[style][row];
}

// The row buffer of the image writer filled through a local cursor, as
// PutCell fills it: a row longer than the buffer is passed on when the next
// cell arrives. Every cell of an image goes through here.
class RowCursor {
 public:
  void Put(uint16_t cell) {
    if (n_ == RowCells) [[unlikely]] {
      ImageWriter.rowCount = static_cast<uint16_t>(n_);
      EndRow();
      n_ = 0;
    }
    ImageWriter.row[n_++] = cell;
  }
  ~RowCursor() { ImageWriter.rowCount = static_cast<uint16_t>(n_); }

 private:
  int n_ = ImageWriter.rowCount;
};

// One row of the line at p; returns the start of the next line.
uint32_t RowPass(const uint8_t* text, uint32_t p, uint16_t width, bool twoAcross,
                 const ByteCells& cells) {
  // Past the end of the text reads as a line end, so a block that claims
  // more lines than the text holds gives blank rows, not a read outside it.
  const uint32_t count = Text.TextBuffer.count;
  auto at = [text, count](uint32_t q) { return q < count ? text[q] : LF; };
  uint16_t col = 0;
  {
    RowCursor row;
    auto blank = [&row, twoAcross] {
      row.Put(BlankCell);
      if (twoAcross) row.Put(BlankCell);
    };
    for (;;) {
      // Letters and blanks, most of any line, up to the width or the end of
      // the text.
      const uint32_t left = p < count ? count - p : 0;
      const uint32_t runEnd = p + std::min<uint32_t>(width - col, left);
      uint32_t q = p;
      for (; q < runEnd; ++q) {
        const uint16_t cell = cells.cell[0][text[q]];
        if (cell >= MovesToTab) break;
        row.Put(cell);
        if (twoAcross) row.Put(cells.cell[1][text[q]]);
      }
      col = static_cast<uint16_t>(col + (q - p));
      p = q;
      if (col >= width || cells.cell[0][at(p)] != MovesToTab) break;
      const uint16_t stop = NextTabStop(col);
      while (col < stop && col < width) {
        blank();
        ++col;
      }
      ++p;
    }
    // The next row is the next line, as the selection screen counts lines:
    // whatever follows the visible text up to the LF (text wider than the
    // block, a second CR, what a Ctrl-Z hides) is dropped.
    const void* lf = p < count ? std::memchr(text + p, LF, count - p) : nullptr;
    p = lf ? static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - text) + 1
           : std::max(p, count) + 1;
    for (; col < width; ++col) blank();
  }
  EndRow();
  return p;
}

void Render(uint16_t style, uint16_t first, uint16_t lines, uint16_t width) {
  const StyleShape& shape = Shapes[style];
  PutWord(static_cast<uint16_t>(width * shape.across));
  PutWord(static_cast<uint16_t>(lines * shape.down));
  // With no text loaded (count 0) every row reads as empty.
  const uint8_t* text = TextBytes();
  uint32_t p = first;
  for (uint16_t n = 0; n < lines; ++n) {
    const uint32_t lineStart = p;
    for (uint16_t row = 0; row < shape.down; ++row) {
      p = RowPass(text, lineStart, width, shape.across == 2, CellsOf(style, row));
    }
  }
}

using Renderer = void (*)(uint16_t, uint16_t, uint16_t);

const Renderer Renderers[StyleCount] = {RenderNormal, RenderBold, RenderHigh,
                                        RenderWide,   RenderFat,  RenderTitle};

}  // namespace

uint16_t StyleBytes(uint16_t style) {
  const StyleShape& shape = Shapes[style < StyleCount ? style : StyleNormal];
  return static_cast<uint16_t>(2 * shape.across * shape.down);
}

uint8_t TranslateChar(uint8_t byte) {
  if (byte < 0x80 && byte != 0x14 && byte != 0x15) return byte;
  for (int k = 0; k < 48; ++k) {
    if (SpecialCharTable[k] == byte) return static_cast<uint8_t>(0x80 + k);
  }
  return '?';
}

void RenderNormal(uint16_t first, uint16_t lines, uint16_t width) {
  Render(StyleNormal, first, lines, width);
}
void RenderBold(uint16_t first, uint16_t lines, uint16_t width) {
  Render(StyleBold, first, lines, width);
}
void RenderHigh(uint16_t first, uint16_t lines, uint16_t width) {
  Render(StyleHigh, first, lines, width);
}
void RenderWide(uint16_t first, uint16_t lines, uint16_t width) {
  Render(StyleWide, first, lines, width);
}
void RenderFat(uint16_t first, uint16_t lines, uint16_t width) {
  Render(StyleFat, first, lines, width);
}
void RenderTitle(uint16_t first, uint16_t lines, uint16_t width) {
  Render(StyleTitle, first, lines, width);
}

namespace {

// The block's lines in LetterStyle into the image writer, flushed.
void RenderBlock(const ImageBlock& block) {
  const uint16_t span = block.currentLine > block.startLine
                            ? block.currentLine - block.startLine
                            : block.startLine - block.currentLine;
  uint16_t lines = static_cast<uint16_t>(span + 1);
  if (lines > block.allowedLines) lines = block.allowedLines;
  const uint16_t first = block.startPos < block.currentPos ? block.startPos : block.currentPos;
  const uint16_t style = Styles.LetterStyle < StyleCount ? Styles.LetterStyle : StyleNormal;
  Renderers[style](first, lines, block.blockWidth);
  FlushImage();
}

}  // namespace

int WriteImage(const ImageBlock& block) {
  RenderBlock(block);
  return CloseImageFile();
}

void RenderImage(const ImageBlock& block, std::vector<uint8_t>& out) {
  OpenImageMemory(out);
  RenderBlock(block);
  ImageWriter = {};
}

}  // namespace textimg
