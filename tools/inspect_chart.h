// The chart part of the inspector: checks a legacy chart (.cht) or a chart
// file (.qcd) byte by byte and decodes its cells.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

struct ChartInspection {
  bool wellFormed = false;
  // The first fault, with the byte offset it was found at; empty when
  // well formed.
  std::string fault;
  // Things the converter passes over without a word (data after the last
  // cell, an odd last byte); they do not make the file ill-formed.
  std::vector<std::string> notes;
  uint16_t columns = 0;
  uint16_t rows = 0;
  uint32_t records = 0;       // chart file: row records (300)
  uint32_t emptyRecords = 0;  // chart file: records of count 0
  uint32_t words = 0;         // legacy: body words; chart file: row data words
  uint32_t runWords = 0;      // legacy: blank runs; chart file: run pairs
  std::vector<uint16_t> cells;  // rows * columns, row after row
};

// A legacy chart: 2-byte columns and rows, then words that are a cell (bit
// 15 clear) or a run of (word & 0x7FFF) blanks. Ill-formed: empty, a header
// cut short, a cell count of 0 or above 24000, more than 300 rows, a body
// that ends before the last cell.
ChartInspection InspectLegacyChart(const std::vector<uint8_t>& bytes);

// A chart file: the fixed 572-byte header with the row data's length at
// offset 202, then 300 row records (count n, n words), a run being
// 0x8000 | k (k >= 2) and its value. Every non-empty record holds the same
// number of cells, and empty ones only follow the last row.
ChartInspection InspectChartFile(const std::vector<uint8_t>& bytes);

// The rows as UTF-8 text, each cell's low byte as its code page 437 glyph,
// one line per row, trailing blanks dropped.
std::string ChartText(const ChartInspection& chart);

// The facts of a well-formed chart, under name, and unless factsOnly its rows.
std::string ChartReport(const std::string& name, const ChartInspection& chart, bool legacy,
                        bool factsOnly);

// Inspects the file at path by its extension (.cht legacy, anything else a
// chart file): its facts and, unless factsOnly, its rows to out; a fault to
// err. Returns 0 for a well-formed file, 1 for an ill-formed one, 2 when the
// file cannot be read.
int InspectChartPath(const std::string& path, bool legacy, bool factsOnly, std::ostream& out,
                     std::ostream& err);

}  // namespace tools
