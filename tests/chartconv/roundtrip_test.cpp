// Random charts through the whole conversion: drawn, encoded as legacy
// files, read, written as chart files and decoded again by the inspector.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chartconv/legacy.h"
#include "chartconv/writer.h"
#include "tests/chartconv/chart_files.h"
#include "tests/support/screen_expect.h"
#include "tools/chartmake.h"
#include "tools/inspect_chart.h"

namespace {

struct Chart {
  uint16_t columns, rows;
  std::vector<uint16_t> cells;
};

// Mostly blanks and a few glyphs, in runs, as charts are; some cells with a
// high byte, none with bit 15.
Chart RandomChart(std::mt19937& rng, uint16_t columns, uint16_t rows) {
  const uint16_t glyphs[] = {0x20, 0x20, 0x20, 0xC4, 0xB3, 0xDA, 'A', 'z', 0x0720, 0x7FFF, 0};
  Chart c{columns, rows, {}};
  std::uniform_int_distribution<int> pick(0, std::size(glyphs) - 1), length(1, 12);
  while (c.cells.size() < size_t{columns} * rows) {
    c.cells.insert(c.cells.end(), length(rng), glyphs[pick(rng)]);
  }
  c.cells.resize(size_t{columns} * rows);
  return c;
}

TEST(ChartConversion, RandomChartsComeBackCellForCell) {
  std::mt19937 rng(20260105);
  std::vector<Chart> charts;
  charts.push_back(RandomChart(rng, 80, 300));
  charts.push_back(RandomChart(rng, 1, 300));
  // One row wider than the output buffer holds.
  Chart wide{24000, 1, std::vector<uint16_t>(24000)};
  for (size_t i = 0; i < wide.cells.size(); ++i) wide.cells[i] = static_cast<uint16_t>(i % 2 ? i : 0x20);
  charts.push_back(wide);
  std::uniform_int_distribution<int> width(1, 200);
  while (charts.size() < 40) {
    auto columns = static_cast<uint16_t>(width(rng));
    std::uniform_int_distribution<int> height(1, std::min(300, 24000 / columns));
    charts.push_back(RandomChart(rng, columns, static_cast<uint16_t>(height(rng))));
  }

  auto config = testing_support::TestConfig();
  for (size_t i = 0; i < charts.size(); ++i) {
    chart_test::WriteHost(chart_test::InFolder(config, std::string("C").append(std::to_string(i)).append(".CHT")),
                          tools::EncodeLegacyChart(charts[i].columns, charts[i].rows, charts[i].cells));
  }
  // All in one run: every conversion reuses the grid and the buffer.
  testing_support::RunOnMachine(
      [&] {
        for (size_t i = 0; i < charts.size(); ++i) {
          std::string n = std::string("C").append(std::to_string(i));
          ASSERT_EQ(chartconv::LoadLegacyChart((n + ".CHT").c_str()), chartconv::LegacyOk) << n;
          ASSERT_EQ(
              chartconv::WriteChartFile(".", (n + ".QCD").c_str(), chartconv::Legacy.ChartGrid),
              chartconv::ChartWritten)
              << n;
        }
      },
      config);
  for (size_t i = 0; i < charts.size(); ++i) {
    std::string n = std::string("C").append(std::to_string(i));
    auto back = tools::InspectChartFile(chart_test::ReadHost(chart_test::InFolder(config, n + ".QCD")));
    ASSERT_TRUE(back.wellFormed) << n << ": " << back.fault;
    EXPECT_EQ(back.columns, charts[i].columns) << n;
    EXPECT_EQ(back.rows, charts[i].rows) << n;
    EXPECT_EQ(back.cells, charts[i].cells) << n;
  }
}

}  // namespace
