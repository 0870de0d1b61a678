/*
 * Feeds LoadLegacyChart files built from header and cell words, then checks its result code and
 * the grid it leaves. WithFiles writes the files into the start folder and runs the test body on a
 * machine. Loads within one body share one grid, which lets a test look for cells left over from
 * an earlier chart. GridCells reads that grid by encoding it as a chart file and inspecting the
 * result, so the cell checks pass through the writer too.
 */
#include "chartconv/legacy.h"

#include <gtest/gtest.h>

#include <vector>

#include "chartconv/writer.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "tests/chartconv/chart_files.h"
#include "tests/support/screen_expect.h"
#include "tools/inspect_chart.h"

namespace {

using chart_test::Bytes;
using chart_test::Words;
// Refers to the loader's own grid, not a copy: a later load changes what it shows.
chartconv::ChartGridRecord& ChartGrid = chartconv::Legacy.ChartGrid;
using chartconv::LoadLegacyChart;

// Four bytes: columns first, then rows.
Bytes Header(uint16_t columns, uint16_t rows) { return Words({columns, rows}); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Cells 1, 2, 3, ... (no blanks, bit 15 clear).
std::vector<uint16_t> Counting(size_t n) {
  std::vector<uint16_t> cells(n);
  // The values run from 0x0100 to at most 0x7EFF, so none looks like a run word or a blank (0x20).
  // Up to 32256 cells they are all different, so a misplaced cell shows.
  for (size_t i = 0; i < n; ++i) cells[i] = static_cast<uint16_t>(0x0100 + i % 0x7E00);
  return cells;
}

// The grid's cells, as the chart file made of it holds them.
std::vector<uint16_t> GridCells() {
  std::vector<uint8_t> file;
  chartconv::EncodeChartFile(ChartGrid, file);
  tools::ChartInspection chart = tools::InspectChartFile(file);
  // A fault is reported without ending the test; the cells found are still returned for the
  // caller's comparison.
  EXPECT_TRUE(chart.wellFormed) << chart.fault;
  EXPECT_EQ(chart.cells.size(), ChartGrid.cellCount);
  return chart.cells;
}

// Runs body on a machine whose start folder holds the given files.
void WithFiles(const std::vector<std::pair<std::string, Bytes>>& files,
               const std::function<void()>& body) {
  auto config = testing_support::TestConfig();
  // The files must be on the host before the machine runs body.
  for (const auto& [name, bytes] : files) chart_test::WriteHost(chart_test::InFolder(config, name), bytes);
  testing_support::RunOnMachine(body, config);
}

TEST(LoadLegacyChart, ResultsOfHeadersAndMissingFiles) {
  struct Case {
    const char* what;
    Bytes file;
    chartconv::LegacyResult result;
  };
  // The limits are 24000 cells and 300 rows. 40 x 600 is exactly 24000 cells, so only its rows
  // rule it out; 70000 cells would pass as 4464 in 16 bits. The accepted charts carry full bodies,
  // since a short one gives LegacyShort and waits for a key. The word 0x8000 | 12000 is a run of
  // 12000 blanks, all of 40 x 300.
  const Case cases[] = {
      {"no bytes", {}, chartconv::LegacyEmpty},
      {"1 header byte", {0x01}, chartconv::LegacyInvalidHeader},
      {"3 header bytes", {0x01, 0x00, 0x01}, chartconv::LegacyInvalidHeader},
      {"0 x 80", Header(0, 80), chartconv::LegacyInvalidHeader},
      {"1 x 0", Header(1, 0), chartconv::LegacyInvalidHeader},
      {"200 x 121, 24200 cells", Header(200, 121), chartconv::LegacyInvalidHeader},
      {"1000 x 70, 70000 cells", Header(1000, 70), chartconv::LegacyInvalidHeader},
      // 65552 cells: 16 when the product is taken in 16 bits.
      {"4097 x 16", Header(4097, 16) + Words(Counting(16)), chartconv::LegacyInvalidHeader},
      {"40 x 600: more rows than a chart file holds", Header(40, 600), chartconv::LegacyInvalidHeader},
      {"300 x 80, 24000 cells", Header(300, 80) + Words(Counting(24000)), chartconv::LegacyOk},
      {"40 x 300", Header(40, 300) + Words({0x8000 | 12000}), chartconv::LegacyOk},
  };
  for (const auto& c : cases) {
    WithFiles({{"CHART.CHT", c.file}}, [&] {
      EXPECT_EQ(LoadLegacyChart("CHART.CHT"), c.result) << c.what;
    });
  }
  WithFiles({}, [] { EXPECT_EQ(LoadLegacyChart("NONE.CHT"), chartconv::LegacyCannotOpen); });
}

TEST(LoadLegacyChart, AShortHeaderIsNotCompletedFromTheFileBefore) {
  // After a 1 x 1 chart, a file holding only the bytes 2, 0 would make a
  // 2 x 1 header from the earlier header's last two bytes.
  WithFiles({{"A.CHT", Header(1, 1) + Words({'A'})}, {"B.CHT", {0x02, 0x00}}}, [] {
    // Without this load there would be no earlier header to leak into the next one.
    ASSERT_EQ(LoadLegacyChart("A.CHT"), chartconv::LegacyOk);
    EXPECT_EQ(LoadLegacyChart("B.CHT"), chartconv::LegacyInvalidHeader);
  });
}

TEST(LoadLegacyChart, AFullChartWithoutRunsFillsTheGridExactly) {
  // 48000 body bytes: six whole chunks, then a read that returns nothing.
  auto cells = Counting(24000);
  WithFiles({{"FULL.CHT", Header(80, 300) + Words(cells)}}, [&] {
    chart_test::StartScreen();
    EXPECT_EQ(LoadLegacyChart("FULL.CHT"), chartconv::LegacyOk);
    EXPECT_EQ(ChartGrid.columns, 80);
    EXPECT_EQ(ChartGrid.rows, 300);
    EXPECT_EQ(ChartGrid.cellCount, 24000);
    EXPECT_EQ(ChartGrid.missing, 0);
    EXPECT_EQ(GridCells(), cells);
    // A whole chart brings up no message, so these rows stay blank.
    EXPECT_ROWS(std::string(80, ' ') + "|\n" + std::string(80, ' ') + "|\n",
                testing_support::Rows(21, 2));
  });
}

// 0xDDC0 is 0x8000 plus 24000, one run that covers all 80 x 300 cells. The full chart is loaded
// first so that any cell the run misses would show its old value.
TEST(LoadLegacyChart, OneRunWordBlanksTheWholeGridOverAnEarlierChart) {
  WithFiles({{"FULL.CHT", Header(80, 300) + Words(Counting(24000))},
             {"BLANK.CHT", Header(80, 300) + Words({0xDDC0})}},
            [] {
              ASSERT_EQ(LoadLegacyChart("FULL.CHT"), chartconv::LegacyOk);
              EXPECT_EQ(LoadLegacyChart("BLANK.CHT"), chartconv::LegacyOk);
              EXPECT_EQ(GridCells(), std::vector<uint16_t>(24000, 0x0020));
            });
}

TEST(LoadLegacyChart, RunsAreCutAtTheLastCellAndCrossRowEnds) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<uint16_t> cells;
  };
  // Bit 15 marks a run of blanks and the low 15 bits give its length. In the 2 x 2 chart with
  // 0x8005, 'A' takes one cell and only 3 of the 5 blanks fit. Surplus data is no error: each case
  // still returns LegacyOk.
  const Case cases[] = {
      {"a run of 0 writes nothing", Header(3, 1) + Words({'A', 0x8000, 'B', 'C'}), {'A', 'B', 'C'}},
      {"a run goes on into the next row", Header(2, 2) + Words({'A', 0x8002, 'B'}),
       {'A', 0x20, 0x20, 'B'}},
      {"a run past the last cell is cut, the words after it ignored",
       Header(2, 2) + Words({'A', 0x8005, 'B', 'C'}), {'A', 0x20, 0x20, 0x20}},
      {"cells after the last needed one are ignored", Header(1, 2) + Words({'A', 'B', 'C', 'D'}),
       {'A', 'B'}},
      {"an odd last byte is ignored", Header(1, 1) + Words({'A'}) + Bytes{0x42}, {'A'}},
  };
  for (const auto& c : cases) {
    WithFiles({{"C.CHT", c.file}}, [&] {
      EXPECT_EQ(LoadLegacyChart("C.CHT"), chartconv::LegacyOk) << c.what;
      EXPECT_EQ(GridCells(), c.cells) << c.what;
    });
  }
}

