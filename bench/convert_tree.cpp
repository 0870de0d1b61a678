// qarvconvert on a folder of 10,000 legacy 80 x 300 charts, started as a
// script starts it (no terminal): --jobs 1 against the plain host reads and
// writes of the same files and sizes, one read and one write per file, and
// --jobs 8 against --jobs 1, beside the host's reads and writes in 8
// processes against one. Every run starts from a fresh copy of the same
// folder, with no chart file in it, written back to the disk.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "tools/chartmake.h"

extern char** environ;

namespace bench {

namespace {

int Charts() { return CurrentScale().smoke ? 20 : 10000; }

std::string SourceName(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "ch%06d.cht", i);
  return name;
}

std::string TargetName(int i) {
  char name[24];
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

// How the host reference makes each file: opened by its name, or made
// unnamed and then linked in, as the tool makes its outputs.
enum class HostCreate { Named, Linked };

// Charts first to last - 1 each read whole in one read, and a file of its
// chart file's size written in one write: false when a call failed.
bool HostReadWriteRange(int dir, const std::vector<uint32_t>& sizes, int first, int last, HostCreate how) {
  std::vector<char> buffer(1 << 20, 'x');
  for (int i = first; i < last; ++i) {
    const int in = openat(dir, SourceName(i).c_str(), O_RDONLY);
    if (in < 0 || read(in, buffer.data(), buffer.size()) <= 0) return false;
    close(in);
    const int out = how == HostCreate::Named
                        ? openat(dir, TargetName(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                        : openat(dir, ".", O_TMPFILE | O_WRONLY, 0644);
    const size_t n = sizes[static_cast<size_t>(i)];
    if (out < 0 || write(out, buffer.data(), n) != static_cast<ssize_t>(n)) return false;
    if (how == HostCreate::Linked) {
      char self[32];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
      if (linkat(AT_FDCWD, self, dir, TargetName(i).c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    }
    close(out);
  }
  return true;
}

// The same over every chart, in this process or split into neighbouring
// stretches over processes forked for it (as the tool's workers are).
double HostReadWrite(const fs::path& folder, const std::vector<uint32_t>& sizes, int processes,
                     HostCreate how = HostCreate::Named) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) return -1;
  const auto t0 = Clock::now();
  bool ok = true;
  if (processes == 1) {
    ok = HostReadWriteRange(dir, sizes, 0, Charts(), how);
  } else {
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
      const pid_t pid = fork();
      if (pid == 0) {
        _exit(HostReadWriteRange(dir, sizes, Charts() * p / processes,
                                 Charts() * (p + 1) / processes, how)
                  ? 0
                  : 1);
      }
      if (pid < 0) ok = false;
      if (pid > 0) children.push_back(pid);
    }
    for (const pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  const double seconds = Seconds(t0, Clock::now());
  close(dir);
  return ok ? seconds : -1;
}

}  // namespace

void ConvertToolFigures(Report& report) {
  const std::string charts = std::to_string(Charts()) + " charts";
  ScratchFolder scratch("convert");
  const fs::path plain = scratch.path / "plain", work = scratch.path / "work";
  fs::create_directories(plain);
  for (int i = 0; i < Charts(); ++i) {
    WriteBytes(plain / SourceName(i), tools::DrawnLegacyChart(static_cast<unsigned>(i)));
  }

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
  auto host = [&](int processes, HostCreate how) {
    return [&, processes, how]() -> double {
      FreshCopy(plain, work);
      return HostReadWrite(work, sizes, processes, how);
    };
  };
  const int rounds = CurrentScale().smoke ? 1 : CurrentScale().rounds;
  std::vector<std::vector<double>> t;
  if (!RunRounds(rounds,
                 {tool(1), host(1, HostCreate::Named), tool(8), host(8, HostCreate::Named),
                  host(1, HostCreate::Linked), host(8, HostCreate::Linked)},
                 t)) {
    report.Fail("qarvconvert: " + charts, "a run failed");
    return;
  }
  report.Add({"qarvconvert: " + charts + ", --jobs 1 / host one read+write per file",
              MedianRatio(t[0], t[1]), 1.3,
              Milliseconds(Median(t[0])) + " against " + Milliseconds(Median(t[1]))});
  // The floor of the figure above for a tool that never leaves an output
  // half-written: the same reads and writes with each file made unnamed and
  // linked in once whole, as qarvconvert makes its outputs.
  report.Add({"  host, unnamed files linked in / named, one process", MedianRatio(t[4], t[1]), 0,
              Milliseconds(Median(t[4])) + " against " + Milliseconds(Median(t[1]))});
  const unsigned cores = std::thread::hardware_concurrency();
  const std::string detail = Milliseconds(Median(t[2])) + " against " +
                             Milliseconds(Median(t[0])) + ", " + std::to_string(cores) + " cores";
  if (cores >= 8) {
    // At least 5 times as fast: at most a fifth of the time.
    report.Add({"qarvconvert: " + charts + ", --jobs 8 / --jobs 1", MedianRatio(t[2], t[0]), 0.2,
                detail});
    // The floor of the figure above: what the host's own reads and writes
    // gain from 8 processes on the one folder.
    report.Add({"  host one read+write per file, 8 processes / 1", MedianRatio(t[3], t[1]), 0,
                Milliseconds(Median(t[3])) + " against " + Milliseconds(Median(t[1]))});
    // The same with each file made as the tool makes its outputs, the
    // fastest way found to put 10,000 new names into one folder from 8
    // processes: what --jobs 8 cannot go below, beside --jobs 1's own floor.
    report.Add({"  host, unnamed files linked in, 8 processes / 1", MedianRatio(t[5], t[4]), 0,
                Milliseconds(Median(t[5])) + " against " + Milliseconds(Median(t[4]))});
    report.Add({"  host, unnamed files linked in, 8 processes / host 1 process", MedianRatio(t[5], t[1]),
                0, Milliseconds(Median(t[5])) + " against " + Milliseconds(Median(t[1]))});
  } else {
    report.Note("qarvconvert: " + charts + ", --jobs 8 / --jobs 1",
                "not measured against its target with fewer than 8 cores: " + detail);
  }
}

}  // namespace bench
