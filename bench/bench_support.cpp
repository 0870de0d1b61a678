#include "bench/bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>

namespace bench {

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

ScratchFolder::ScratchFolder(const std::string& what) {
  static int counter = 0;
  path = fs::temp_directory_path() /
         ("qarv-bench-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  fs::remove_all(path);
  fs::create_directories(path);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

bool HasExtension(const fs::path& p, const std::string& ext) {
  std::string e = p.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e == ext;
}

}  // namespace

void RemoveByExtension(const fs::path& folder, const std::string& ext) {
  std::vector<fs::path> doomed;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (HasExtension(entry.path(), ext)) doomed.push_back(entry.path());
  }
  for (const auto& p : doomed) fs::remove(p);
}

size_t CountByExtension(const fs::path& folder, const std::string& ext) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += HasExtension(entry.path(), ext);
  return n;
}

void Report::Add(Figure figure) { lines_.push_back({std::move(figure), false, false}); }

void Report::Fail(const std::string& name, const std::string& why) {
  lines_.push_back({{name, 0, 0, why}, true, false});
}

void Report::Note(const std::string& name, const std::string& text) {
  lines_.push_back({{name, 0, 0, text}, false, true});
}

bool Report::Print() const {
  bool allMet = true;
  std::printf("\n%-58s %10s %10s  %s\n", "figure", "measured", "target", "");
  for (const Line& line : lines_) {
    const Figure& f = line.figure;
    if (line.note) {
      std::printf("%-58s %s\n", f.name.c_str(), f.detail.c_str());
    } else if (line.failed) {
      allMet = false;
      std::printf("%-58s %10s %10s  FAILED: %s\n", f.name.c_str(), "-", "-", f.detail.c_str());
    } else if (f.target > 0) {
      bool met = f.value <= f.target;
      allMet = allMet && met;
      std::printf("%-58s %10.4f %10.4f  %s  %s\n", f.name.c_str(), f.value, f.target,
                  met ? "met " : "MISS", f.detail.c_str());
    } else {
      std::printf("%-58s %10.4f %10s  %s\n", f.name.c_str(), f.value, "-", f.detail.c_str());
    }
  }
  std::printf("\n%s\n", allMet ? "every target met" : "SOME TARGETS MISSED");
  return allMet;
}

Comparison Compare(int runs, const std::function<double()>& program,
                   const std::function<double()>& limit) {
  Comparison c;
  c.program = c.limit = std::numeric_limits<double>::infinity();
  for (int i = 0; i < runs; ++i) {
    double p = program();
    double l = limit();
    if (p < 0 || l < 0) return c;
    c.program = std::min(c.program, p);
    c.limit = std::min(c.limit, l);
  }
  c.ok = runs > 0;
  return c;
}

namespace {

std::map<std::string, PeakCase>& PeakCases() {
  static std::map<std::string, PeakCase> cases;
  return cases;
}

}  // namespace

void RegisterPeakCase(const std::string& name, PeakCase run) { PeakCases()[name] = std::move(run); }

int RunPeakCase(const std::string& name, const std::string& arg) {
  auto it = PeakCases().find(name);
  if (it == PeakCases().end()) {
    std::fprintf(stderr, "qarv_bench: no case \"%s\"\n", name.c_str());
    return 2;
  }
  return it->second(arg);
}

long PeakMemoryKiB(const std::string& caseName, const std::string& arg) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/proc/self/exe", "qarv_bench", "--peak", caseName.c_str(), arg.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace bench
