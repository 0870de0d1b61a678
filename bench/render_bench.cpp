// Rendering the largest block the image size limit allows, in each letter
// style, against writing the same number of bytes through the same DOS
// services with no rendering. The last lines give the ratio per style.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "platform/console/scripted.h"
#include "platform/dos/dos.h"
#include "textimg/image.h"
#include "textimg/styles.h"
#include "textimg/text.h"

namespace {

using namespace textimg;

constexpr uint16_t Width = 80;  // 79 visible columns and the CR
const char* const StyleNames[StyleCount] = {"Normal", "Bold", "High", "Wide", "Fat", "Title"};

// The most lines whose bytes still fit in 65535, rounded down: Normal takes 2 bytes a character,
// so 65535 / 160 gives 409.
uint16_t AllowedLines(uint16_t style) { return static_cast<uint16_t>(65535 / (StyleBytes(style) * Width)); }

// 409 lines (the most Normal allows at width 80) of text with words and a tab.
std::string BenchText() {
  const std::string words = "The quick brown fox\tjumps over the lazy dog; 0123456789 ";
  std::string text;
  for (int line = 0; line < AllowedLines(StyleNormal); ++line) {
    std::string row;
    // Each row starts one character further into the 56-character phrase, so neighbouring rows
    // differ and the pattern repeats after 56 lines. The tab counts as one character here.
    for (size_t i = static_cast<size_t>(line); row.size() < 79; ++i) row += words[i % words.size()];
    text += row.substr(0, 79) + "\r\n";
  }
  return text;
}

bool LoadBenchText() {
  const std::string text = BenchText();
  uint16_t handle = 0, done = 0;
  if (dos::Create("BENCH.TXT", 0, handle) != dos::Success) return false;
  // The count is 16 bits wide; 409 lines of 81 bytes make 33,129, which fits.
  dos::Write(handle, text.data(), static_cast<uint16_t>(text.size()), done);
  dos::Close(handle);
  std::strcpy(Text.InputFileName, "BENCH.TXT");
  if (LoadTextFile() != 0) return false;
  Text.TabWidth = 8;
  return true;
}

uint32_t FileSize(const char* name) {
  uint16_t handle = 0;
  uint32_t size = 0;
  if (dos::Open(name, dos::OpenRead, handle) != dos::Success) return 0;
  // Seeking 0 bytes from the end yields the end position, which is the file's size.
  dos::Seek(handle, dos::SeekEnd, 0, size);
  dos::Close(handle);
  return size;
}

void Render(benchmark::State& state, uint16_t style) {
  const uint16_t lines = AllowedLines(style);
  const ImageBlock block{0, 0, static_cast<uint16_t>(lines - 1), 0, lines, Width};
  // The style is shared state that AllowedLines does not set, so it is chosen here, before the
  // timed loop. The opening of the file is inside the loop and counts towards the time.
  Styles.LetterStyle = style;
  for (auto _ : state) {
    if (OpenImageFile("BENCH.IMG") != 0 || WriteImage(block) != 0) {
      state.SkipWithError("the image was not written");
      break;
    }
  }
  // Each pass writes the same block to the same name, so the size of the last file stands for all
  // of them.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize("BENCH.IMG"));
  state.counters["lines"] = lines;
}

// The same bytes in the writer's pieces of 1,024, with nothing to compute.
void WritePlain(benchmark::State& state, uint16_t style) {
  Styles.LetterStyle = style;
  const uint16_t lines = AllowedLines(style);
  const ImageBlock block{0, 0, static_cast<uint16_t>(lines - 1), 0, lines, Width};
  // One untimed rendering gives the byte count to match, so this benchmark also works when a
  // filter leaves out its Render partner.
  if (OpenImageFile("BENCH.IMG") != 0 || WriteImage(block) != 0) {
    state.SkipWithError("the image was not written");
    return;
  }
  const uint32_t bytes = FileSize("BENCH.IMG");
  static uint8_t piece[1024];
  for (auto _ : state) {
    uint16_t handle = 0, done = 0;
    dos::Create("PLAIN.IMG", 0, handle);
    for (uint32_t at = 0; at < bytes; at += sizeof piece) {
      // The last piece is cut to what remains: 2,500 bytes go out as 1,024, 1,024 and 452.
      const auto n = static_cast<uint16_t>(std::min<uint32_t>(sizeof piece, bytes - at));
      dos::Write(handle, piece, n, done);
    }
    dos::Close(handle);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["lines"] = lines;
}

// Prints the usual console table while keeping each benchmark's real time by name, so that
// PrintRatios can pair the two kinds of run afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as means and failed runs are left out. With repetitions, a later run
      // replaces the earlier time under the same name.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nrendering / plain writing of the same bytes, largest block at width %d:\n",
                Width);
    for (uint16_t s = 0; s < StyleCount; ++s) {
      auto render = times_.find(std::string("Render/") + StyleNames[s]);
      auto plain = times_.find(std::string("WritePlain/") + StyleNames[s]);
      // A style lacking either time, through a filter or a failure, is passed over, as is a plain
      // time of 0, which cannot divide.
      if (render == times_.end() || plain == times_.end() || plain->second <= 0) continue;
      std::printf("  %-6s %3d lines  ratio %.2f\n", StyleNames[s], AllowedLines(s),
                  render->second / plain->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  platform::MachineConfig config;
  // The process id in the name keeps runs at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qarv-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  config.hostWorkingDir = dir.string();
  config.programName = "QARVTXT.EXE";

  for (uint16_t s = 0; s < StyleCount; ++s) {
    // These names must match the ones PrintRatios looks up. The lambda copies s because it runs
    // after this loop has ended, and both kinds use the same time unit so that their quotient is a
    // plain ratio.
    benchmark::RegisterBenchmark((std::string("Render/") + StyleNames[s]).c_str(),
                                 [s](benchmark::State& st) { Render(st, s); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("WritePlain/") + StyleNames[s]).c_str(),
                                 [s](benchmark::State& st) { WritePlain(st, s); })
        ->Unit(benchmark::kMicrosecond);
  }

  RatioReporter reporter;
  int code = 0;
  {
    platform::ScriptedConsole console;
    // The text is loaded once, shared by the benchmarks run inside this session, and freed after
    // the last one. If loading fails, no benchmark runs and only the heading of the ratios is
    // printed.
    console.Start(config, [&reporter] {
      if (!LoadBenchText()) {
        std::fprintf(stderr, "render_bench: the text could not be loaded\n");
        return 1;
      }
      benchmark::RunSpecifiedBenchmarks(&reporter);
      FreeTextBuffer();
      return 0;
    });
    // A session that has not ended has no exit code to pass on and counts as a failure. The
    // console goes out of scope here, before its folder is removed below.
    code = console.Ended() ? console.ExitCode() : 1;
  }
  reporter.PrintRatios();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return code;
}
