// Legacy charts (.cht) from readable text: a chart drawn with code page 437
// glyphs (box drawing and all) written as UTF-8, one line per row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct DrawnChart {
  uint16_t columns = 0;
  uint16_t rows = 0;
  std::vector<uint16_t> cells;  // rows * columns, row after row
};

// Reads text into chart: each line a row, each glyph one cell holding its
// code page 437 byte; short lines are padded with blanks. columns 0 takes
// the longest line. False, with error naming the line and column, for a
// glyph code page 437 lacks or a line longer than columns.
bool ChartFromText(const std::string& text, uint16_t columns, DrawnChart& chart,
                   std::string& error);

// The legacy file: columns and rows, then the cells with every run of two
// or more blanks as one run word (a run goes on across row ends, as the
// format allows). cells may be fewer than columns * rows (a short chart);
// every cell must have bit 15 clear.
std::vector<uint8_t> EncodeLegacyChart(uint16_t columns, uint16_t rows,
                                       const std::vector<uint16_t>& cells);

// A legacy 80 x 300 chart as charts are drawn: mostly blanks, lines and
// boxes, some text, in runs of 1 to 12 cells; each seed a different one.
std::vector<uint8_t> DrawnLegacyChart(unsigned seed);

}  // namespace tools