TEST(LoadLegacyChart, ABodyOfOneWholeChunkAndOneWord) {
  // 4001 words: a read of 8000 bytes, then one of 2.
  auto cells = Counting(4001);
  // A chart may be 4001 columns wide, as only the rows and the cell total are limited.
  WithFiles({{"C.CHT", Header(4001, 1) + Words(cells)}}, [&] {
    EXPECT_EQ(LoadLegacyChart("C.CHT"), chartconv::LegacyOk);
    EXPECT_EQ(GridCells(), cells);
  });
}

TEST(LoadLegacyChart, AShortChartWarnsWaitsForAKeyAndLeavesNoOldCells) {
  // HEAD.CHT has no body, so all 10 * 3 = 30 cells are missing. PART.CHT fills 1 + 2 + 1 = 4 of
  // its 8 cells and leaves 4 missing; the blanks of its run do not count as missing.
  WithFiles({{"FULL.CHT", Header(80, 300) + Words(Counting(24000))},
             {"HEAD.CHT", Header(10, 3)},
             {"PART.CHT", Header(4, 2) + Words({'A', 0x8002, 'B'})}},
            [] {
              chart_test::StartScreen();
              // Taken before any message, to compare with the screen after each warning has
              // closed.
              const std::string screen = testing_support::Rows(0, 25);
              ASSERT_EQ(LoadLegacyChart("FULL.CHT"), chartconv::LegacyOk);
              // The key is queued before the load because the warning waits for one inside
              // LoadLegacyChart.
              platform::pc().TypeKey(key::Space);
              EXPECT_EQ(LoadLegacyChart("HEAD.CHT"), chartconv::LegacyShort);
              EXPECT_TRUE(platform::pc().keyboard.buffer.empty()) << "the key was not read";
              EXPECT_EQ(ChartGrid.missing, 30);
              // Missing cells read as blanks, although FULL.CHT had filled the same places.
              EXPECT_EQ(GridCells(), std::vector<uint16_t>(30, 0x0020));
              // The box is gone with the key (its text: the program's tests).
              EXPECT_ROWS(screen, testing_support::Rows(0, 25));

              platform::pc().TypeKey(key::Enter);
              EXPECT_EQ(LoadLegacyChart("PART.CHT"), chartconv::LegacyShort);
              EXPECT_EQ(ChartGrid.missing, 4);
              EXPECT_EQ(GridCells(), (std::vector<uint16_t>{'A', 0x20, 0x20, 'B', 0x20, 0x20,
                                                            0x20, 0x20}));
              EXPECT_ROWS(screen, testing_support::Rows(0, 25));
            });
}

TEST(LoadLegacyChart, TheGridStartsEmptyInEveryRun) {
  WithFiles({{"C.CHT", Header(2, 1) + Words({'A', 'B'})}},
            [] { ASSERT_EQ(LoadLegacyChart("C.CHT"), chartconv::LegacyOk); });
  // A second run that loads nothing: the grid is static, so the cells of the first run would still
  // be there if it were not reset between runs.
  testing_support::RunOnMachine([] {
    EXPECT_EQ(ChartGrid.cellCount, 0);
    EXPECT_EQ(ChartGrid.rowDataWords, 0u);
    EXPECT_EQ(ChartGrid.rowData[0], 0);
  });
}

}  // namespace
