// Bad charts and failing disks against the whole Cht2Qcd, one table: what
// the user sees, and what holds on disk afterwards. A source is never
// changed, an existing chart file is replaced only after the user agreed,
// every chart file left in the target is whole, and a failure is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "chartconv/driver.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "tests/chartconv/chart_files.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_expect.h"
#include "tools/chartmake.h"
#include "tools/inspect_chart.h"

namespace {

namespace fs = std::filesystem;
using chart_test::Bytes;
using chart_test::Words;
using platform::KeyCode;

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

const Bytes Box = Drawn("\u250c\u2500\u2500\u2510\n\u2502A \u2502\n\u2514\u2500\u2500\u2518\n");
const Bytes OldOutput = {'o', 'l', 'd'};

// One run: charts in D:\ (the start folder), the target either D:\ too or
// the folder of drive B:, which a row may make a floppy or write-protected.
struct ChartRun : testing_support::ConverterRun {
  fs::path source = dir;
  fs::path drive = testing_support::TestConfig().hostWorkingDir;  // B:
  fs::path target = source;
  std::map<fs::path, Bytes> sources;  // every chart as it was before the run

  ChartRun() : ConverterRun("CHT2QCD.EXE") { keepScreens = true; }
  void Chart(const std::string& name, const Bytes& bytes) {
    chart_test::WriteHost((source / name).string(), bytes);
  }
  // B: over the drive folder; the output goes there.
  void TargetDrive(const std::string& options, const std::string& folder = "") {
    config.environment["QARV_DRIVE_B"] = options + drive.string();
    target = drive / folder;
    fs::create_directories(target);
  }
  void Remember() {
    sources.clear();
    for (const auto& e : fs::directory_iterator(source)) {
      if (e.is_regular_file() && e.path().extension() == ".cht") {
        sources[e.path()] = chart_test::ReadHost(e.path().string());
      }
    }
  }
  void Start() {
    Remember();
    ProgramRun::Start(chartconv::Cht2QcdMain);
  }
  // F8 and a new target path.
  void SetTarget(const std::string& path) {
    Press(key::F8);
    Press(key::CtrlHome);
    Type(path);
    Press(key::Enter);
  }
  // Enter on the selection, then every message closed with Enter.
  void Convert() {
    Press(key::Enter);
    while (Shows("to continue.") || Shows("we say there is")) Press(key::Enter);
  }
  void SelectAll() {
    Press(key::ForChar('+'));
    Press(key::ForChar('y'));
  }
  // Esc (or F5) once the progress box names name as the target.
  void PressWhileWriting(KeyCode k, const std::string& name) {
    console.Queue(key::Enter);
    console.QueueWhen(
        k,
        [name](const platform::Machine& m) {
          return platform::ScreenRows(m, 12, 1, 29, 21).find(name) != std::string::npos;
        },
        name + " is being written");
    console.Run();
    Saw();
  }
  void Quit() { Press(key::F10); }
};

// What a chart file in the target must be after the run.
enum Output { Absent, Whole, Kept };

struct Case {
  const char* what;
  std::function<void(ChartRun&)> prepare;  // before the start
  std::function<void(ChartRun&)> session;  // the keys, up to the end of the program
  std::vector<const char*> shown;     // in this order; none: no message at all
  std::vector<std::pair<const char*, Output>> outputs;
  int whole;  // chart files in the target that are whole, all told
  int exitCode = 0;
};

void OneChart(ChartRun& run, const Bytes& chart) { run.Chart("a.cht", chart); }
std::function<void(ChartRun&)> Chart(const Bytes& chart) {
  return [chart](ChartRun& run) { OneChart(run, chart); };
}
void ConvertA(ChartRun& run) {
  run.Press(key::Ins);
  run.Convert();
  run.Quit();
}
void ConvertAll(ChartRun& run) {
  run.SelectAll();
  run.Convert();
  run.Quit();
}
std::function<void(ChartRun&)> ConvertTo(const std::string& path) {
  return [path](ChartRun& run) {
    run.SetTarget(path);
    ConvertA(run);
  };
}
// A floppy folder with room for only `clusters` more clusters of 1 KB.
std::function<void(ChartRun&)> NearlyFull(int clusters) {
  return [clusters](ChartRun& run) {
    OneChart(run, Box);
    run.TargetDrive("floppy,360k:");
    chart_test::WriteHost((run.target / "fill.dat").string(), Bytes((354 - clusters) * 1024, 0xF6));
  };
}
// The target drive's folder taken away after F8: a floppy drive with no disk.
void NoDiskAtEnter(ChartRun& run) {
  run.SetTarget("b:");
  fs::remove_all(run.drive);
  run.Press(key::Ins);
  run.Press(key::Enter);
}

using Files = std::map<fs::path, Bytes>;

// Every file of folder, by path.
Files FilesIn(const fs::path& folder) {
  Files files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.is_regular_file()) files[e.path()] = chart_test::ReadHost(e.path().string());
  }
  return files;
}

