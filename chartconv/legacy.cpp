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

void ExpandLegacyWords(const uint16_t* words, uint16_t count) {
  // Through locals: the grid's counters are words like its cells, so every
  // store to a cell would otherwise reload them.
  ChartGridRecord& g = Legacy.ChartGrid;
  ChartCell* at = g.cells + g.fillPosition;
  uint32_t missing = g.missing;
  for (const uint16_t* w = words; w != words + count && missing != 0; ++w) {
    uint16_t word = FromLittle(*w);
    if (word & 0x8000) {
      uint32_t n = std::min<uint32_t>(word & 0x7FFF, missing);
      at = std::fill_n(at, n, BlankCell);
      missing -= n;
    } else {
      *at++ = word;
      --missing;
    }
  }
  g.fillPosition = static_cast<uint16_t>(at - g.cells);
  g.missing = static_cast<uint16_t>(missing);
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
  ChartGridRecord& g = Legacy.ChartGrid;
  g.columns = static_cast<uint16_t>(columns);
  g.rows = static_cast<uint16_t>(rows);
  g.cellCount = static_cast<uint16_t>(cells);
  g.missing = g.cellCount;
  g.fillPosition = 0;
  return LegacyOk;
}

// After the body: LegacyOk, or LegacyShort with the cells the file did not
// supply made blank.
LegacyResult FinishLegacyChart() {
  ChartGridRecord& g = Legacy.ChartGrid;
  if (g.missing == 0) return LegacyOk;
  // No chart may carry cells of the one converted before it.
  for (uint32_t i = g.fillPosition; i < g.cellCount; ++i) g.cells[i] = BlankCell;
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
    if (Legacy.ChartGrid.missing != 0) ExpandLegacyWords(Legacy.ChartBuffer, done / 2);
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
  // Through ChartBuffer in the reads' chunks, so the words are aligned and
  // taken exactly as LoadLegacyChart takes them.
  for (size_t at = 4; at < size && Legacy.ChartGrid.missing != 0; at += ChartBufferBytes) {
    const size_t chunk = std::min<size_t>(size - at, ChartBufferBytes);
    std::memcpy(Legacy.ChartBuffer, bytes + at, chunk);
    ExpandLegacyWords(Legacy.ChartBuffer, static_cast<uint16_t>(chunk / 2));
  }
  return FinishLegacyChart();
}

}  // namespace chartconv
