// Converting a legacy 80 x 300 chart (reading and decoding it, encoding and
// writing the chart file) against copying the legacy file's bytes through
// the same DOS services in the same 8000-byte chunks with no decoding. The
// ratio counter is conversion time over copy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "chartconv/legacy.h"
#include "chartconv/writer.h"
#include "platform/console/scripted.h"
#include "platform/dos/dos.h"
#include "tools/chartmake.h"

namespace {

using Clock = std::chrono::steady_clock;

// A chart as they are drawn: mostly blanks, boxes and lines, some text.
std::vector<uint16_t> BenchChart() {
  std::mt19937 rng(80300);
  const uint16_t glyphs[] = {0x20, 0x20, 0x20, 0x20, 0xC4, 0xB3, 0xDA, 0xBF, 'A', 'x', 0x0720};
  std::uniform_int_distribution<int> pick(0, std::size(glyphs) - 1), length(1, 10);
  std::vector<uint16_t> cells;
  while (cells.size() < 24000) cells.insert(cells.end(), length(rng), glyphs[pick(rng)]);
  cells.resize(24000);
  return cells;
}

bool CopyFile(const char* from, const char* to) {
  uint16_t in, out, done = 0, wrote = 0;
  if (dos::Open(from, dos::OpenRead, in) != dos::Success) return false;
  if (dos::Create(to, 0, out) != dos::Success) {
    dos::Close(in);
    return false;
  }
  do {
    if (dos::Read(in, chartconv::Legacy.ChartBuffer, chartconv::ChartBufferBytes, done) != dos::Success) break;
    dos::Write(out, chartconv::Legacy.ChartBuffer, done, wrote);
  } while (done == chartconv::ChartBufferBytes);
  dos::Close(in);
  dos::Close(out);
  return true;
}

void BM_ConvertAgainstCopy(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / ("qarv-chart-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto legacy = tools::EncodeLegacyChart(80, 300, BenchChart());
  std::ofstream(dir / "CHART.CHT", std::ios::binary)
      .write(reinterpret_cast<const char*>(legacy.data()), static_cast<std::streamsize>(legacy.size()));

  platform::MachineConfig config;
  config.hostWorkingDir = dir.string();
  config.programName = "BENCH.EXE";
  double convert = 0, copy = 0;
  platform::ScriptedConsole console;
  console.Start(config, [&] {
    for (auto _ : state) {
      auto t0 = Clock::now();
      if (chartconv::LoadLegacyChart("CHART.CHT") != chartconv::LegacyOk ||
          chartconv::WriteChartFile(".", "CHART.QCD", chartconv::Legacy.ChartGrid) != chartconv::ChartWritten) {
        state.SkipWithError("the conversion failed");
        break;
      }
      auto t1 = Clock::now();
      if (!CopyFile("CHART.CHT", "COPY.CHT")) {
        state.SkipWithError("the copy failed");
        break;
      }
      auto t2 = Clock::now();
      double c = std::chrono::duration<double>(t1 - t0).count();
      convert += c;
      copy += std::chrono::duration<double>(t2 - t1).count();
      state.SetIterationTime(c);
    }
    return 0;
  });
  std::filesystem::remove_all(dir);
  if (copy > 0) {
    state.counters["copy_us"] = benchmark::Counter(copy * 1e6 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = convert / copy;
  }
}

// The timed program runs on the console's thread: wall-clock time it is.
BENCHMARK(BM_ConvertAgainstCopy)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The conversion's own work without files: a legacy chart in memory turned
// into the chart file's bytes, as qarvconvert does it.
void DecodeAndEncode(benchmark::State& state, const std::vector<std::vector<uint8_t>>& charts) {
  std::vector<uint8_t> file;
  size_t next = 0, bytes = 0;
  for (auto _ : state) {
    const auto& legacy = charts[next];
    next = next + 1 == charts.size() ? 0 : next + 1;
    if (chartconv::DecodeLegacyChart(legacy.data(), legacy.size()) != chartconv::LegacyOk) {
      state.SkipWithError("the chart did not decode");
      break;
    }
    chartconv::EncodeChartFile(chartconv::Legacy.ChartGrid, file);
    bytes += file.size();
    benchmark::DoNotOptimize(file.data());
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 24000);
}

// 64 different 80 x 300 charts in turn: the time is per chart.
void BM_DecodeAndEncode(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> charts;
  for (unsigned seed = 0; seed < 64; ++seed) charts.push_back(tools::DrawnLegacyChart(seed));
  DecodeAndEncode(state, charts);
}
BENCHMARK(BM_DecodeAndEncode)->Unit(benchmark::kMicrosecond);

// The same charts through each way of the translation the processor has
// (0 plain, 1 SSE2, 2 AVX2, 3 AVX-512 over lists by rows), side by side in
// one binary; the fastest is taken again after.
void BM_DecodeAndEncodeByPath(benchmark::State& state) {
  if (!chartconv::SetTranslationPath(static_cast<chartconv::TranslationPath>(state.range(0)))) {
    state.SkipWithError("the processor lacks this path");
    return;
  }
  std::vector<std::vector<uint8_t>> charts;
  for (unsigned seed = 0; seed < 64; ++seed) charts.push_back(tools::DrawnLegacyChart(seed));
  DecodeAndEncode(state, charts);
  chartconv::SetTranslationPath(chartconv::FastestTranslationPath());
}
BENCHMARK(BM_DecodeAndEncodeByPath)->ArgName("path")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// As a batch meets them: each chart new (500 charts, as Cht2Qcd's batch
// converts, none met twice in a row), its input not read since it was
// made, and between charts 4 MB of other memory written, as the file calls
// between a batch's charts leave the caches. Only the conversion is timed.
void BM_DecodeAndEncodeColdCharts(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> charts;
  for (unsigned seed = 0; seed < 500; ++seed) charts.push_back(tools::DrawnLegacyChart(seed));
  std::vector<uint8_t> other(4 << 20), file;
  size_t next = 0, bytes = 0;
  uint8_t fill = 0;
  for (auto _ : state) {
    std::memset(other.data(), ++fill, other.size());
    benchmark::ClobberMemory();
    const auto& legacy = charts[next];
    next = next + 1 == charts.size() ? 0 : next + 1;
    const auto t0 = Clock::now();
    if (chartconv::DecodeLegacyChart(legacy.data(), legacy.size()) != chartconv::LegacyOk) {
      state.SkipWithError("the chart did not decode");
      break;
    }
    chartconv::EncodeChartFile(chartconv::Legacy.ChartGrid, file);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    bytes += file.size();
    benchmark::DoNotOptimize(file.data());
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DecodeAndEncodeColdCharts)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One chart again and again, which the branch predictor learns: a figure
// for comparison only, far below what a batch sees.
void BM_DecodeAndEncodeOneChartRepeated(benchmark::State& state) {
  DecodeAndEncode(state, {tools::EncodeLegacyChart(80, 300, BenchChart())});
}
BENCHMARK(BM_DecodeAndEncodeOneChartRepeated)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