void ExpectOutputs(const Case& c, const ChartRun& run, Files before) {
  for (const auto& [name, output] : c.outputs) {
    const fs::path path = run.target / name;
    switch (output) {
      case Absent: EXPECT_FALSE(fs::exists(path)) << name; break;
      case Whole: EXPECT_TRUE(fs::exists(path)) << name; break;
      case Kept:
        EXPECT_TRUE(before.count(path)) << name;
        EXPECT_EQ(chart_test::ReadHost(path.string()), before[path]) << name;
        break;
    }
  }
}

// The chart files the run wrote into the target that are whole, each as
// large as its legacy chart where the names match.
int WholeCharts(const ChartRun& run, const Files& before) {
  int whole = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(run.target, ec)) {
    if (e.path().extension() != ".qcd" || !e.is_regular_file()) continue;
    const Bytes bytes = chart_test::ReadHost(e.path().string());
    if (before.count(e.path()) && before.at(e.path()) == bytes) continue;
    if (bytes.empty()) continue;
    const tools::ChartInspection out = tools::InspectChartFile(bytes);
    EXPECT_TRUE(out.wellFormed) << e.path() << ": " << out.fault;
    if (!out.wellFormed) continue;
    ++whole;
    fs::path from = run.source / e.path().filename().replace_extension(".cht");
    if (run.sources.count(from)) {
      const tools::ChartInspection in = tools::InspectLegacyChart(run.sources.at(from));
      EXPECT_EQ(out.columns, in.columns) << e.path();
      EXPECT_EQ(out.rows, in.rows) << e.path();
    }
  }
  return whole;
}

// One row: prepared, run, and checked against what it says and against
// what always holds (sources unchanged, no message where none is due).
void RunAndCheck(const Case& c) {
  ChartRun run;
  c.prepare(run);
  const Files before = FilesIn(run.target);
  run.Start();
  c.session(run);
  EXPECT_TRUE(run.console.Ended()) << run.console.Failure();
  EXPECT_EQ(run.console.ExitCode(), c.exitCode);

  run.ExpectShownInOrder(c.shown);
  if (c.shown.empty()) {
    EXPECT_EQ(run.seen.find("Error #"), std::string::npos);
    EXPECT_EQ(run.seen.find("arning"), std::string::npos);
  }
  for (const auto& [path, bytes] : run.sources) {
    EXPECT_EQ(chart_test::ReadHost(path.string()), bytes) << path << " changed";
  }
  ExpectOutputs(c, run, before);
  EXPECT_EQ(WholeCharts(run, before), c.whole);
}

