// A chart or an image as it looks: its cells in their colours and letter
// styles, through the terminal's own attributes (--color) or drawn with a
// PC console font into a PNG file (--png).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools {

// The cells of a chart (the high byte, where not 0, the cell's PC
// attribute) or of an image (the high byte its style code).
struct Picture {
  uint32_t width = 0, height = 0;
  bool image = false;
  std::vector<uint16_t> cells;
};

// How one cell looks: the code page 437 glyph, the PC attribute, bold, and
// which part of the glyph, scaled by across and down, the cell shows (a
// wide letter's right half: across 2, partX 1).
struct CellLook {
  uint8_t glyph = 0x20;
  uint8_t attribute = 0x07;
  bool bold = false;
  uint8_t across = 1, down = 1, partX = 0, partY = 0;
};
CellLook LookOf(const Picture& picture, uint32_t x, uint32_t y);

// The rows with ANSI SGR attributes: the PC colours (blue-green-red turned
// into ANSI's red-green-blue), bold for bold letters, a wide letter as the
// full-width form of its character, a tall one in its upper cell.
std::string ColourText(const Picture& picture);

// A PC console font (PSF 1 or 2, gzipped or not) with its Unicode table.
struct ConsoleFont {
  uint32_t width = 0, height = 0, bytesPerRow = 0;
  std::vector<uint8_t> glyphs;  // each glyph height * bytesPerRow bytes
  std::map<char32_t, uint32_t> glyphOf;
};
bool LoadConsoleFont(const std::string& path, ConsoleFont& font, std::string& error);
// Whether the glyph of the code page 437 byte has its pixel (x, y) set; a
// byte the font lacks shows as a question mark.
bool GlyphPixel(const ConsoleFont& font, uint8_t cp437, uint32_t x, uint32_t y);

// The picture's pixels, row after row, each 0xRRGGBB: a cell is the font's
// width by its height.
std::vector<uint32_t> Pixels(const Picture& picture, const ConsoleFont& font);

// Whether this build writes PNG files (it has libpng).
bool CanWritePng();
// The pixels as an 8-bit RGB PNG file at path ("-": standard output).
bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, uint32_t width,
              uint32_t height, std::string& error);

}  // namespace tools
