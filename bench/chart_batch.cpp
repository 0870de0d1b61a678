// Cht2Qcd converting a batch of legacy 80 x 300 charts, all selected, on a
// pseudo-terminal: the time from Enter until the list is back and quiet,
// against the plain host reads and writes of the same files and sizes.
// Every run, of either side, starts from a fresh copy of the same folder.
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/pty_session.h"
#include "tools/chartmake.h"

namespace bench {

namespace {

int BatchSize() { return CurrentScale().smoke ? 5 : 500; }
int OtherFiles() { return CurrentScale().smoke ? 20 : 10000; }

std::string SourceName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "CH%06d.CHT", i);
  return name;
}

// The chart file as the converter names it: the list shows names in lower
// case, and a file is created with the name as given.
std::string TargetName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "ch%06d.qcd", i);
  return name;
}

struct ProgramRun {
  double seconds = -1;
  long peakKiB = 0;
  std::string failure;
};

// Cht2Qcd started in folder; every chart selected, then Enter (and F10 at
// the warning when the charts' files exist: overwrite them all).
ProgramRun ConvertBatch(const fs::path& folder, bool overwriting) {
  ProgramRun run;
  // Files the batch is to overwrite are made an hour old, so that each one
  // written is seen to be (file times come from a coarse clock).
  const auto before = fs::file_time_type::clock::now() - std::chrono::minutes(30);
  for (int i = 0; overwriting && i < BatchSize(); ++i) {
    fs::last_write_time(folder / TargetName(i), before - std::chrono::minutes(30));
  }
  PtySession s;
  if (!StartProgram(s, QARV_CHT2QCD, folder, ConverterEnvironment(folder),
                    std::string("Cht2Qcd batch in ") + folder.filename().string() +
                        (overwriting ? ", overwriting" : ""))) {
    run.failure = "could not start Cht2Qcd";
    return run;
  }
  auto fail = [&](const std::string& why) {
    run.seconds = -1;
    run.failure = why + ":\n" + s.ScreenText();
    return run;
  };
  if (!s.ReadUntil(
          [&] { return s.ScreenShows("Source Directory") && s.ScreenShows("ch000000"); })) {
    return fail("no list of the charts");
  }
  s.Drain(QuietTime());
  s.Type("+");
  if (!s.ReadUntil([&] { return s.ScreenShows("Select ALL files"); })) return fail("no Select ALL");
  s.Drain(QuietTime());
  s.Type("y");
  if (!s.ReadUntil([&] { return !s.ScreenShows("Select ALL files"); }))
    return fail("Select ALL stays");
  s.Drain(QuietTime());

  // Done when the list is back with no chart marked: the converted charts
  // lose their marks.
  auto done = [&] {
    return s.Screen().find(U'\u221A') == std::u32string::npos && !s.ScreenShows("file(s) to go") &&
           !s.ScreenShows("Checking Output") && !s.ScreenShows("Warning") &&
           s.ScreenShows("ch000000");
  };
  auto t0 = Clock::now();
  s.Type(KeyEnter);
  if (overwriting) {
    if (!s.ReadUntil([&] { return s.ScreenShows("overwrites all files"); })) {
      return fail("no overwrite warning");
    }
    s.Type(KeyF10);
  }
  if (!s.ReadUntil(done, 120000)) return fail("the batch did not end");
  s.Drain(QuietTime());
  run.seconds = Seconds(t0, s.LastOutput());
  s.Type(KeyF10);
  rusage usage{};
  if (s.Finish(&usage) != 0) return fail("it did not end with code 0");
  run.peakKiB = usage.ru_maxrss;
  for (int i = 0; i < BatchSize(); ++i) {
    std::error_code error;
    auto written = fs::last_write_time(folder / TargetName(i), error);
    if (error || written < before) return fail(TargetName(i) + " was not written");
  }
  return run;
}

constexpr size_t ChartPiece = 8000;    // the converter's chart buffer
constexpr size_t WholeFile = 1 << 20;  // one read and one write per file

