// Bad charts against the whole Cht2Qcd, one table: what the user sees, and
// what holds on disk afterwards. The source is never changed, and a chart
// file is either whole or not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "chartconv/driver.h"
#include "platform/console_scripted.h"
#include "platform/keys.h"
#include "tests/chartconv/chart_files.h"
#include "tests/support/screen_expect.h"
#include "tools/chartmake.h"
#include "tools/inspect_chart.h"

namespace {

namespace fs = std::filesystem;
using chart_test::Bytes;
using chart_test::Words;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Drawn(const std::string& text) {
  tools::DrawnChart chart;
  std::string error;
  EXPECT_TRUE(tools::ChartFromText(text, 0, chart, error)) << error;
  return tools::EncodeLegacyChart(chart.columns, chart.rows, chart.cells);
}

enum Output { NoOutput, WholeOutput };

TEST(Cht2QcdFaults, BadChartsAreReportedAndNeverWrittenHalf) {
  const Bytes box = Drawn("\u250c\u2500\u2500\u2510\n\u2502A \u2502\n\u2514\u2500\u2500\u2518\n");
  struct Case {
    const char* what;
    Bytes chart;
    const char* message;  // shown and closed with Enter; nullptr for none
    Output output;
  };
  const Case cases[] = {
      {"a whole chart", box, nullptr, WholeOutput},
      {"cut short: the rest is blank", Bytes(box.begin(), box.end() - 6),
       "The chart was not as big as it should have been", WholeOutput},
      {"more bytes after the last cell", box + Bytes(9000, 0x41), nullptr, WholeOutput},
      {"no bytes at all", {}, nullptr, NoOutput},
      {"a header cut short", {0x04, 0x00, 0x03}, "Warning: Invalid flow chart -> a.cht", NoOutput},
      {"0 columns", Words({0, 3}), "Warning: Invalid flow chart -> a.cht", NoOutput},
      {"24001 cells", Words({24001, 1}), "Warning: Invalid flow chart -> a.cht", NoOutput},
      {"24000 cells, at the limit", Words({300, 80, 0x8000 | 24000}), nullptr, WholeOutput},
      {"301 rows", Words({1, 301, 0x8000 | 301}), "Warning: Invalid flow chart -> a.cht", NoOutput},
      {"300 rows, at the limit", Words({1, 300, 0x8000 | 300}), nullptr, WholeOutput},
      {"a body of one huge blank run", Words({10, 10, 0xFFFF}), nullptr, WholeOutput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MachineConfig config = testing_support::TestConfig();
    const fs::path dir = config.hostWorkingDir;
    config.environment["QARV_DRIVE_D"] = dir.string();
    config.environment["QARV3COLORS"] = "C,071,071,071,023,023,030,031,112,017,112,079,112";
    config.programName = "CHT2QCD.EXE";
    chart_test::WriteHost((dir / "a.cht").string(), c.chart);

    platform::ScriptedConsole console;
    console.Start(config, chartconv::Cht2QcdMain);
    console.Press(key::Ins);
    console.Press(key::Enter);
    const std::string screen = platform::ScreenRows(console.machine(), 0, 25);
    if (c.message) {
      EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
      console.Press(key::Enter);
    } else {
      EXPECT_EQ(screen.find("Warning"), std::string::npos) << screen;
    }
    console.Press(key::F10);
    ASSERT_TRUE(console.Ended());
    EXPECT_EQ(console.ExitCode(), 0);

    EXPECT_EQ(chart_test::ReadHost((dir / "a.cht").string()), c.chart) << "the source changed";
    const bool written = fs::exists(dir / "a.qcd");
    EXPECT_EQ(written, c.output == WholeOutput);
    if (written) {
      const tools::ChartInspection out =
          tools::InspectChartFile(chart_test::ReadHost((dir / "a.qcd").string()));
      EXPECT_TRUE(out.wellFormed) << out.fault;
      const tools::ChartInspection in = tools::InspectLegacyChart(c.chart);
      EXPECT_EQ(out.columns, in.columns);
      EXPECT_EQ(out.rows, in.rows);
    }
  }
}

}  // namespace
