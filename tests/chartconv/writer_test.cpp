/*
 * Checks how cells become run-length row records and how those records become a chart file.
 * SetGrid fills the program's one chart grid, WriteChartFile writes it on an emulated machine
 * whose working folder lies on the host, and the test then reads the file back and splits it into
 * rows with Records. As the grid is shared, a test fills it before it writes. The failure tests go
 * through Writing instead, which holds the program at the error box so that the screen can be read
 * before a key lets it end.
 */
#include "chartconv/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "platform/console/scripted.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "tests/chartconv/chart_files.h"
#include "tests/support/host_faults.h"
#include "tests/support/screen_expect.h"

namespace {

using chart_test::Bytes;
using chart_test::Long;
using chart_test::Word;
chartconv::ChartGridRecord& ChartGrid = chartconv::Legacy.ChartGrid;
using chartconv::WriteChartFile;

// Puts a chart into the grid as the reader would.
void SetGrid(uint16_t columns, uint16_t rows, const std::vector<uint16_t>& cells) {
  // No length is passed on, so cells must hold columns * rows words: 24000 of them for 80 x 300.
  chartconv::SetChartCells(ChartGrid, columns, rows, cells.data());
}

// The row records after the header, each as its words.
std::vector<std::vector<uint16_t>> Records(const Bytes& file) {
  std::vector<std::vector<uint16_t>> records;
  // Both bytes of a count word must lie within the file, hence at + 1.
  for (size_t at = chartconv::ChartHeaderSize; at + 1 < file.size();) {
    uint16_t n = Word(file, at);
    std::vector<uint16_t> words;
    for (uint16_t i = 0; i < n; ++i) words.push_back(Word(file, at + 2 + 2 * i));
    records.push_back(words);
    // The count is in words and leaves itself out: a count of 2 moves on 6 bytes. An empty row's 0
    // still moves on 2, so the loop ends.
    at += 2 + 2 * size_t{n};
  }
  return records;
}

// The record of a chart of one row.
std::vector<uint16_t> Encode(const std::vector<uint16_t>& cells) {
  static chartconv::ChartGridRecord grid;
  chartconv::SetChartCells(grid, static_cast<uint16_t>(cells.size()), 1, cells.data());
  // One row fills the whole of rowData: its count word, then that many words. The cells A A B give
  // a count of 3 and 4 words in all.
  EXPECT_EQ(grid.rowDataWords, grid.rowData[0] + 1u);
  return std::vector<uint16_t>(grid.rowData + 1, grid.rowData + grid.rowDataWords);
}

TEST(SetChartCells, RunsOfTwoOrMoreArePairs) {
  struct Case {
    std::vector<uint16_t> cells;
    std::vector<uint16_t> words;
  };
  // A single cell stays raw, and from two equal cells on there is a pair of 0x8000 | length and
  // the cell. Whole words are compared: in the last case 0x20 and 0x0720 share a low byte but do
  // not join.
  const Case cases[] = {
      {{'A'}, {'A'}},
      {{'A', 'B', 'A'}, {'A', 'B', 'A'}},
      {{'A', 'A', 'B'}, {0x8002, 'A', 'B'}},
      {{'A', 'B', 'B'}, {'A', 0x8002, 'B'}},
      {{'A', 'A', 'A', 'A', 'A'}, {0x8005, 'A'}},
      {{0x20, 0x20, 'x', 0x20, 0x0720, 0x0720}, {0x8002, 0x20, 'x', 0x20, 0x8002, 0x0720}},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.cells), c.words);
}

TEST(WriteChartFile, ABlankChartOfThreeHundredRows) {
  auto config = testing_support::TestConfig();
  testing_support::RunOnMachine(
      [] {
        SetGrid(80, 300, std::vector<uint16_t>(24000, 0x0020));
        EXPECT_EQ(WriteChartFile(".", "BLANK.QCD", ChartGrid), chartconv::ChartWritten);
      },
      config);
  Bytes file = chart_test::ReadHost(chart_test::InFolder(config, "BLANK.QCD"));
  // A row is three words, the count 2, 0x8050 (80 cells) and the blank: 300 * 6 = 1800 bytes after
  // the 572 of the header. The check also keeps the comparison below inside the file.
  ASSERT_EQ(file.size(), 2372u);
  auto header = chartconv::ChartHeaderTemplate();
  // The template lacks this file's data length, so its low two bytes are put in here, low byte
  // first: 1800 is 0x0708, stored as 08 07.
  header[202] = 1800 & 0xFF;
  header[203] = 1800 >> 8;
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
  EXPECT_EQ(Word(file, 318), 0);
  auto records = Records(file);
  ASSERT_EQ(records.size(), 300u);
  for (const auto& r : records) EXPECT_EQ(r, (std::vector<uint16_t>{0x8050, 0x0020}));
}

