// The terminal console on the real Cht2Qcd binary: start-up to the first
// full screen against a program that only starts and ends ncurses, peak
// memory, and the bytes written per key against a full redraw.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/pty_session.h"
#include "tools/chartmake.h"

namespace bench {

std::map<std::string, std::string> ConverterEnvironment(const fs::path& folder) {
  return {{"QARV_DRIVE_D", folder.string()},
          {"QARV3COLORS", "C,071,071,071,023,023,030,031,112,017,112,079,112"}};
}

bool StartProgram(PtySession& session, const std::string& program, const fs::path& folder,
                  const std::map<std::string, std::string>& environment, const std::string& what) {
  const char* wrap = std::getenv("QARV_BENCH_WRAP");
  if (!wrap || !*wrap) return session.Start(program, folder.string(), environment);
  static int run = 0;
  const std::string number = std::to_string(++run);
  std::fprintf(stderr, "program run %s: %s\n", number.c_str(), what.c_str());
  std::vector<std::string> words;
  std::istringstream in(wrap);
  for (std::string word; in >> word;) {
    for (size_t at = word.find("{}"); at != std::string::npos; at = word.find("{}")) {
      word.replace(at, 2, number);
    }
    words.push_back(word);
  }
  words.push_back(program);
  session.finishQuietMs = 20000;
  // The wrapper is found on PATH by the shell-less exec of a full path.
  std::string command = words.front();
  if (command.find('/') == std::string::npos) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
      if (fs::exists(std::string(dir) + command)) {
        command = dir + command;
        break;
      }
    }
  }
  return session.Start(command, folder.string(), environment, {words.begin() + 1, words.end()});
}

void MakeSmallCharts(const fs::path& folder, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "C%07d.CHT", i);
    std::vector<uint16_t> cells(12, 0x20);
    cells[static_cast<size_t>(i % 12)] = 'A';
    WriteBytes(folder / name, tools::EncodeLegacyChart(4, 3, cells));
  }
}

namespace {

struct Sizes {
  size_t largest = 0, total = 0, count = 0, empty = 0;
  void Add(size_t n) {
    largest = std::max(largest, n);
    total += n;
    ++count;
    empty += n == 0;
  }
};

std::string Bytes(const Sizes& s, size_t redraw) {
  char text[160];
  std::snprintf(text, sizeof text, "largest %zu B of %zu keys, full redraw %zu B", s.largest,
                s.count, redraw);
  return text;
}

std::string MiB(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024);
  return text;
}

// Bytes per key in a list of 100 charts (two pages and a bit): down and up
// in each of the four columns, across them, a page down and up, and
// characters typed into the path field of F6.
void KeyFigures(Report& report) {
  const char* what = "selector: Cht2Qcd on a pseudo-terminal";
  ScratchFolder folder("keys");
  MakeSmallCharts(folder.path, 100);
  PtySession s;
  if (!StartProgram(s, QARV_CHT2QCD, folder.path, ConverterEnvironment(folder.path),
                    "Cht2Qcd, keys in 100 charts")) {
    report.Fail(what, "could not start it");
    return;
  }
  s.Drain(500);
  if (!s.ScreenShows("Source Directory") || !s.ScreenShows("c0000000")) {
    report.Fail(what, "the directory list did not show:\n" + s.ScreenText());
    return;
  }
  // A full redraw: the terminal made wider and back, each time redrawn.
  s.Resize(25, 81);
  s.Drain(QuietTime());
  s.Resize(25, 80);
  size_t redraw = s.Drain(QuietTime());

  auto press = [&s](const std::string& key) {
    s.Type(key);
    return s.Drain(QuietTime());
  };
  Sizes columns[4], across, pages, typed;
  for (int column = 0; column < 4; ++column) {
    for (int i = 0; i < 3; ++i) columns[column].Add(press(KeyDown));
    for (int i = 0; i < 3; ++i) columns[column].Add(press(KeyUp));
    if (column < 3) across.Add(press(KeyRight));
  }
  for (int i = 0; i < 3; ++i) across.Add(press(KeyLeft));
  pages.Add(press(KeyPgDn));
  pages.Add(press(KeyPgUp));
  press(KeyF6);
  for (char c : std::string("SUBFOLDER\\CHARTS")) typed.Add(press(std::string(1, c)));
  press(KeyEsc);
  s.Drain(QuietTime() * 3);
  s.Type(KeyF10);
  if (s.Finish() != 0) {
    report.Fail(what, "it did not end with code 0");
    return;
  }
  if (redraw == 0) {
    report.Fail(what, "the redraw wrote nothing");
    return;
  }
  auto ratio = [redraw](const Sizes& sizes) {
    return static_cast<double>(sizes.largest) / static_cast<double>(redraw);
  };
  for (int column = 0; column < 4; ++column) {
    const Sizes& c = columns[column];
    std::string name =
        "selector move up/down, column " + std::to_string(column + 1) + " / full redraw";
    if (c.empty) {
      report.Fail(name, "a move wrote nothing");
    } else {
      report.Add({name, ratio(c), 0.02, Bytes(c, redraw)});
    }
  }
  report.Add(
      {"selector move across columns / full redraw", ratio(across), 0.02, Bytes(across, redraw)});
  report.Add({"page change (PgDn, PgUp) / full redraw", ratio(pages), 0, Bytes(pages, redraw)});
  report.Add({"typed character in the F6 path field / full redraw", ratio(typed), 0.02,
              Bytes(typed, redraw)});
}