// What the batch does with plain host calls: each legacy file read in
// pieces of piece bytes, and its chart file's bytes written in the same
// pieces into a new or truncated file.
double HostBatch(const fs::path& folder, const std::vector<uint32_t>& sizes, size_t piece) {
  static std::vector<char> buffer;
  buffer.assign(piece, 'x');
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) return -1;
  auto t0 = Clock::now();
  for (int i = 0; i < BatchSize(); ++i) {
    int in = openat(dir, SourceName(i).c_str(), O_RDONLY);
    if (in < 0) return -1;
    while (read(in, buffer.data(), piece) == static_cast<ssize_t>(piece)) {
    }
    close(in);
    int out = openat(dir, TargetName(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return -1;
    for (size_t left = sizes[static_cast<size_t>(i)]; left > 0;) {
      size_t n = std::min(left, piece);
      if (write(out, buffer.data(), n) != static_cast<ssize_t>(n)) return -1;
      left -= n;
    }
    close(out);
  }
  double seconds = Seconds(t0, Clock::now());
  close(dir);
  return seconds;
}

// The host calls Cht2Qcd makes for each chart of a fresh batch, as
// `strace -f` shows them, with nothing done between them: the floor of the
// program's own calls, against which its user-space work shows. For each
// chart: the drive root's stat, the source's stat in its folder, its open
// beneath the root and the fstat that proves it a regular file, a read of
// the 4-byte header and reads of 8000 bytes to the short one, the close;
// the root's stat at the failed open of the chart file and at its create,
// the create, the folder's stat after it, one write of the whole chart
// file, the close; and one look at standard input in eight charts (the
// console's poll once a millisecond).
double OwnCallsBatch(const fs::path& folder, const std::vector<uint32_t>& sizes) {
  static std::vector<char> buffer;
  buffer.assign(1 << 16, 'x');
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  auto beneath = [dir](const std::string& name, uint64_t flags, uint64_t mode) {
    open_how how{};
    how.flags = flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how));
  };
  struct stat info;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  auto t0 = Clock::now();
  for (int i = 0; i < BatchSize(); ++i) {
    stat(folder.c_str(), &info);
    fstatat(dir, SourceName(i).c_str(), &info, AT_SYMLINK_NOFOLLOW);
    int in = beneath(SourceName(i), O_RDONLY, 0);
    if (in < 0) return -1;
    fstat(in, &info);
    if (pread(in, buffer.data(), 4, 0) != 4) return -1;
    for (off_t at = 4; pread(in, buffer.data(), ChartPiece, at) ==
                       static_cast<ssize_t>(ChartPiece);
         at += ChartPiece) {
    }
    close(in);
    stat(folder.c_str(), &info);
    stat(folder.c_str(), &info);
    int out = beneath(TargetName(i), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (out < 0) return -1;
    stat(folder.c_str(), &info);
    const size_t size = sizes[static_cast<size_t>(i)];
    if (pwrite(out, buffer.data(), size, 0) != static_cast<ssize_t>(size)) return -1;
    close(out);
    if (i % 8 == 0) poll(&input, 1, 0);
  }
  double seconds = Seconds(t0, Clock::now());
  close(dir);
  return seconds;
}


}  // namespace