// The header field by field from the file format, not from the writer's
// template: a wrong value there would pass every test that compares a file
// with the template.
TEST(WriteChartFile, TheHeaderFieldsOfTheChartFormat) {
  auto config = testing_support::TestConfig();
  testing_support::RunOnMachine(
      [] {
        SetGrid(1, 1, {'A'});
        EXPECT_EQ(WriteChartFile(".", "HEAD.QCD", ChartGrid), chartconv::ChartWritten);
      },
      config);
  Bytes file = chart_test::ReadHost(chart_test::InFolder(config, "HEAD.QCD"));
  ASSERT_GE(file.size(), 572u);
  struct Field {
    size_t at, size;
    uint32_t value;
  };
  // The one row takes two words, its count and 'A'; the 299 rows the chart lacks take a zero count
  // word each. That makes 602 bytes.
  const uint32_t rowBytes = (2 + 299) * 2;
  const Field fields[] = {
      {0, 2, 572},          // the header's own size
      {2, 2, 36},
      {4, 4, 0x43524151},   // "QARC"
      {8, 4, 0x00335448},   // "HT3" and a zero byte
      {12, 2, 272},
      {23, 1, 1},
      {24, 2, 850},
      {26, 2, 1100},
      {28, 2, 300},
      {30, 2, 300},
      {198, 4, 572},
      {202, 4, rowBytes},   // the bytes after the header
      {306, 2, 10},
      {308, 2, 10},
      {310, 2, 1},
      {316, 2, 0x1062},
      {318, 2, 0},          // no segment of ours: the same chart gives the same file
  };
  // Marks the bytes that the table covers, so that the rest of the header can be required to be
  // zero. A field added to the format needs a line in the table.
  std::vector<bool> listed(572);
  for (const Field& f : fields) {
    uint32_t value = 0;
    for (size_t i = 0; i < f.size; ++i) {
      // Fields are stored low byte first: 0x3C, 0x02 reads as 0x023C, which is 572.
      value |= uint32_t{file[f.at + i]} << (8 * i);
      listed[f.at + i] = true;
    }
    EXPECT_EQ(value, f.value) << "offset " << f.at;
  }
  for (size_t i = 0; i < 572; ++i) {
    if (!listed[i]) {
      EXPECT_EQ(file[i], 0) << "offset " << i;
    }
  }
  EXPECT_EQ(file.size(), 572u + rowBytes);
}

TEST(WriteChartFile, RowsWithoutRunsThenEmptyRecords) {
  auto config = testing_support::TestConfig();
  std::vector<uint16_t> cells(8000);
  // Neighbours differ, so there are no runs, and the values stay below 0x8000, so no cell can be
  // taken for a run word.
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint16_t>(i);
  testing_support::RunOnMachine(
      [&] {
        SetGrid(80, 100, cells);
        EXPECT_EQ(WriteChartFile(".", "ROWS.QCD", ChartGrid), chartconv::ChartWritten);
      },
      config);
  Bytes file = chart_test::ReadHost(chart_test::InFolder(config, "ROWS.QCD"));
  // 100 rows of 81 words are 16200 bytes, and the 200 empty rows add 2 bytes each.
  EXPECT_EQ(Long(file, 202), 16600u);
  EXPECT_EQ(file.size(), 572u + 16600u);
  auto records = Records(file);
  ASSERT_EQ(records.size(), 300u);
  for (size_t r = 0; r < 100; ++r) {
    ASSERT_EQ(records[r], std::vector<uint16_t>(cells.begin() + 80 * r, cells.begin() + 80 * (r + 1)));
  }
  for (size_t r = 100; r < 300; ++r) EXPECT_TRUE(records[r].empty());
}

TEST(WriteChartFile, RunsStopAtRowEnds) {
  struct Case {
    uint16_t columns, rows;
    std::vector<uint16_t> cells;
    std::vector<std::vector<uint16_t>> records;
  };
  // Equal cells that meet across a row's end stay apart. In the 3 x 2 chart the three B's are
  // cells 1 to 3: two end the first row as a pair, the third starts the next row raw.
  const Case cases[] = {
      {2, 2, {'A', 'A', 'A', 'A'}, {{0x8002, 'A'}, {0x8002, 'A'}}},
      {3, 2, {'A', 'B', 'B', 'B', 'C', 'C'}, {{'A', 0x8002, 'B'}, {'B', 0x8002, 'C'}}},
      {1, 3, {'A', 'A', 'A'}, {{'A'}, {'A'}, {'A'}}},
  };
  for (const auto& c : cases) {
    auto config = testing_support::TestConfig();
    testing_support::RunOnMachine(
        [&] {
          SetGrid(c.columns, c.rows, c.cells);
          EXPECT_EQ(WriteChartFile(".", "RUNS.QCD", ChartGrid), chartconv::ChartWritten);
        },
        config);
    auto records = Records(chart_test::ReadHost(chart_test::InFolder(config, "RUNS.QCD")));
    ASSERT_EQ(records.size(), 300u);
    // Drops the empty records that fill the file up to 300 rows, leaving the chart's own to
    // compare.
    records.resize(c.rows);
    EXPECT_EQ(records, c.records) << c.columns << " x " << c.rows;
  }
}

