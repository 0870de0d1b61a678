// The image part of the inspector: checks a Qarvel 3 image file (.img) word
// by word and decodes its cells.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

struct ImageInspection {
  bool wellFormed = false;
  // The first fault, with the byte offset it was found at; empty when well
  // formed.
  std::string fault;
  // Things a reader gets past but the writer never makes (a blank written as
  // a cell, an image over the 65,535-byte limit).
  std::vector<std::string> notes;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t words = 0;     // row words after the header
  uint32_t runWords = 0;  // of them blank runs
  // How many cell words carry each style code (the high byte); blanks in
  // runs are not counted. 256 entries.
  std::vector<uint32_t> styleCells = std::vector<uint32_t>(256, 0);
  std::vector<uint16_t> cells;  // height * width, row after row
};

// Width and height, then the rows: a word with bit 15 set is a run of
// (word & 0x7FFF) blanks, any other word one cell. Ill-formed: a header cut
// short, a run of 0, a run past its row's end, an unknown style code, a
// style code on a blank, rows that end early, anything after the last row.
ImageInspection InspectImage(const std::vector<uint8_t>& bytes);

// The rows as UTF-8 text, each cell as the code page 437 glyph of its
// character (a styled cell shows its character, so a wide letter shows
// twice), one line per row, trailing blanks dropped.
std::string ImageText(const ImageInspection& image);

// The facts of a well-formed image, under name, and unless factsOnly its rows.
std::string ImageReport(const std::string& name, const ImageInspection& image, bool factsOnly);

// Facts and, unless factsOnly, the rows to out; a fault to err. 0 well
// formed, 1 ill-formed, 2 the file cannot be read.
int InspectImagePath(const std::string& path, bool factsOnly, std::ostream& out,
                     std::ostream& err);

}  // namespace tools
