// The six letter styles and the rendering of a block of text lines into an
// image file.
#pragma once

#include <cstdint>
#include <vector>

namespace textimg {

inline constexpr uint16_t StyleNormal = 0;
inline constexpr uint16_t StyleBold = 1;
inline constexpr uint16_t StyleHigh = 2;
inline constexpr uint16_t StyleWide = 3;
inline constexpr uint16_t StyleFat = 4;
inline constexpr uint16_t StyleTitle = 5;
inline constexpr uint16_t StyleCount = 6;

struct StyleState {
  // The style chosen in the font window.
  uint16_t LetterStyle = StyleNormal;
};
extern StyleState Styles;

// Bytes one text character takes in the uncompressed image: 2, 4 or 8.
uint16_t StyleBytes(uint16_t style);

// The 48 code page 437 bytes with a product code: position k gives 0x80 + k.
// 0x9C stands twice; the first wins.
extern const uint8_t SpecialCharTable[48];

// The product's code of a text byte: 0x00-0x7F as they are (but 0x14 and
// 0x15), the special characters 0x80-0xAF, else a question mark.
uint8_t TranslateChar(uint8_t byte);

// The chosen block, as the selection screen holds it: the start line and
// the current line (numbers and positions in the text), the lines allowed
// at the block width, and the block width in text columns.
struct ImageBlock {
  uint16_t startLine;
  uint16_t startPos;
  uint16_t currentLine;
  uint16_t currentPos;
  uint16_t allowedLines;
  uint16_t blockWidth;
};

// Renders the block in LetterStyle into the image file just opened
// (OpenImageFile) and closes it. 0 when the file was written whole, 1 when
// a write failed: the user has been told and the incomplete file removed.
int WriteImage(const ImageBlock& block);

// The bytes WriteImage writes for block, into out, with no file and nothing
// shown.
void RenderImage(const ImageBlock& block, std::vector<uint8_t>& out);

// Each writes the header and every row of one image of lines text lines
// from first, width text columns wide; none flushes or closes.
void RenderNormal(uint16_t first, uint16_t lines, uint16_t width);
void RenderBold(uint16_t first, uint16_t lines, uint16_t width);
void RenderHigh(uint16_t first, uint16_t lines, uint16_t width);
void RenderWide(uint16_t first, uint16_t lines, uint16_t width);
void RenderFat(uint16_t first, uint16_t lines, uint16_t width);
void RenderTitle(uint16_t first, uint16_t lines, uint16_t width);

}  // namespace textimg