TEST(Cht2QcdFaults, BadChartsAndFailingDisks) {
  const char* invalid = "Warning: Invalid flow chart -> a.cht";
  const char* headerFailed = "There was an error writing the File Header";
  const Case cases[] = {
      {"a whole chart", Chart(Box), ConvertA, {}, {{"a.qcd", Whole}}, 1},
      {"cut short: the rest is blank", Chart(Bytes(Box.begin(), Box.end() - 6)), ConvertA,
       {"The chart was not as big as it should have been"}, {{"a.qcd", Whole}}, 1},
      {"more bytes after the last cell", Chart(Box + Bytes(9000, 0x41)), ConvertA, {},
       {{"a.qcd", Whole}}, 1},
      {"no bytes at all", Chart({}), ConvertA, {}, {{"a.qcd", Absent}}, 0},
      {"a header cut short", Chart({0x04, 0x00, 0x03}), ConvertA, {invalid},
       {{"a.qcd", Absent}}, 0},
      {"0 columns", Chart(Words({0, 3})), ConvertA, {invalid}, {{"a.qcd", Absent}}, 0},
      {"24001 cells", Chart(Words({24001, 1})), ConvertA, {invalid}, {{"a.qcd", Absent}}, 0},
      {"24000 cells, at the limit", Chart(Words({300, 80, 0x8000 | 24000})), ConvertA, {},
       {{"a.qcd", Whole}}, 1},
      {"301 rows", Chart(Words({1, 301, 0x8000 | 301})), ConvertA, {invalid},
       {{"a.qcd", Absent}}, 0},
      {"300 rows, at the limit", Chart(Words({1, 300, 0x8000 | 300})), ConvertA, {},
       {{"a.qcd", Whole}}, 1},
      {"a body of one huge blank run", Chart(Words({10, 10, 0xFFFF})), ConvertA, {},
       {{"a.qcd", Whole}}, 1},

      {"501 charts: the list holds the first 500 by name, and all 500 are written",
       [](ChartRun& run) {
         char name[16];
         for (int i = 0; i <= 500; ++i) {
           std::snprintf(name, sizeof name, "c%03d.cht", i);
           run.Chart(name, Box);
         }
       },
       [](ChartRun& run) {
         run.Press(key::Enter);  // the notice that the list was cut
         ConvertAll(run);
       },
       {"only the first 500 by name are listed."}, {{"c499.qcd", Whole}, {"c500.qcd", Absent}},
       500},
      {"names that are not 8.3 names are converted under their aliases",
       [](ChartRun& run) {
         run.Chart("Long chart name.cht", Box);
         run.Chart("two.dots.cht", Box);
       },
       ConvertAll, {}, {{"longch~1.qcd", Whole}, {"twodot~1.qcd", Whole}}, 2},
      {"a source that became a folder after the list was read",
       [](ChartRun& run) {
         run.Chart("a.cht", Box);
         run.Chart("b.cht", Box);
       },
       [](ChartRun& run) {
         fs::remove(run.source / "a.cht");
         fs::create_directory(run.source / "a.cht");
         run.Remember();
         ConvertAll(run);
       },
       {"Could not open \"a.cht       \" for input"}, {{"a.qcd", Absent}, {"b.qcd", Whole}}, 1},
      {"the target folder vanished between F8 and Enter",
       [](ChartRun& run) {
         run.Chart("a.cht", Box);
         run.Chart("b.cht", Box);
         run.TargetDrive("", "out");
       },
       [](ChartRun& run) {
         run.SetTarget("b:\\out");
         fs::remove(run.target);
         ConvertAll(run);
         EXPECT_FALSE(fs::exists(run.target)) << "the folder was made again";
       },
       {"Warning: Could not open the output file a.qcd",
        "Warning: Could not open the output file b.qcd"},
       {}, 0},
      {"a floppy with room for the header only", NearlyFull(1), ConvertTo("b:"), {headerFailed},
       {{"a.qcd", Absent}, {"fill.dat", Kept}}, 0},
      // The header write itself is short: the file goes all the same.
      {"a full floppy", NearlyFull(0), ConvertTo("b:"), {headerFailed},
       {{"a.qcd", Absent}, {"fill.dat", Kept}}, 0},
      {"a write-protected target: Retry asks again, Abort ends the program",
       [](ChartRun& run) {
         OneChart(run, Box);
         run.TargetDrive("ro:");
       },
       [](ChartRun& run) {
         run.SetTarget("b:");
         run.Press(key::Ins);
         run.Press(key::Enter);
         run.Press(key::ForChar('r'));
         EXPECT_TRUE(run.Shows("Write-protected disk. Drive B:"));
         run.Press(key::ForChar('a'));
       },
       {"Write-protected disk. Drive B:", "Write-protected disk. Drive B:"}, {{"a.qcd", Absent}},
       0, dos::AbortExitCode},
      {"no disk in the target drive: Retry once it is in",
       [](ChartRun& run) {
         OneChart(run, Box);
         run.TargetDrive("floppy:");
       },
       [](ChartRun& run) {
         NoDiskAtEnter(run);
         fs::create_directories(run.drive);
         run.Press(key::ForChar('R'));
         run.Quit();
       },
       {"Drive not ready. Drive B:"}, {{"a.qcd", Whole}}, 1},
      {"no disk in the target drive: Abort",
       [](ChartRun& run) {
         OneChart(run, Box);
         run.TargetDrive("floppy:");
       },
       [](ChartRun& run) {
         NoDiskAtEnter(run);
         run.Press(key::ForChar('A'));
       },
       {"Drive not ready. Drive B:"}, {{"a.qcd", Absent}}, 0, dos::AbortExitCode},
      {"a batch interrupted with Esc and Y",
       [](ChartRun& run) {
         for (const char* n : {"a.cht", "b.cht", "c.cht"}) run.Chart(n, Box);
       },
       [](ChartRun& run) {
         run.SelectAll();
         run.PressWhileWriting(key::Esc, "a.qcd");
         run.Press(key::ForChar('y'));
         run.Quit();
       },
       {"Do you want to abort (Y/N)"}, {{"a.qcd", Absent}, {"b.qcd", Absent}, {"c.qcd", Absent}},
       0},
      {"an existing chart file and Esc at the question: it is kept",
       [](ChartRun& run) {
         OneChart(run, Box);
         chart_test::WriteHost((run.source / "a.qcd").string(), OldOutput);
       },
       [](ChartRun& run) {
         run.Press(key::Ins);
         run.Press(key::Enter);
         run.Press(key::Esc);
         run.Quit();
       },
       {"A file named \"a.qcd\""}, {{"a.qcd", Kept}}, 0},
      {"an existing chart file and F5 at the question: it is kept",
       [](ChartRun& run) {
         OneChart(run, Box);
         chart_test::WriteHost((run.source / "a.qcd").string(), OldOutput);
       },
       [](ChartRun& run) {
         run.Press(key::Ins);
         run.Press(key::Enter);
         run.Press(key::F5);
         run.Quit();
       },
       {"A file named \"a.qcd\""}, {{"a.qcd", Kept}}, 0},
      {"an existing chart file and Enter at the question: it is replaced",
       [](ChartRun& run) {
         OneChart(run, Box);
         chart_test::WriteHost((run.source / "a.qcd").string(), OldOutput);
       },
       [](ChartRun& run) {
         run.Press(key::Ins);
         run.Press(key::Enter);
         run.Convert();
         run.Quit();
       },
       {"A file named \"a.qcd\""}, {{"a.qcd", Whole}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunAndCheck(c);
  }
}

}  // namespace
