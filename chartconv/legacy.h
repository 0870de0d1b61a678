// The legacy chart reader: a chart file of Qarvel I, II and II+ (.cht) into
// the ChartGrid.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chartconv {

// A cell copied unchanged from the legacy file to the chart file; 0x0020 is
// the blank.
using ChartCell = uint16_t;

inline constexpr ChartCell BlankCell = 0x0020;
inline constexpr uint32_t MaxChartCells = 24000;
// The chart file holds exactly this many row records.
inline constexpr uint16_t ChartFileRows = 300;

// The most words the chart's rows take in the chart file: each row's count
// word, and at most one word a cell (a run of two or more cells is two).
inline constexpr uint32_t MaxRowDataWords = MaxChartCells + ChartFileRows;

// The chart as the chart file records it, filled straight from the legacy
// words: no cell is kept, and nothing is encoded twice.
struct ChartGridRecord {
  // The records of rows 0 to rows - 1, each its word count n and n words:
  // a run of two or more equal cells as 0x8000 | length and the cell, any
  // other cell as itself. Room after them for the filling's stores ahead
  // (whole vectors of 32 words).
  uint16_t rowData[MaxRowDataWords + 64] = {};
  uint32_t rowDataWords = 0;  // the words of the records filled so far
  uint16_t columns = 0;
  uint16_t rows = 0;
  uint16_t cellCount = 0;  // columns * rows
  // While decoding, the cells still to fill; after it, those the file did
  // not supply.
  uint16_t missing = 0;
  uint16_t fillPosition = 0;
  // While filling: the current row's column, the run of equal cells not yet
  // recorded (its cell and length, 0 at a row's start) and where the row's
  // count word is.
  uint16_t column = 0;
  uint16_t runCell = 0;
  uint16_t runLength = 0;
  uint32_t rowStart = 0;
};

inline constexpr uint16_t ChartBufferBytes = 8000;

// The reader's state for one run, zeros at start.
struct LegacyState {
  // The one chart of the run.
  ChartGridRecord ChartGrid;
  // The 8000-byte buffer that holds the legacy file's chunks while reading
  // and the chart file's output while writing (reading is over before
  // writing begins). As 16-bit words; the bytes in it are the file's,
  // little-endian.
  uint16_t ChartBuffer[ChartBufferBytes / 2] = {};
};
extern LegacyState Legacy;

enum LegacyResult {
  LegacyOk,             // the grid holds cellCount cells of the file
  LegacyShort,          // the body ended early; the warning has been shown
  LegacyCannotOpen,     // error 20 is the caller's
  LegacyEmpty,          // no bytes at all: passed over without a message
  LegacyInvalidHeader,  // error 19 is the caller's
};

// Reads the file at path (a DOS path) into ChartGrid. The file is closed
// again whatever the result. A header of fewer than 4 bytes, a cell count of
// 0 or above 24000 and more than 300 rows are an invalid header. Cells a
// short body does not supply are blank.
LegacyResult LoadLegacyChart(const char* path);

// The same reading of a whole legacy file held in memory (bytes, size of
// them): the same results but LegacyCannotOpen, and nothing shown, so a
// LegacyShort's warning (ChartGrid.missing cells) is the caller's.
LegacyResult DecodeLegacyChart(const uint8_t* bytes, size_t size);

// Decodes count body words (little-endian, as read) into ChartGrid's rows
// from fillPosition on, until missing is 0: a word with bit 15 set is a run
// of (word & 0x7FFF) blanks, any other word one cell.
void TranslateLegacyWords(const uint16_t* words, uint16_t count);

// The ways of finding and recording the runs: the plain C++, SSE2, AVX2,
// and AVX-512 (F, BW, VL, VBMI2) in passes over a list: the changes alone
// listed, then each row's records made from its part of the list. All give
// the same records; the fastest the processor has is taken at the first
// chart.
enum class TranslationPath { Plain, Sse2, Avx2, Avx512 };

// The path taken at the first chart: the fastest the processor has.
TranslationPath FastestTranslationPath();
// For tests: translates by path from now on. False, and nothing changed,
// when the processor lacks it.
bool SetTranslationPath(TranslationPath path);

// Sets grid to a chart of columns x rows cells (at most MaxChartCells, rows
// at most ChartFileRows), row after row, as a whole file would. Every cell
// has bit 15 clear, as the cells of a legacy file have.
void SetChartCells(ChartGridRecord& grid, uint16_t columns, uint16_t rows, const ChartCell* cells);

// The warning for a short chart in a box over columns 7-72 of rows 11-14;
// waits for a key and puts back what the box covered.
void ShowShortChartWarning(uint16_t missing);

}  // namespace chartconv
