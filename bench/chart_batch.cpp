// Cht2Qcd converting a batch of 500 legacy 80 x 300 charts, all selected,
// through the scripted console, against reading the same legacy files and
// writing the same number of bytes through the same DOS services with no
// conversion.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "chartconv/driver.h"
#include "platform/console_scripted.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "tools/chartmake.h"

namespace bench {

namespace {

constexpr int BatchSize = 500;
constexpr int Runs = 3;
const char Colours[] = "C,071,071,071,023,023,030,031,112,017,112,079,112";

std::string ChartName(int i, const char* ext) {
  char name[16];
  std::snprintf(name, sizeof name, "CH%06d.%s", i, ext);
  return name;
}

// The chart file as the converter names it: the list shows names in lower
// case, and a file is created with the name as given.
std::string WrittenName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "ch%06d.qcd", i);
  return name;
}

// A chart as they are drawn: mostly blanks, lines and boxes, some text; each
// chart of the batch different.
std::vector<uint8_t> LegacyChart(int seed) {
  std::mt19937 rng(static_cast<unsigned>(seed));
  const uint16_t glyphs[] = {0x20, 0x20, 0x20, 0x20, 0xC4, 0xB3, 0xDA, 0xBF, 'A', 'x', 0x0720};
  std::uniform_int_distribution<int> pick(0, std::size(glyphs) - 1), length(1, 12);
  std::vector<uint16_t> cells;
  while (cells.size() < 80 * 300) cells.insert(cells.end(), length(rng), glyphs[pick(rng)]);
  cells.resize(80 * 300);
  return tools::EncodeLegacyChart(80, 300, cells);
}

void MakeBatch(const fs::path& folder) {
  for (int i = 0; i < BatchSize; ++i) WriteBytes(folder / ChartName(i, "CHT"), LegacyChart(i));
}

platform::MachineConfig BatchConfig(const fs::path& folder) {
  platform::MachineConfig config;
  config.hostWorkingDir = folder.string();
  config.environment["QARV_DRIVE_D"] = folder.string();
  config.environment["QARV3COLORS"] = Colours;
  config.programName = "CHT2QCD.EXE";
  return config;
}

// Cht2Qcd started in folder: every chart selected, then Enter; the time from
// Enter until the list is back. Negative when not every chart was written.
double ConvertBatch(const fs::path& folder) {
  RemoveByExtension(folder, ".qcd");
  platform::ScriptedConsole console;
  console.Start(BatchConfig(folder), chartconv::Cht2QcdMain);
  console.Press(key::ForChar('+'));
  console.Press(key::ForChar('y'));
  auto t0 = Clock::now();
  console.Press(key::Enter);
  auto t1 = Clock::now();
  console.Press(key::F10);
  if (!console.Ended() || !console.Failure().empty() ||
      CountByExtension(folder, ".qcd") != BatchSize) {
    std::fprintf(stderr, "chart batch: the conversion did not write every chart\n%s",
                 platform::ScreenRows(console.machine(), 0, 25).c_str());
    return -1;
  }
  return Seconds(t0, t1);
}

// Each legacy file read and a file of its chart file's size written, in the
// converter's 8000-byte pieces, through DOS on the same machine.
double CopyBatch(const fs::path& folder, const std::vector<uint32_t>& chartBytes) {
  RemoveByExtension(folder, ".out");
  double seconds = -1;
  platform::ScriptedConsole console;
  console.Start(BatchConfig(folder), [&] {
    static uint8_t buffer[8000];
    auto t0 = Clock::now();
    for (int i = 0; i < BatchSize; ++i) {
      uint16_t in = 0, out = 0, done = 0, wrote = 0;
      if (dos::Open(ChartName(i, "CHT"), dos::OpenRead, in) != dos::Success) return 1;
      do {
        if (dos::Read(in, buffer, sizeof buffer, done) != dos::Success) return 1;
      } while (done == sizeof buffer);
      dos::Close(in);
      if (dos::Create(ChartName(i, "OUT"), 0, out) != dos::Success) return 1;
      for (uint32_t left = chartBytes[static_cast<size_t>(i)]; left > 0; left -= wrote) {
        auto n = static_cast<uint16_t>(std::min<uint32_t>(left, sizeof buffer));
        if (dos::Write(out, buffer, n, wrote) != dos::Success || wrote != n) return 1;
      }
      dos::Close(out);
    }
    seconds = Seconds(t0, Clock::now());
    return 0;
  });
  if (!console.Ended() || console.ExitCode() != 0) return -1;
  return seconds;
}

}  // namespace

void ChartBatchFigures(Report& report) {
  ScratchFolder folder("charts");
  MakeBatch(folder.path);
  if (ConvertBatch(folder.path) < 0) {
    report.Fail("Cht2Qcd: batch of 500 charts / plain copy", "the batch failed");
    return;
  }
  std::vector<uint32_t> chartBytes;
  uint64_t total = 0;
  for (int i = 0; i < BatchSize; ++i) {
    auto size = static_cast<uint32_t>(fs::file_size(folder.path / WrittenName(i)));
    chartBytes.push_back(size);
    total += size;
  }
  Comparison c = Compare(
      Runs, [&] { return ConvertBatch(folder.path); },
      [&] { return CopyBatch(folder.path, chartBytes); });
  if (!c.ok) {
    report.Fail("Cht2Qcd: batch of 500 charts / plain copy", "a run failed");
    return;
  }
  char detail[160];
  std::snprintf(detail, sizeof detail, "%.1f ms against %.1f ms, %.1f MB written", c.program * 1e3,
                c.limit * 1e3, static_cast<double>(total) / 1e6);
  report.Add({"Cht2Qcd: batch of 500 80x300 charts / plain copy", c.Ratio(), 1.5, detail});

  long peak = PeakMemoryKiB("cht2qcd-batch", folder.path.string());
  long idle = PeakMemoryKiB("idle", "");
  if (peak < 0 || idle < 0) {
    report.Fail("Cht2Qcd: peak memory, batch of 500 charts", "the child failed");
    return;
  }
  std::snprintf(detail, sizeof detail, "MiB (the benchmark binary idle: %.1f MiB)",
                static_cast<double>(idle) / 1024);
  report.Add({"Cht2Qcd: peak memory, batch of 500 charts", static_cast<double>(peak) / 1024, 0,
              detail});
}

void RegisterChartPeakCases() {
  RegisterPeakCase("cht2qcd-batch", [](const std::string& folder) {
    return ConvertBatch(folder) < 0 ? 1 : 0;
  });
}

}  // namespace bench