// F10 ends Cht2Qcd at its list. Past 500 files the first screen holds a
// note that waits for Enter first.
void EndConverter(PtySession& s) {
  if (s.ScreenShows("Press") && s.ScreenShows("Note")) {
    s.Type(KeyEnter);
    s.ReadUntil([&] { return !s.ScreenShows("Note"); });
    s.Drain(QuietTime());
  }
  s.Type(KeyF10);
}

// Start-up from the fork to the first full screen, in a folder of count
// charts, as the time over ncurses alone starting and ending there
// (launched the same way, by forkpty): at most overMs milliseconds, or,
// where overMs is 0, at most overFloor times the host's floor, one reading
// of the folder with one stat of each entry.
void StartUpFigure(Report& report, int count, double overMs, double overFloor) {
  const std::string name = "start-up, " + std::to_string(count) + " charts: ms over bare ncurses";
  ScratchFolder folder("start");
  MakeSmallCharts(folder.path, count);
  const auto env = ConverterEnvironment(folder.path);
  std::u32string firstScreen;
  rusage usage{};
  {
    PtySession s;
    if (!StartProgram(s, QARV_CHT2QCD, folder.path, env, name)) {
      report.Fail(name, "could not start Cht2Qcd");
      return;
    }
    s.Drain(1000, 30000);
    if (!s.ScreenShows("Source Directory")) {
      report.Fail(name, "the directory list did not show:\n" + s.ScreenText());
      return;
    }
    firstScreen = s.Screen();
    EndConverter(s);
    if (s.Finish(&usage) != 0) {
      report.Fail(name, "Cht2Qcd did not end with code 0");
      return;
    }
  }
  auto startUp = [&]() -> double {
    PtySession s;
    auto t0 = Clock::now();
    if (!StartProgram(s, QARV_CHT2QCD, folder.path, env, name)) return -1;
    if (!s.ReadUntil([&] { return s.Screen() == firstScreen; }, 30000)) return -1;
    double seconds = Seconds(t0, Clock::now());
    EndConverter(s);
    return s.Finish() == 0 ? seconds : -1;
  };
  long bareKiB = 0;
  auto bare = [&]() -> double {
    PtySession s;
    auto t0 = Clock::now();
    if (!s.Start(QARV_NCURSES_ONLY, folder.path.string(), env)) return -1;
    rusage used{};
    int status = s.Finish(&used);
    double seconds = Seconds(t0, Clock::now());
    bareKiB = used.ru_maxrss;
    return status == 0 ? seconds : -1;
  };
  // The host calls any listing of the folder makes at the least: a read of
  // its entries and a stat of each entry, as DOS reports its size and time.
  auto listing = [&]() -> double {
    auto t0 = Clock::now();
    int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<std::string> names;
    alignas(dirent64) char buffer[16384];
    for (ssize_t n; (n = getdents64(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
        at += d->d_reclen;
        if (d->d_name[0] != '.') names.emplace_back(d->d_name);
      }
    }
    struct stat info;
    for (const auto& n : names) fstatat(fd, n.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    close(fd);
    return Seconds(t0, Clock::now());
  };
  std::vector<std::vector<double>> t;
  int rounds = CurrentScale().smoke ? 1 : 3 * CurrentScale().rounds;
  if (!RunRounds(rounds, {startUp, bare, listing}, t)) {
    report.Fail(name, "a run failed");
    return;
  }
  std::vector<double> over(t[0].size()), overRatio(t[0].size());
  for (size_t i = 0; i < over.size(); ++i) {
    over[i] = (t[0][i] - t[1][i]) * 1000;
    overRatio[i] = t[2][i] > 0 ? (t[0][i] - t[1][i]) / t[2][i] : 0;
  }
  report.Add({name, Median(over), overMs,
              Milliseconds(Median(t[0])) + " against " + Milliseconds(Median(t[1])) +
                  " for bare ncurses"});
  report.Add({"  the same / the host's floor: the folder read, one stat an entry",
              Median(overRatio), overFloor, "the host's floor: " + Milliseconds(Median(t[2]))});
  report.Add({"  peak memory listing " + std::to_string(count) + " charts (MiB)",
              static_cast<double>(usage.ru_maxrss) / 1024, count >= 10000 ? 8.0 : 0.0,
              "bare ncurses: " + MiB(bareKiB)});
}

}  // namespace

void TerminalFigures(Report& report) {
  if (CurrentScale().smoke) {
    StartUpFigure(report, 5, 2, 0);
  } else {
    StartUpFigure(report, 50, 2, 0);
    StartUpFigure(report, 500, 2, 0);
    StartUpFigure(report, 10000, 0, 1.3);
  }
  KeyFigures(report);
}

}  // namespace bench
