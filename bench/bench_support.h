// What the program benchmarks share: timing, scratch folders and their fresh
// copies, runs in rounds, and the figures they report.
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

// How much work a run does: the full benchmark, or a smoke run that only
// shows that every part still drives the programs (tiny sizes, one round).
struct Scale {
  bool smoke = false;
  int rounds = 7;
};
const Scale& CurrentScale();
void SetScale(Scale scale);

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
// Empty files named by pattern (a printf format of one int) 0 .. count-1.
void MakeEmptyFiles(const fs::path& folder, const char* pattern, int count);
// to made afresh as a copy of the files of from (no subfolders), written
// back to its disk before it returns.
void FreshCopy(const fs::path& from, const fs::path& to);
size_t CountByExtension(const fs::path& folder, const std::string& ext);

// Every side timed once per round, rounds times, the order of the sides
// turned by one each round so that none always runs first. A side returns
// the seconds of its own timed stretch (its set-up is outside it), or a
// negative number when it failed. seconds[side][round]; false when a run
// failed.
bool RunRounds(int rounds, const std::vector<std::function<double()>>& sides,
               std::vector<std::vector<double>>& seconds);
double Median(std::vector<double> values);
// The median of a[i] / b[i]: each round's two runs compared with each other.
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b);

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
  bool AnyFailed() const;

 private:
  struct Line {
    Figure figure;
    bool failed;
    bool note;
  };
  std::vector<Line> lines_;
};

std::string Milliseconds(double seconds);

}  // namespace bench
