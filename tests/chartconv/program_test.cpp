// Whole runs of Cht2Qcd on real folders, driven as a person would.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "chartconv/driver.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_expect.h"
#include "tools/chartmake.h"

namespace {

namespace fs = std::filesystem;
using platform::KeyCode;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Cht2Qcd started in the root of drive D:, a fresh folder.
struct Cht2QcdRun : testing_support::ConverterRun {
  Cht2QcdRun() : ConverterRun("CHT2QCD.EXE") {}
  // A legacy chart drawn as text.
  void Chart(const std::string& name, const std::string& text, const fs::path& in = "") {
    tools::DrawnChart chart;
    std::string error;
    ASSERT_TRUE(tools::ChartFromText(text, 0, chart, error)) << error;
    auto bytes = tools::EncodeLegacyChart(chart.columns, chart.rows, chart.cells);
    fs::create_directories(dir / in);
    std::ofstream(dir / in / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Start() { ProgramRun::Start(chartconv::Cht2QcdMain); }
  std::string Row(int r, int column = 0, int width = 80) { return Rows(r, 1, column, width); }
  // The names the list shows with a check mark.
  std::string Marked() {
    std::string out;
    for (int r = 9; r <= 18; ++r) {
      for (int x : {7, 25, 43, 61}) {
        std::string cell = Rows(r, 1, x, 13);
        if (cell.rfind("√", 0) == 0) out += cell.substr(3, cell.find(' ', 3) - 3) + " ";
      }
    }
    return out;
  }
  void Quit() {
    Press(key::F10);
    ExpectEnd(0);
  }
};

const char ChartA[] = "┌──┐\n│A │\n└──┘\n";
const char ChartB[] = "┌──┐\n│B │\n└──┘\n";
const char ChartC[] = "┌──┐\n│C │\n└──┘\n";

void SelectAll(Cht2QcdRun& run) {
  run.Press(key::ForChar('+'));
  run.Press(key::ForChar('y'));
}

TEST(Cht2Qcd, StartsWithTheListAndEndsWithTheVersionBar) {
  Cht2QcdRun run;
  run.Chart("b.cht", ChartB);
  run.Chart("a.cht", ChartA);
  run.Chart("ab.cht", ChartA);
  run.Start();
  EXPECT_ROWS(" │  ║    F6  Source Directory  D:\\                                         ║  │ |\n",
              run.Row(6));
  EXPECT_ROWS(" │  ║   a        cht  │                 │                  │               ║  │ |\n"
              " │  ║   ab       cht  │                 │                  │               ║  │ |\n"
              " │  ║   b        cht  │                 │                  │               ║  │ |\n",
              run.Row(9) + run.Row(10) + run.Row(11));
  run.Quit();
  EXPECT_ROWS("                             Cht2Qcd - Version 2.00                             |\n"
              "               (C) Copyright 1991 Qarvel Software. All rights reserved.         |\n"
              "                                                                                |\n",
              platform::ScreenRows(run.console.machine(), 0, 3));
  EXPECT_EQ(run.console.machine().video.cursorRow, 2);
  EXPECT_EQ(run.console.machine().video.cursorColumn, 0);
  EXPECT_FALSE(run.console.machine().CursorHidden());
}

// From 10 to 9 files to go: the line is the shorter one alone.
TEST(Cht2Qcd, TheProgressLineLeavesNoTailOfALongerCount) {
  Cht2QcdRun run;
  for (int i = 0; i < 10; ++i) {
    std::string name = "c";  // appends: GCC 12 warns wrongly of "c" + std::string
    name += std::to_string(i);
    run.Chart(name + ".cht", ChartA);
  }
  run.Start();
  SelectAll(run);
  std::string nine;
  run.console.Queue(key::Enter);
  run.console.QueueWhen(
      key::ForChar('x'),
      [&nine](const platform::Machine& m) {
        const std::string row = platform::ScreenRows(m, 14, 1, 28, 32);
        if (row.find(" 9 file(s)") != std::string::npos) nine = row;
        return !nine.empty();
      },
      "9 files to go");
  run.console.Run();
  EXPECT_ROWS(">>>> 9 file(s) to go <<<<      ║|\n", nine);
  run.Quit();
}

// Short charts: each warning in a box of its own over the processing
// window, its count alone, the key legend untouched; the key puts back
// what the box covered.
TEST(Cht2Qcd, TheShortChartWarningLeavesNoTailAndKeepsTheLegend) {
  Cht2QcdRun run;
  std::ofstream(run.dir / "a.cht", std::ios::binary) << std::string("\x0A\x00\x06\x00", 4);
  std::ofstream(run.dir / "b.cht", std::ios::binary) << std::string("\x09\x00\x01\x00", 4);
  run.Start();
  const std::string legend = platform::ScreenRows(run.console.machine(), 19, 4);
  SelectAll(run);
  run.Press(key::Enter);
  ASSERT_TRUE(run.Shows("we say there is 60d more to go")) << run.Screen();
  EXPECT_ROWS(legend, platform::ScreenRows(run.console.machine(), 19, 4));
  run.Press(key::Space);
  ASSERT_TRUE(run.Shows("we say there is 9d more to go")) << run.Screen();
  EXPECT_ROWS(" ║ warning:  The chart was not as big as it should have been    ║ |\n"
              " ║ we say there is 9d more to go                                ║ |\n",
              platform::ScreenRows(run.console.machine(), 12, 2, 7, 66));
  EXPECT_ROWS(legend, platform::ScreenRows(run.console.machine(), 19, 4));
  run.Press(key::Space);
  EXPECT_FALSE(run.Shows("more to go"));
  EXPECT_TRUE(fs::exists(run.dir / "a.qcd"));
  EXPECT_TRUE(fs::exists(run.dir / "b.qcd"));
  run.Quit();
}

TEST(Cht2Qcd, ConvertsEverySelectedChartCountingDown) {
  Cht2QcdRun run;
  run.Chart("a.cht", ChartA);
  run.Chart("b.cht", ChartB);
  run.Chart("c.cht", ChartC);
  run.Start();
  SelectAll(run);
  EXPECT_EQ(run.Marked(), "a b c ");
  std::set<std::string> counts;
  run.console.Queue(key::Enter);
  // A key typed during the batch is read and passed over.
  run.console.QueueWhen(
      key::ForChar('x'),
      [&counts](const platform::Machine& m) {
        std::string row = platform::ScreenRows(m, 14, 1, 28, 25);
        if (row.find("file(s) to go") != std::string::npos) counts.insert(row);
        return row.find(">>>> 1 file(s) to go <<<<") != std::string::npos;
      },
      "the last file is being converted");
  run.console.Run();
  EXPECT_EQ(counts, (std::set<std::string>{">>>> 1 file(s) to go <<<<|\n", ">>>> 2 file(s) to go <<<<|\n",
                                            ">>>> 3 file(s) to go <<<<|\n"}));
  for (const char* name : {"a.qcd", "b.qcd", "c.qcd"}) EXPECT_TRUE(fs::exists(run.dir / name)) << name;
  EXPECT_EQ(run.Marked(), "");  // no longer selected
  EXPECT_EQ(run.console.Failure(), "");
  run.Quit();
}

// The overwrite prompt of one existing target, answered in each way.
struct Answer {
  const char* what;
  std::vector<KeyCode> keys;  // in the prompt's file name field
  const char* written;        // the file that then holds the new chart, or ""
  bool error19;
};

TEST(Cht2Qcd, TheOverwritePromptForAnExistingChartFile) {
  const Answer answers[] = {
      {"Enter with the name unchanged overwrites", {key::Enter}, "a.qcd", false},
      {"a typed name, its full stop dropped",
       {key::CtrlHome, key::CtrlEnd, 'n', 'e', 'w', '.', 'x', key::Enter}, "NEW.QCD", false},
      {"a cleared name is refused", {key::CtrlHome, key::CtrlEnd, key::Enter}, "", true},
      {"F5 skips the file", {key::F5}, "", false},
      {"F10 overwrites", {key::F10}, "a.qcd", false},
      {"Esc aborts", {key::Esc}, "", false},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.what);
    Cht2QcdRun run;
    run.Chart("a.cht", ChartA);
    { std::ofstream(run.dir / "a.qcd") << "old"; }
    run.Start();
    run.Press(key::Ins);
    run.Press(key::Enter);
    ASSERT_TRUE(run.Shows("A file named \"a.qcd\""));
    EXPECT_TRUE(run.Shows("already exists!  Press  Enter  to"));
    EXPECT_TRUE(run.Shows("Filename a       "));
    for (KeyCode k : a.keys) {
      run.Press(k >= 0x80 ? k : key::ForChar(static_cast<uint8_t>(k)));
    }
    if (a.error19) {
      ASSERT_TRUE(run.Shows(" Error #19 "));
      EXPECT_TRUE(run.Shows("Warning: Invalid flow chart -> a.cht"));
      run.Press(key::Enter);
    }
    std::string old = ReadFile(run.dir / "a.qcd");
    if (std::string(a.written) == "a.qcd") {
      EXPECT_NE(old, "old");
      EXPECT_EQ(old.substr(4, 7), "QARCHT3");
    } else {
      EXPECT_EQ(old, "old");
    }
    if (std::string(a.written) == "NEW.QCD") {
      EXPECT_EQ(ReadFile(run.dir / "NEW.qcd").substr(4, 7), "QARCHT3");
    }
    EXPECT_EQ(run.Marked(), a.keys[0] == key::Esc ? "a " : "");
    run.Quit();
  }
}

TEST(Cht2Qcd, F10InTheFirstPromptOverwritesAllWithoutAsking) {
  Cht2QcdRun run;
  for (const char* n : {"a", "b"}) {
    run.Chart(std::string(n) + ".cht", ChartA);
    std::ofstream(run.dir / (std::string(n) + ".qcd")) << "old";
  }
  run.Start();
  SelectAll(run);
  run.Press(key::Enter);
  ASSERT_TRUE(run.Shows("A file named \"a.qcd\""));
  run.Press(key::F10);
  EXPECT_FALSE(run.Shows("A file named"));
  for (const char* n : {"a.qcd", "b.qcd"}) EXPECT_NE(ReadFile(run.dir / n), "old") << n;
  run.Quit();
}

// Chart files written over old ones, one after another in a folder whose
// names are kept (the old content of one then holds the next one's new
// content), are byte for byte what a batch writes where there were none,
// however much longer the old ones were.
TEST(Cht2Qcd, ABatchOverOldChartFilesWritesWhatAFreshBatchWrites) {
  const std::pair<const char*, const char*> charts[] = {{"a", ChartA}, {"b", ChartB}, {"c", ChartC}};
  std::map<std::string, std::string> fresh;
  for (bool over : {false, true}) {
    SCOPED_TRACE(over ? "over old chart files" : "fresh");
    Cht2QcdRun run;
    for (const auto& [name, chart] : charts) {
      run.Chart(std::string(name) + ".cht", chart);
      if (over) std::ofstream(run.dir / (std::string(name) + ".qcd")) << std::string(40000, 'x');
    }
    // Names are kept of a folder older than a tick of the clock.
    usleep(30000);
    run.Start();
    SelectAll(run);
    run.Press(key::Enter);
    if (over) {
      ASSERT_TRUE(run.Shows("A file named \"a.qcd\""));
      run.Press(key::F10);
    }
    for (const auto& [name, chart] : charts) {
      const std::string written = ReadFile(run.dir / (std::string(name) + ".qcd"));
      if (over) {
        EXPECT_EQ(written, fresh[name]) << name;
      } else {
        ASSERT_EQ(written.substr(4, 7), "QARCHT3") << name;
        fresh[name] = written;
      }
    }
    run.Quit();
  }
}

// Starts the batch of every listed chart and types key while the chart
// file name is being written.
void PressWhileWriting(Cht2QcdRun& run, KeyCode key, const std::string& name) {
  SelectAll(run);
  run.console.Queue(key::Enter);
  run.console.QueueWhen(
      key,
      [name](const platform::Machine& m) {
        return platform::ScreenRows(m, 12, 1, 29, 21).find(name) != std::string::npos;
      },
      name + " is being written");
  run.console.Run();
}

TEST(Cht2Qcd, EscDuringTheBatchDeletesTheFileJustWrittenAndKeepsTheRestSelected) {
  Cht2QcdRun run;
  run.Chart("a.cht", ChartA);
  run.Chart("b.cht", ChartB);
  run.Chart("c.cht", ChartC);
  run.Start();
  PressWhileWriting(run, key::Esc, "a.qcd");
  ASSERT_TRUE(run.Shows("Do you want to abort (Y/N)"));
  run.Press(key::ForChar('q'));  // beeps
  run.Press(key::ForChar('y'));
  EXPECT_FALSE(fs::exists(run.dir / "a.qcd"));
  EXPECT_FALSE(fs::exists(run.dir / "b.qcd"));
  EXPECT_EQ(run.Marked(), "b c ");
  run.Quit();
}

TEST(Cht2Qcd, F5DuringTheBatchDropsTheFileAndGoesOn) {
  Cht2QcdRun run;
  run.Chart("a.cht", ChartA);
  run.Chart("b.cht", ChartB);
  run.Start();
  PressWhileWriting(run, key::F5, "a.qcd");
  ASSERT_TRUE(run.Shows("Skip \"a.qcd\" (Y/N)"));
  run.Press(key::ForChar('Y'));
  EXPECT_FALSE(fs::exists(run.dir / "a.qcd"));
  EXPECT_TRUE(fs::exists(run.dir / "b.qcd"));
  EXPECT_EQ(run.Marked(), "");
  run.Quit();
}

TEST(Cht2Qcd, EmptyAndInvalidChartsAreNotWritten) {
  Cht2QcdRun run;
  { std::ofstream(run.dir / "empty.cht"); }
  { std::ofstream(run.dir / "junk.cht") << "xy"; }
  run.Chart("ok.cht", ChartA);
  run.Start();
  SelectAll(run);
  run.Press(key::Enter);
  // The empty file passes without a word; the two-byte file is refused.
  ASSERT_TRUE(run.Shows(" Error #19 "));
  EXPECT_TRUE(run.Shows("Warning: Invalid flow chart -> junk.cht"));
  run.Press(key::Enter);
  EXPECT_FALSE(fs::exists(run.dir / "empty.qcd"));
  EXPECT_FALSE(fs::exists(run.dir / "junk.qcd"));
  EXPECT_TRUE(fs::exists(run.dir / "ok.qcd"));
  EXPECT_EQ(run.Marked(), "");
  run.Quit();
}

TEST(Cht2Qcd, ListKeysOfTheDriver) {
  Cht2QcdRun run;
  run.Chart("a.cht", ChartA);
  run.Chart("b.cht", ChartB);
  fs::create_directories(run.dir / "sub");
  run.Start();
  // Enter on a file with nothing selected does nothing; minus asks nothing.
  run.Press(key::Down);
  run.Press(key::Enter);
  run.Press(key::ForChar('-'));
  EXPECT_FALSE(run.Shows("Deselect ALL"));
  // Plus answered N redraws and changes nothing.
  run.Press(key::ForChar('+'));
  EXPECT_TRUE(run.Shows(" Select ALL files (y/n)"));
  run.Press(key::ForChar('n'));
  EXPECT_FALSE(run.Shows("Select ALL"));
  EXPECT_EQ(run.Marked(), "");
  // Ins on the subdirectory only moves down; on the last entry it stays.
  run.Press(key::Home);
  run.Press(key::Ins);
  EXPECT_EQ(run.Marked(), "");
  run.Press(key::Ins);
  run.Press(key::Ins);
  EXPECT_EQ(run.Marked(), "a b ");
  run.Press(key::Ins);  // b again: deselected
  EXPECT_EQ(run.Marked(), "a ");
  run.Press(key::ForChar('-'));
  run.Press(key::ForChar('y'));
  EXPECT_EQ(run.Marked(), "");
  // Help, closed only by Esc.
  run.Press(key::AltH);
  EXPECT_TRUE(run.Shows("files into the new Qarvel 3 file format."));
  EXPECT_TRUE(run.Shows(" Press  Esc  to continue "));
  run.Press(key::Enter);
  EXPECT_TRUE(run.Shows(" Press  Esc  to continue "));
  run.Press(key::Esc);
  EXPECT_FALSE(run.Shows("Press  Esc  to continue"));
  run.Quit();
}

TEST(Cht2Qcd, TargetDirectoryIsCheckedAndStoredWithoutItsBackslash) {
  Cht2QcdRun run;
  run.Chart("a.cht", ChartA);
  fs::create_directories(run.dir / "out");
  run.Start();
  run.Press(key::F8);
  EXPECT_TRUE(run.Shows(" Enter Target Drive/Directory Path "));
  run.Press(key::CtrlHome);
  run.Type("d:\\nosuch");
  run.Press(key::Enter);
  ASSERT_TRUE(run.Shows("That is not a valid directory"));
  run.Press(key::Enter);
  EXPECT_NE(run.Row(7).find("Target Directory  D:\\ "), std::string::npos);
  run.Press(key::F8);
  run.Press(key::CtrlHome);
  run.Type("d:\\out\\");
  run.Press(key::Enter);
  EXPECT_NE(run.Row(7).find("Target Directory  D:\\OUT "), std::string::npos);
  run.Press(key::Down);
  run.Press(key::Ins);
  run.Press(key::Enter);
  EXPECT_TRUE(fs::exists(run.dir / "out" / "a.qcd"));
  run.Quit();
}

TEST(Cht2Qcd, SourceDirectoryChangesAndTheWayBack) {
  Cht2QcdRun run;
  run.Chart("a.cht", ChartA);
  run.Chart("deep.cht", ChartA, "sub");
  run.Start();
  run.Press(key::F6);
  EXPECT_TRUE(run.Shows(" Enter Source Drive/Directory Path "));
  run.Press(key::CtrlHome);
  run.Type("sub");
  run.Press(key::Enter);
  EXPECT_NE(run.Row(6).find("Source Directory  D:\\SUB "), std::string::npos);
  EXPECT_NE(run.Row(10).find("deep     cht"), std::string::npos);
  run.Press(key::F9);
  EXPECT_NE(run.Row(6).find("Source Directory  D:\\ "), std::string::npos);
  // Selections do not survive a change of directory.
  run.Press(key::F6);
  run.Press(key::CtrlHome);
  run.Type("sub");
  run.Press(key::Enter);
  run.Press(key::Down);
  run.Press(key::Ins);
  EXPECT_EQ(run.Marked(), "deep ");
  run.Press(key::F9);
  EXPECT_EQ(run.Marked(), "");
  // Quitting in a subdirectory goes back to where the program started.
  run.Press(key::Enter);
  EXPECT_NE(run.Row(6).find("Source Directory  D:\\SUB "), std::string::npos);
  run.Quit();
  char current[dos::CurrentDirSize];
  ASSERT_EQ(dos::GetCurrentDir(0, current), dos::Success);  // the ended run's machine
  EXPECT_STREQ(current, "");
}

// A name typed in a batch that was then aborted belongs to that batch only.
TEST(Cht2Qcd, ANameTypedInAnAbortedBatchIsNotUsedByTheNext) {
  Cht2QcdRun run;
  for (const char* n : {"a", "b"}) {
    run.Chart(std::string(n) + ".cht", ChartA);
    std::ofstream(run.dir / (std::string(n) + ".qcd")) << "old";
  }
  run.Start();
  SelectAll(run);
  run.Press(key::Enter);
  run.Press(key::CtrlHome);
  run.Type("x");
  run.Press(key::Enter);  // a is to be written as X.QCD
  ASSERT_TRUE(run.Shows("A file named \"b.qcd\""));
  run.Press(key::Esc);  // the batch ends before anything is written
  fs::remove(run.dir / "a.qcd");
  fs::remove(run.dir / "b.qcd");
  run.Press(key::Enter);  // nothing to ask now: both are written
  EXPECT_FALSE(run.Shows(" Error #19 "));
  EXPECT_TRUE(fs::exists(run.dir / "a.qcd"));
  EXPECT_TRUE(fs::exists(run.dir / "b.qcd"));
  EXPECT_FALSE(fs::exists(run.dir / "X.qcd"));
  run.Quit();
}

}  // namespace
