// What the program benchmarks share: timing, scratch folders, the figures
// they report, and peak memory measured in a fresh child process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to);

// A folder under the system's temporary directory, removed with its
// contents when the object goes.
struct ScratchFolder {
  explicit ScratchFolder(const std::string& what);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  fs::path path;
};

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes);
// Removes the files of folder whose extension is ext in any case (".qcd").
void RemoveByExtension(const fs::path& folder, const std::string& ext);
size_t CountByExtension(const fs::path& folder, const std::string& ext);

// One line of the report: a measured ratio (or size) against its target.
// A figure with target 0 is shown for information only.
struct Figure {
  std::string name;
  double value;
  double target;  // the value must not exceed it
  std::string detail;
};

class Report {
 public:
  void Add(Figure figure);
  // A part that could not be measured: always a miss.
  void Fail(const std::string& name, const std::string& why);
  void Note(const std::string& name, const std::string& text);
  // Prints every line; true when every target is met.
  bool Print() const;

 private:
  struct Line {
    Figure figure;
    bool failed;
    bool note;
  };
  std::vector<Line> lines_;
};

// Times the two in turns, runs times each, and gives the ratio of their
// fastest runs: noise on a busy machine only ever adds time. Each function
// returns the seconds its own timed stretch took, or a negative number when
// it failed.
struct Comparison {
  double program = 0;  // fastest run, seconds
  double limit = 0;
  double Ratio() const { return limit > 0 ? program / limit : 0; }
  bool ok = false;
};
Comparison Compare(int runs, const std::function<double()>& program,
                   const std::function<double()>& limit);

// Peak resident memory, in KiB, of this benchmark binary run again as
// "qarv_bench --peak CASE ARG": a fresh process that does only that case.
// Negative when the child failed.
long PeakMemoryKiB(const std::string& caseName, const std::string& arg);

// The cases a "--peak" child can run; each returns its exit code.
using PeakCase = std::function<int(const std::string& arg)>;
void RegisterPeakCase(const std::string& name, PeakCase run);
int RunPeakCase(const std::string& name, const std::string& arg);

}  // namespace bench
