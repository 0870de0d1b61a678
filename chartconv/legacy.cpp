// The legacy chart reader: a 4-byte header (columns, rows) and one stream of
// words over the whole chart, in which only blanks are run-length coded.
#include "chartconv/legacy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/colours.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "screen/screen.h"

namespace chartconv {

LegacyState Legacy;

namespace {

// Columns 7-72 of rows 11-14.
const screen::Rect WarningRect{7, 11, 72, 14};

const platform::RunReset reset([] { Legacy = {}; });

uint16_t FromLittle(uint16_t word) {
  if constexpr (std::endian::native == std::endian::little) return word;
  return static_cast<uint16_t>((word >> 8) | (word << 8));
}

}  // namespace

void ShowShortChartWarning(uint16_t missing) {
  // A box of its own where the batch's error boxes stand, put back after the
  // key: the batch's key legend and frames stay as they were, and each
  // warning shows its own count alone.
  static uint8_t saved[66 * 4 * 2 + 4];
  screen::SaveRect(WarningRect, saved);
  screen::PrintMsg("%c%wd%p%l", common::Colours.ColourScheme[10], 7, 11, 66, 4, 10, 12);
  screen::PrintMsg("warning:  The chart was not as big as it should have been \r");
  screen::PrintMsg("we say there is %dd more to go", missing);
  screen::GetKey();  // any key, discarded
  screen::RestoreRect(saved);
}

namespace {

// The filling of ChartGrid's rows, in locals while it runs: the grid's
// counters are words like its records, so every store of a word would
// otherwise reload them.
struct RowFiller {
  ChartGridRecord& g;
  uint16_t* out;
  uint32_t column, runCell, runLength, missing;
  const uint32_t columns;

  explicit RowFiller(ChartGridRecord& grid)
      : g(grid),
        out(grid.rowData + grid.rowDataWords),
        column(grid.column),
        runCell(grid.runCell),
        runLength(grid.runLength),
        missing(grid.missing),
        columns(grid.columns) {}

  ~RowFiller() {
    g.rowDataWords = static_cast<uint32_t>(out - g.rowData);
    g.column = static_cast<uint16_t>(column);
    g.runCell = static_cast<uint16_t>(runCell);
    g.runLength = static_cast<uint16_t>(runLength);
    g.missing = static_cast<uint16_t>(missing);
    g.fillPosition = static_cast<uint16_t>(g.cellCount - missing);
  }

  // The run so far into the row's record.
  void Record() {
    if (runLength > 1) *out++ = static_cast<uint16_t>(0x8000 | runLength);
    *out++ = static_cast<uint16_t>(runCell);
  }

  // n more cells of cell that end before the row does: the run grows, or
  // the one so far is recorded and a new one begins. A piece of no cells
  // changes nothing.
  void Within(uint32_t cell, uint32_t n) {
    if (n == 0) return;
    if (cell != runCell && runLength != 0) {
      Record();
      runLength = 0;
    }
    runCell = cell;
    runLength += n;
    column += n;
    missing -= n;
  }

  // n cells of cell, n at most missing, across as many row ends as they
  // reach: a row ended gets its last run and its count word, and the next
  // one is begun while cells are still to come.
  void Across(uint32_t cell, uint32_t n) {
    while (n != 0) {
      const uint32_t take = std::min(n, columns - column);
      Within(cell, take);
      n -= take;
      if (column == columns) EndRow();
    }
  }

  void EndRow() {
    Record();
    g.rowData[g.rowStart] = static_cast<uint16_t>(out - (g.rowData + g.rowStart + 1));
    column = 0;
    runLength = 0;
    if (missing != 0) {
      g.rowStart = static_cast<uint32_t>(out - g.rowData);
      *out++ = 0;
    }
  }

