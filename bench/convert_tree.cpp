// qarvconvert on a folder of 10,000 legacy 80 x 300 charts, started as a
// script starts it (no terminal): --jobs 1 against the plain host reads and
// writes of the same files and sizes, one read and one write per file, and
// --jobs 8 against --jobs 1. Every run starts from a fresh copy of the
// same folder, with no chart file in it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"

extern char** environ;

namespace bench {

namespace {

int Charts() { return CurrentScale().smoke ? 20 : 10000; }

std::string SourceName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "ch%06d.cht", i);
  return name;
}

std::string TargetName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "ch%06d.qcd", i);
  return name;
}

// The seconds qarvconvert takes over folder with --jobs jobs; -1 when it
// did not convert every chart.
double RunTool(const fs::path& folder, int jobs) {
  const std::string jobsArg = std::to_string(jobs), folderArg = folder.string();
  const char* argv[] = {QARV_QARVCONVERT, "chart", "--quiet", "--jobs", jobsArg.c_str(),
                        folderArg.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, QARV_QARVCONVERT, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Seconds(t0, Clock::now());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return CountByExtension(folder, ".qcd") == static_cast<size_t>(Charts()) ? seconds : -1;
}

// Each chart read whole in one read, and a file of its chart file's size
// written in one write.
double HostReadWrite(const fs::path& folder, const std::vector<uint32_t>& sizes) {
  std::vector<char> buffer(1 << 20, 'x');
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) return -1;
  const auto t0 = Clock::now();
  for (int i = 0; i < Charts(); ++i) {
    const int in = openat(dir, SourceName(i).c_str(), O_RDONLY);
    if (in < 0 || read(in, buffer.data(), buffer.size()) <= 0) return -1;
    close(in);
    const int out = openat(dir, TargetName(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const size_t n = sizes[static_cast<size_t>(i)];
    if (out < 0 || write(out, buffer.data(), n) != static_cast<ssize_t>(n)) return -1;
    close(out);
  }
  const double seconds = Seconds(t0, Clock::now());
  close(dir);
  return seconds;
}

}  // namespace

void ConvertToolFigures(Report& report) {
  const std::string charts = std::to_string(Charts()) + " charts";
  ScratchFolder scratch("convert");
  const fs::path plain = scratch.path / "plain", work = scratch.path / "work";
  fs::create_directories(plain);
  for (int i = 0; i < Charts(); ++i) WriteBytes(plain / SourceName(i), LegacyChart(i));

  // One run makes the chart files: their sizes for the host side.
  FreshCopy(plain, work);
  if (RunTool(work, 1) < 0) {
    report.Fail("qarvconvert: " + charts, "it did not convert every chart");
    return;
  }
  std::vector<uint32_t> sizes;
  for (int i = 0; i < Charts(); ++i) {
    sizes.push_back(static_cast<uint32_t>(fs::file_size(work / TargetName(i))));
  }
  auto tool = [&](int jobs) {
    return [&, jobs]() -> double {
      FreshCopy(plain, work);
      return RunTool(work, jobs);
    };
  };
  auto host = [&]() -> double {
    FreshCopy(plain, work);
    return HostReadWrite(work, sizes);
  };
  const int rounds = CurrentScale().smoke ? 1 : CurrentScale().rounds;
  std::vector<std::vector<double>> t;
  if (!RunRounds(rounds, {tool(1), host, tool(8)}, t)) {
    report.Fail("qarvconvert: " + charts, "a run failed");
    return;
  }
  report.Add({"qarvconvert: " + charts + ", --jobs 1 / host one read+write per file",
              MedianRatio(t[0], t[1]), 1.3,
              Milliseconds(Median(t[0])) + " against " + Milliseconds(Median(t[1]))});
  const unsigned cores = std::thread::hardware_concurrency();
  const std::string detail = Milliseconds(Median(t[2])) + " against " +
                             Milliseconds(Median(t[0])) + ", " + std::to_string(cores) + " cores";
  if (cores >= 8) {
    // At least 5 times as fast: at most a fifth of the time.
    report.Add({"qarvconvert: " + charts + ", --jobs 8 / --jobs 1", MedianRatio(t[2], t[0]), 0.2,
                detail});
  } else {
    report.Note("qarvconvert: " + charts + ", --jobs 8 / --jobs 1",
                "not measured against its target with fewer than 8 cores: " + detail);
  }
}

}  // namespace bench
