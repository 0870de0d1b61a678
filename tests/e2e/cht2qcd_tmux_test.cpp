// Cht2Qcd itself in tmux: a folder of charts converted into a target typed
// with F8, with an overwrite prompt answered, as a person would do it.
#include <unistd.h>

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

// In the F6 field, modified keys, a focus report, a mouse report and a
// sequence the console does not know are no Esc: the field stays open with
// its text. A paste (bracketed, as tmux sends it once the program asks)
// types its text into the field.
TEST(Cht2QcdInTmux, FieldStaysOpenForEveryKeyFormAndTakesAPaste) {
  fs::path dir = testing_support::TestConfig().hostWorkingDir;
  fs::create_directories(dir / "sub");
  WriteChart(dir / "sub" / "inner.cht", "inner\n");

  testing_support::Tmux tmux;
  ASSERT_TRUE(tmux.Start("QARV_DRIVE_D=" + dir.string() +
                             " QARV3COLORS=" + testing_support::BuiltInColours + " " +
                             QARV_CHT2QCD,
                         dir.string()));
  ASSERT_TRUE(tmux.WaitFor("Source Directory  D:\\ ")) << tmux.Screen();
  tmux.Send("F6");
  ASSERT_TRUE(tmux.WaitFor("D:\\")) << tmux.Screen();
  // Shift-Home and Shift-End are Home and End; Shift-Del at the end, Del
  // there, deletes nothing.
  tmux.Send("S-Home S-Down C-Up M-Left C-DC C-IC S-F3 S-End S-DC");
  tmux("send-keys -t s -H 1b 5b 49");                          // focus in
  tmux("send-keys -t s -H 1b 5b 3c 30 3b 31 30 3b 35 4d");     // SGR mouse press
  tmux("send-keys -t s -H 1b 5b 4d 20 21 21");                 // X10 mouse press
  tmux("send-keys -t s -H 1b 5b 39 39 7e");                    // unknown CSI 99 ~
  tmux("send-keys -t s -H 1b 5b 32 35 7e");                    // unknown CSI 25 ~
  tmux("set-buffer -b typed sub");
  tmux("paste-buffer -p -d -b typed -t s");
  // The field, on row 13, holds the pasted text after the old one.
  auto fieldRow = [&] {
    std::string screen = tmux.Screen();
    size_t at = 0;
    for (int row = 0; row < 13 && at != std::string::npos; ++row) at = screen.find('\n', at + 1);
    return at == std::string::npos ? std::string() : screen.substr(at + 1, screen.find('\n', at + 1) - at - 1);
  };
  for (int tries = 0; tries < 100 && fieldRow().find("D:\\SUB") == std::string::npos; ++tries) {
    usleep(50000);
  }
  ASSERT_NE(fieldRow().find("D:\\SUB"), std::string::npos) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Source Directory  D:\\SUB ")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitFor("inner    cht")) << tmux.Screen();
  tmux.Send("F10");
  EXPECT_TRUE(tmux.WaitFor("exit 0")) << tmux.Screen();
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