TEST(WriteChartFile, EachFileCarriesItsOwnLengthAndOverwritesLongerFiles) {
  auto config = testing_support::TestConfig();
  std::vector<uint16_t> big(24000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint16_t>(i);
  // The second file alone in a fresh run, for comparison.
  auto alone = testing_support::TestConfig();
  testing_support::RunOnMachine(
      [] {
        SetGrid(3, 1, {'A', 'B', 'C'});
        ASSERT_EQ(WriteChartFile(".", "SMALL.QCD", ChartGrid), chartconv::ChartWritten);
      },
      alone);
  // Longer than the 1178 bytes the new chart needs, so a write that did not cut the old file off
  // would leave 0xEE bytes behind it.
  chart_test::WriteHost(chart_test::InFolder(config, "SMALL.QCD"), Bytes(60000, 0xEE));
  testing_support::RunOnMachine(
      [&] {
        SetGrid(80, 300, big);
        ASSERT_EQ(WriteChartFile(".", "BIG.QCD", ChartGrid), chartconv::ChartWritten);
        // Written after the big chart in the same run: a length or rows left over from that one
        // would show up against the file written alone.
        SetGrid(3, 1, {'A', 'B', 'C'});
        ASSERT_EQ(WriteChartFile(".", "SMALL.QCD", ChartGrid), chartconv::ChartWritten);
      },
      config);
  Bytes small = chart_test::ReadHost(chart_test::InFolder(config, "SMALL.QCD"));
  // The chart's row is a count and three cells, 4 words; 299 zero counts follow.
  EXPECT_EQ(Long(small, 202), (4u + 299u) * 2);
  EXPECT_EQ(small, chart_test::ReadHost(chart_test::InFolder(alone, "SMALL.QCD")));
  Bytes bigFile = chart_test::ReadHost(chart_test::InFolder(config, "BIG.QCD"));
  EXPECT_EQ(Long(bigFile, 202), 300u * 81 * 2);
}

TEST(WriteChartFile, TheTargetDirectoryGetsOneBackslash) {
  // Both spellings must lead to the same file, OUT/ONE.QCD, which is where the size is read from.
  for (const char* dir : {"OUT", "OUT\\"}) {
    auto config = testing_support::TestConfig();
    std::filesystem::create_directory(chart_test::InFolder(config, "OUT"));
    testing_support::RunOnMachine(
        [&] {
          SetGrid(1, 1, {'A'});
          EXPECT_EQ(WriteChartFile(dir, "ONE.QCD", ChartGrid), chartconv::ChartWritten) << dir;
        },
        config);
    EXPECT_EQ(chart_test::ReadHost(chart_test::InFolder(config, "OUT/ONE.QCD")).size(),
              572u + 2 * (2 + 299))
        << dir;
  }
}

// A conversion that stops at its first key wait, so the box it shows can be
// looked at.
struct Writing {
  platform::ScriptedConsole console;
  chartconv::ChartWriteResult result{};
  Writing(const platform::MachineConfig& config, std::string dir, std::string name,
          uint16_t columns, uint16_t rows, std::vector<uint16_t> cells) {
    // The program goes on after the constructor has returned, when a key is pressed, so the
    // arguments are captured by copy. It stores result through this: the object must stay where it
    // is, and result counts only once the console has ended.
    console.Start(config, [=, this] {
      chart_test::StartScreen();
      SetGrid(columns, rows, cells);
      result = WriteChartFile(dir.c_str(), name.c_str(), ChartGrid);
      return 0;
    });
  }
  // The message line of the error box.
  std::string Message() { return platform::ScreenRows(console.machine(), 12, 1, 10, 60); }
  // Eleven columns are just the width of " Error #18 ", so the rest of the box's top line stays
  // out of the comparison.
  std::string Title() { return platform::ScreenRows(console.machine(), 11, 1, 10, 11); }
};

// Pads to the 60 columns that Message reads. The text must not be longer than that, as the
// subtraction is unsigned.
std::string Line(const std::string& text) { return text + std::string(60 - text.size(), ' ') + "|\n"; }

TEST(WriteChartFile, ATargetThatCannotBeOpenedShowsError18) {
  auto config = testing_support::TestConfig();
  auto locked = chart_test::InFolder(config, "LOCKED.QCD");
  chart_test::WriteHost(locked, Bytes(10, 1));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  // Two ways to fail: a directory that does not exist, and a file that is there but read-only.
  for (const char* name : {"NODIR\\X.QCD", "LOCKED.QCD"}) {
    Writing w(config, ".", name, 1, 1, {'A'});
    ASSERT_FALSE(w.console.Ended()) << name;
    EXPECT_ROWS(" Error #18 |\n", w.Title());
    EXPECT_ROWS(Line(std::string("Warning: Could not open the output file ") + name), w.Message());
    w.console.Press(key::Enter);
    ASSERT_TRUE(w.console.Ended());
    EXPECT_EQ(w.result, chartconv::ChartCannotOpen) << name;
  }
  EXPECT_EQ(chart_test::ReadHost(locked), Bytes(10, 1));
}

// A 360K floppy in drive A: with room for only free bytes (whole clusters).
platform::MachineConfig FloppyWithRoom(uint32_t freeBytes) {
  auto config = testing_support::TestConfig();
  auto disk = chart_test::InFolder(config, "disk");
  std::filesystem::create_directory(disk);
  config.environment["QARV_DRIVE_A"] = "360k:" + disk;
  uint32_t total = 0;
  testing_support::RunOnMachine(
      [&] {
        dos::DiskFree info{};
        // Drive 1 is A:. ASSERT_EQ can only return from a void function, which this lambda is and
        // FloppyWithRoom is not.
        ASSERT_EQ(dos::GetDiskFree(1, info), dos::Success);
        total = uint32_t{info.freeClusters} * info.sectorsPerCluster * info.bytesPerSector;
      },
      config);
  std::ofstream(disk + "/FILLER.BIN").close();
  // The filler takes up all but freeBytes of what the empty disk offered, so freeBytes must not
  // exceed that total.
  std::filesystem::resize_file(disk + "/FILLER.BIN", total - freeBytes);
  return config;
}

// The file is removed as after a failed row write: no empty chart file is
// left where the user agreed to replace a chart.
TEST(WriteChartFile, AShortHeaderWriteShowsError16AndRemovesTheFile) {
  auto config = FloppyWithRoom(0);
  Writing w(config, "A:\\", "FULL.QCD", 80, 300, std::vector<uint16_t>(24000, 0x20));
  ASSERT_FALSE(w.console.Ended());
  EXPECT_ROWS(" Error #16 |\n", w.Title());
  EXPECT_ROWS(Line("There was an error writing the File Header"), w.Message());
  w.console.Press(key::Enter);
  ASSERT_TRUE(w.console.Ended());
  EXPECT_EQ(w.result, chartconv::ChartHeaderFailed);
  EXPECT_FALSE(std::filesystem::exists(chart_test::InFolder(config, "disk/FULL.QCD")));
}

TEST(WriteChartFile, AFailedRowWriteShowsError16AndRemovesTheFile) {
  // The header fits into the one free cluster; the 1800 bytes of rows do not.
  auto config = FloppyWithRoom(1024);
  Writing w(config, "A:\\", "HALF.QCD", 80, 300, std::vector<uint16_t>(24000, 0x20));
  ASSERT_FALSE(w.console.Ended());
  EXPECT_ROWS(" Error #16 |\n", w.Title());
  w.console.Press(key::Enter);
  ASSERT_TRUE(w.console.Ended());
  // The box has the same number as for a failed header; the result is what tells the two apart.
  EXPECT_EQ(w.result, chartconv::ChartDataFailed);
  EXPECT_FALSE(std::filesystem::exists(chart_test::InFolder(config, "disk/HALF.QCD")));
}

// A chart written over an older one on a disk that fills: error 16, and the
// older chart stays as it was rather than being removed with the new one.
TEST(WriteChartFile, AFailedWriteOverAnOlderChartLeavesTheOlderOne) {
  auto config = testing_support::TestConfig();
  const auto older = chart_test::InFolder(config, "OLDER.QCD");
  chart_test::WriteHost(older, Bytes(3000, 7));
  testing_support::HostFaults faults;
  faults.FillAfter(1000);
  // The 572 bytes of the header fit into the 1000, the 1800 bytes of rows do not. faults is
  // declared first, so it outlives the program that w runs.
  Writing w(config, ".", "OLDER.QCD", 80, 300, std::vector<uint16_t>(24000, 0x20));
  ASSERT_FALSE(w.console.Ended());
  EXPECT_ROWS(" Error #16 |\n", w.Title());
  w.console.Press(key::Enter);
  ASSERT_TRUE(w.console.Ended());
  EXPECT_EQ(w.result, chartconv::ChartDataFailed);
  EXPECT_EQ(chart_test::ReadHost(older), Bytes(3000, 7));
}

}  // namespace
