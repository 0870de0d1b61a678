// Cht2Qcd itself in tmux: a folder of charts converted into a target typed
// with F8, with an overwrite prompt answered, as a person would do it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/screen_expect.h"
#include "tests/support/tmux.h"
#include "tools/chartmake.h"

namespace {

namespace fs = std::filesystem;

void WriteChart(const fs::path& path, const std::string& text) {
  tools::DrawnChart chart;
  std::string error;
  ASSERT_TRUE(tools::ChartFromText(text, 0, chart, error)) << error;
  auto bytes = tools::EncodeLegacyChart(chart.columns, chart.rows, chart.cells);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(Cht2QcdInTmux, ConvertsIntoATypedTargetAndAsksBeforeOverwriting) {
  fs::path dir = testing_support::TestConfig().hostWorkingDir;
  WriteChart(dir / "first.cht", "┌─────┐\n│ one │\n└──┬──┘\n   ↓\n");
  WriteChart(dir / "second.cht", "╔═════╗\n║ two ║\n╚═════╝\n");
  fs::create_directories(dir / "out");
  { std::ofstream(dir / "out" / "second.qcd") << "old"; }

  testing_support::Tmux tmux;
  ASSERT_TRUE(tmux.Start("QARV_DRIVE_D=" + dir.string() +
                             " QARV3COLORS=" + testing_support::BuiltInColours + " " +
                             QARV_CHT2QCD,
                         dir.string()));
  ASSERT_TRUE(tmux.WaitFor("second   cht")) << tmux.Screen();
  tmux.Send("+");
  ASSERT_TRUE(tmux.WaitFor("Select ALL files (y/n)")) << tmux.Screen();
  tmux.Send("y");
  ASSERT_TRUE(tmux.WaitFor("√first")) << tmux.Screen();
  tmux.Send("F8");
  ASSERT_TRUE(tmux.WaitFor("Enter Target Drive/Directory Path")) << tmux.Screen();
  tmux.Send("BSpace BSpace BSpace");
  tmux.Send("-l 'd:\\out'");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Target Directory  D:\\OUT ")) << tmux.Screen();
  tmux.Send("Down Enter");  // the selector from the folder OUT to a chart
  ASSERT_TRUE(tmux.WaitFor("A file named \"second.qcd\"")) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Source Directory  D:\\ ")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitFor("second   cht"));
  tmux.Send("F10");
  ASSERT_TRUE(tmux.WaitFor("exit 0")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Cht2Qcd - Version 2.00"), std::string::npos);

  for (const char* name : {"first.qcd", "second.qcd"}) {
    std::ifstream in(dir / "out" / name, std::ios::binary);
    std::string head(11, '\0');
    in.read(head.data(), 11);
    EXPECT_EQ(head.substr(4), "QARCHT3") << name;
  }
}

// With no colour configuration anywhere, the converter asks first.
TEST(Cht2QcdInTmux, TheColourTestShowsItsBlocksAndTakesYOrN) {
  fs::path dir = testing_support::TestConfig().hostWorkingDir;
  testing_support::Tmux tmux;
  ASSERT_TRUE(tmux.Start("env -u QARV3COLORS -u QARVQCG " + std::string(QARV_CHT2QCD), dir.string()));
  ASSERT_TRUE(tmux.WaitFor("Do you see solid blocks of colors above? (y/n)_")) << tmux.Screen();
  // Red, blue and green backgrounds, five cells each, on both block rows.
  std::string coloured = tmux("capture-pane -p -e -t s -S 10 -E 11");
  for (const char* block : {"\x1b[41m     ", "\x1b[44m     ", "\x1b[42m     "}) {
    size_t first = coloured.find(block);
    ASSERT_NE(first, std::string::npos) << coloured;
    EXPECT_NE(coloured.find(block, first + 1), std::string::npos) << coloured;
  }
  tmux.Send("x");  // not an answer: the question stays
  tmux.Send("y");
  ASSERT_TRUE(tmux.WaitFor("Source Directory  C:")) << tmux.Screen();
  tmux.Send("F10");
  EXPECT_TRUE(tmux.WaitFor("exit 0")) << tmux.Screen();
}

}  // namespace