  void Put(uint32_t cell, uint32_t n) {
    if (column + n < columns) {
      Within(cell, n);
    } else {
      Across(cell, n);
    }
  }
};

// The grid set up for columns x rows cells, its first row begun.
void BeginRows(ChartGridRecord& g, uint16_t columns, uint16_t rows) {
  g.columns = columns;
  g.rows = rows;
  g.cellCount = static_cast<uint16_t>(columns * rows);
  g.missing = g.cellCount;
  g.fillPosition = 0;
  g.column = 0;
  g.runLength = 0;
  g.rowStart = 0;
  g.rowData[0] = 0;
  g.rowDataWords = 1;
}

}  // namespace

void SetChartCells(ChartGridRecord& grid, uint16_t columns, uint16_t rows, const ChartCell* cells) {
  BeginRows(grid, columns, rows);
  RowFiller f(grid);
  for (uint32_t i = 0; i < grid.cellCount; ++i) f.Put(cells[i], 1);
}

namespace {

// count little-endian words at bytes (aligned or not) into ChartGrid's rows.
uint32_t WordAt(const uint8_t* at) {
  uint16_t little;
  std::memcpy(&little, at, 2);
  return FromLittle(little);
}

void TranslateBodyBytes(const uint8_t* bytes, size_t count) {
  RowFiller f(Legacy.ChartGrid);
  if (f.missing == 0) return;
  const uint8_t* at = bytes;
  const uint8_t* const end = bytes + 2 * count;
  while (at != end) {
    // Most words go on the run before them: they are counted in a loop of
    // its own, up to the row's last cell, and added to the run at once.
    const uint32_t cell = f.runCell;
    const size_t room = std::min<size_t>(static_cast<size_t>(end - at) / 2, f.columns - f.column - 1);
    const uint8_t* const from = at;
    const uint8_t* const stop = at + 2 * room;
    while (at != stop && WordAt(at) == cell) at += 2;
    const auto same = static_cast<uint32_t>(at - from) / 2;
    f.runLength += same;
    f.column += same;
    f.missing -= same;
    if (at == end) return;
    const uint32_t word = WordAt(at);
    at += 2;
    const bool run = word & 0x8000;
    const uint32_t n = run ? word & 0x7FFF : 1;
    // A piece that ends before the row does cannot reach past the chart's
    // last cell either.
    if (f.column + n < f.columns) {
      f.Within(run ? BlankCell : word, n);
    } else {
      f.Across(run ? BlankCell : word, std::min(n, f.missing));
      if (f.missing == 0) return;
    }
  }
}

}  // namespace

void TranslateLegacyWords(const uint16_t* words, uint16_t count) {
  TranslateBodyBytes(reinterpret_cast<const uint8_t*>(words), count);
}

namespace {

// The header's verdict: the grid set up for its cells, or why there is no
// chart. got is how many of its 4 bytes the file held; header has room for
// all 4.
LegacyResult TakeLegacyHeader(const uint8_t* header, uint16_t got) {
  if (got == 0) return LegacyEmpty;
  // A header cut short is refused, never completed with an earlier file's
  // bytes. The chart file holds 300 rows, so a taller chart cannot be
  // written whole and is refused too.
  uint32_t columns = header[0] | (header[1] << 8);
  uint32_t rows = header[2] | (header[3] << 8);
  uint32_t cells = columns * rows;
  if (got < 4 || cells == 0 || cells > MaxChartCells || rows > ChartFileRows) {
    return LegacyInvalidHeader;
  }
  BeginRows(Legacy.ChartGrid, static_cast<uint16_t>(columns), static_cast<uint16_t>(rows));
  return LegacyOk;
}

// After the body: LegacyOk, or LegacyShort with the cells the file did not
// supply made blank.
LegacyResult FinishLegacyChart() {
  ChartGridRecord& g = Legacy.ChartGrid;
  if (g.missing == 0) return LegacyOk;
  // No chart may carry cells of the one converted before it.
  const uint16_t missing = g.missing;
  RowFiller(g).Across(BlankCell, missing);
  g.missing = missing;
  return LegacyShort;
}

}  // namespace

LegacyResult LoadLegacyChart(const char* path) {
  uint16_t handle;
  if (dos::Open(path, dos::OpenRead, handle) != dos::Success) return LegacyCannotOpen;

  uint8_t header[4] = {};
  uint16_t done = 0;
  if (dos::Read(handle, header, 4, done) != dos::Success) done = 0;
  const LegacyResult taken = TakeLegacyHeader(header, done);
  if (taken != LegacyOk) {
    dos::Close(handle);
    return taken;
  }

  // The whole file is read, also past the last cell it needs.
  do {
    if (dos::Read(handle, Legacy.ChartBuffer, ChartBufferBytes, done) != dos::Success) break;
    if (Legacy.ChartGrid.missing != 0) TranslateLegacyWords(Legacy.ChartBuffer, done / 2);
  } while (done == ChartBufferBytes);
  dos::Close(handle);

  const LegacyResult result = FinishLegacyChart();
  if (result == LegacyShort) ShowShortChartWarning(Legacy.ChartGrid.missing);
  return result;
}

LegacyResult DecodeLegacyChart(const uint8_t* bytes, size_t size) {
  uint8_t header[4] = {};
  const auto got = static_cast<uint16_t>(std::min<size_t>(size, 4));
  if (got != 0) std::memcpy(header, bytes, got);
  const LegacyResult taken = TakeLegacyHeader(header, got);
  if (taken != LegacyOk) return taken;
  // The reads' chunks are of whole words: the words are those LoadLegacyChart
  // takes, an odd last byte ignored as it is there.
  if (size > 4) TranslateBodyBytes(bytes + 4, (size - 4) / 2);
  return FinishLegacyChart();
}

}  // namespace chartconv
