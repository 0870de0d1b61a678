/*
 * Supplies the steps a benchmark goes through: prepare folders, time competing runs, reduce the
 * times to medians and ratios, and print them against targets. RunRounds fills one list of times
 * per side, with index i holding round i, and MedianRatio relies on that order to pair two sides.
 * A Report gathers lines as results arrive, and Print then turns them into a table and one overall
 * verdict. The scale is one process-wide setting, so it has to be set before the code that reads
 * it runs.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace bench {

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

namespace {

Scale TheScale;

// Only the file's extension is lowered, so ext must be given in lower case with its dot: ".qcd"
// matches both "ch000001.qcd" and "CH000001.QCD".
bool HasExtension(const fs::path& p, const std::string& ext) {
  std::string e = p.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e == ext;
}

}  // namespace

const Scale& CurrentScale() { return TheScale; }
void SetScale(Scale scale) { TheScale = scale; }

ScratchFolder::ScratchFolder(const std::string& what) {
  static int counter = 0;
  path = fs::temp_directory_path() / ("qarv-bench-" + what + "-" + std::to_string(::getpid()) +
                                      "-" + std::to_string(++counter));
  // Process ids get reused, so a folder left by an earlier process could have this same name;
  // clearing it ensures an empty start.
  fs::remove_all(path);
  fs::create_directories(path);
}

ScratchFolder::~ScratchFolder() {
  // The overload taking an error code does not throw on a failed removal, which in a destructor
  // would end the program.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void MakeEmptyFiles(const fs::path& folder, const char* pattern, int count) {
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, i);
    int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
  }
}

void FreshCopy(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
  }
  // The copy's data and the removal before it written back now, so that
  // the kernel's writeback of them does not run into the timed run that
  // follows (and each run starts from the same settled state).
  const int fd = open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // This flushes the whole file system holding the folder, which covers the copied files' data
    // as well as the removal; an fsync of the folder would not write back the files' contents.
    syncfs(fd);
    close(fd);
  }
}

size_t CountByExtension(const fs::path& folder, const std::string& ext) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += HasExtension(entry.path(), ext);
  return n;
}

bool RunRounds(int rounds, const std::vector<std::function<double()>>& sides,
               std::vector<std::vector<double>>& seconds) {
  // Drops earlier results, so a caller can pass the same vector to several calls.
  seconds.assign(sides.size(), {});
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < sides.size(); ++k) {
      // With three sides, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
      size_t side = (k + static_cast<size_t>(r)) % sides.size();
      double s = sides[side]();
      // Stops at once, leaving the lists possibly unequal in length.
      if (s < 0) return false;
      seconds[side].push_back(s);
    }
  }
  return rounds > 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  // Sorted 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Dividing within a round cancels slowness that hit both runs: 2/1 and 9/3 give a median of
    // 2.5, while the medians' own ratio would be 5.5/2 = 2.75.
    if (b[i] > 0) ratios.push_back(a[i] / b[i]);
  }
  return Median(ratios);
}

std::string Milliseconds(double seconds) {
  char text[32];
  // 0.0042 s becomes "4.200 ms" and 0.25 s becomes "250.0 ms".
  std::snprintf(text, sizeof text, seconds < 0.01 ? "%.3f ms" : "%.1f ms", seconds * 1e3);
  return text;
}

// Each figure is told on stderr as it is measured: a full run is long.
void Report::Add(Figure figure) {
  std::fprintf(stderr, "%s: %.4g\n", figure.name.c_str(), figure.value);
  // The move comes after the print, which still needs the name.
  lines_.push_back({std::move(figure), false, false});
}

void Report::Fail(const std::string& name, const std::string& why) {
  std::fprintf(stderr, "%s: FAILED\n", name.c_str());
  lines_.push_back({{name, 0, 0, why}, true, false});
}

void Report::Note(const std::string& name, const std::string& text) {
  lines_.push_back({{name, 0, 0, text}, false, true});
}

bool Report::AnyFailed() const {
  return std::any_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.failed; });
}

bool Report::Print() const {
  bool allMet = true;
  std::printf("\n%-60s %9s %8s\n", "figure", "measured", "target");
  for (const Line& line : lines_) {
    const Figure& f = line.figure;
    if (line.note) {
      std::printf("%-60s %s\n", f.name.c_str(), f.detail.c_str());
    } else if (line.failed) {
      allMet = false;
      std::printf("%-60s %9s %8s  FAILED: %s\n", f.name.c_str(), "-", "-", f.detail.c_str());
    } else if (f.target > 0) {
      // A value equal to its target counts as met.
      bool met = f.value <= f.target;
      allMet = allMet && met;
      std::printf("%-60s %9.4g %8.4g  %s  %s\n", f.name.c_str(), f.value, f.target,
                  met ? "met " : "MISS", f.detail.c_str());
    } else {
      std::printf("%-60s %9.4g %8s  %s\n", f.name.c_str(), f.value, "-", f.detail.c_str());
    }
  }
  std::printf("\n%s\n", allMet ? "every target met" : "SOME TARGETS MISSED");
  std::fflush(stdout);
  return allMet;
}

}  // namespace bench