void ChartBatchFigures(Report& report) {
  const int batch = BatchSize();
  const std::string charts = std::to_string(batch) + " charts";
  ScratchFolder scratch("charts");
  const fs::path plain = scratch.path / "plain", over = scratch.path / "over",
                 crowded = scratch.path / "crowded", crowdedAfter = scratch.path / "after",
                 work = scratch.path / "work";
  fs::create_directories(plain);
  for (int i = 0; i < batch; ++i) {
    WriteBytes(plain / SourceName(i), tools::DrawnLegacyChart(static_cast<unsigned>(i)));
  }

  // One batch makes the chart files: their sizes for the host side, and
  // the folder with them for overwriting.
  FreshCopy(plain, over);
  ProgramRun first = ConvertBatch(over, false);
  if (first.seconds < 0) {
    report.Fail("Cht2Qcd: " + charts, first.failure);
    return;
  }
  std::vector<uint32_t> sizes;
  uint64_t total = 0;
  for (int i = 0; i < batch; ++i) {
    sizes.push_back(static_cast<uint32_t>(fs::file_size(over / TargetName(i))));
    total += sizes.back();
  }
  // The other files' names sort before the chart files' (capitals sort
  // first), or after them: every new name then goes in first.
  FreshCopy(plain, crowded);
  MakeEmptyFiles(crowded, "F%07d.DAT", OtherFiles());
  FreshCopy(plain, crowdedAfter);
  MakeEmptyFiles(crowdedAfter, "x%07d.dat", OtherFiles());

  std::map<fs::path, long> peakKiB;  // by the folder copied
  std::string failure;
  auto program = [&](const fs::path& from, bool overwriting) {
    return [&, from, overwriting]() -> double {
      const fs::path here = work / from.filename();
      FreshCopy(from, here);
      ProgramRun run = ConvertBatch(here, overwriting);
      if (run.seconds < 0) failure = run.failure;
      peakKiB[from] = std::max(peakKiB[from], run.peakKiB);
      return run.seconds;
    };
  };
  auto host = [&](const fs::path& from, size_t piece) {
    return [&, from, piece]() -> double {
      const fs::path here = work / from.filename();
      FreshCopy(from, here);
      return HostBatch(here, sizes, piece);
    };
  };
  auto ownCalls = [&](const fs::path& from) {
    return [&, from]() -> double {
      const fs::path here = work / from.filename();
      FreshCopy(from, here);
      return OwnCallsBatch(here, sizes);
    };
  };
  const int rounds = CurrentScale().smoke ? 1 : CurrentScale().rounds;
  char detail[200];

  std::vector<std::vector<double>> t;
  if (!RunRounds(rounds,
                 {program(plain, false), host(plain, ChartPiece), host(plain, WholeFile),
                  program(crowded, false), host(crowded, ChartPiece), program(crowdedAfter, false),
                  ownCalls(plain)},
                 t)) {
    report.Fail("Cht2Qcd: " + charts + ", fresh", failure.empty() ? "a host run failed" : failure);
    return;
  }
  std::snprintf(detail, sizeof detail, "%s against %s, %.1f MB written",
                Milliseconds(Median(t[0])).c_str(), Milliseconds(Median(t[2])).c_str(),
                static_cast<double>(total) / 1e6);
  report.Add({"Cht2Qcd: " + charts + ", fresh / host one read+write per file",
              MedianRatio(t[0], t[2]), 1.5, detail});
  report.Add({"  the same / host read+write 8000 B", MedianRatio(t[0], t[1]), 0,
              Milliseconds(Median(t[1])) + " for the host"});
  report.Add({"  the same / its own host calls with no work between", MedianRatio(t[0], t[6]), 0,
              Milliseconds(Median(t[6])) + " for the calls, " +
                  std::to_string(MedianRatio(t[6], t[2])).substr(0, 4) + " of the host's"});
  const std::string among = " among " + std::to_string(OtherFiles()) + " files";
  report.Add({"Cht2Qcd: " + charts + among + " sorting before / the same alone",
              MedianRatio(t[3], t[0]), 1.1,
              Milliseconds(Median(t[3])) + " against " + Milliseconds(Median(t[0]))});
  report.Add({"Cht2Qcd: " + charts + among + " sorting after / the same alone",
              MedianRatio(t[5], t[0]), 1.1,
              Milliseconds(Median(t[5])) + " against " + Milliseconds(Median(t[0]))});
  report.Add({"  the first / host read+write 8000 B there", MedianRatio(t[3], t[4]), 0,
              Milliseconds(Median(t[4])) + " for the host"});

  if (!RunRounds(rounds, {program(over, true), host(over, ChartPiece), host(over, WholeFile)}, t)) {
    report.Fail("Cht2Qcd: " + charts + ", overwriting",
                failure.empty() ? "a host run failed" : failure);
    return;
  }
  report.Add({"Cht2Qcd: " + charts + ", overwriting / host one read+write per file",
              MedianRatio(t[0], t[2]), 1.5,
              Milliseconds(Median(t[0])) + " against " + Milliseconds(Median(t[2]))});
  report.Add({"  the same / host read+write 8000 B", MedianRatio(t[0], t[1]), 0,
              Milliseconds(Median(t[1])) + " for the host"});
  report.Add(
      {"Cht2Qcd: peak memory, " + charts + " (MiB)", static_cast<double>(peakKiB[plain]) / 1024, 0,
       "among " + std::to_string(OtherFiles()) + " files: " +
           std::to_string(static_cast<double>(std::max(peakKiB[crowded], peakKiB[crowdedAfter])) /
                          1024)
               .substr(0, 4) +
           " MiB"});
}

}  // namespace bench
