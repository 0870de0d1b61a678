// The terminal console on the real Cht2Qcd binary through a pseudo-terminal:
// bytes written per selector move in the directory list and per character
// typed into the source path field (F6), against a full redraw of the same
// screen; and start-up to the first full screen against a program that only
// starts and ends ncurses.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/pty_session.h"
#include "tools/chartmake.h"

namespace bench {

namespace {

constexpr int Charts = 60;  // a page and a half of the list
constexpr int StartRuns = 15;
constexpr int QuietMs = 60;  // longer than the console's 25 ms Esc delay

// The keys an xterm sends in keypad mode, as ncurses sets it.
const std::string Up = "\x1bOA", Down = "\x1bOB", Right = "\x1bOC", Left = "\x1bOD";
const std::string F6 = "\x1b[17~", F10 = "\x1b[21~", Esc = "\x1b";

std::map<std::string, std::string> Environment(const fs::path& folder) {
  return {{"QARV_DRIVE_D", folder.string()},
          {"QARV3COLORS", "C,071,071,071,023,023,030,031,112,017,112,079,112"}};
}

void MakeCharts(const fs::path& folder) {
  for (int i = 0; i < Charts; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "CHART%03d.CHT", i);
    std::vector<uint16_t> cells(12, 0x20);
    cells[static_cast<size_t>(i % 12)] = 'A';
    WriteBytes(folder / name, tools::EncodeLegacyChart(4, 3, cells));
  }
}

struct Sizes {
  size_t largest = 0, total = 0, count = 0, empty = 0;
  void Add(size_t n) {
    largest = std::max(largest, n);
    total += n;
    ++count;
    empty += n == 0;
  }
  double Mean() const { return count ? static_cast<double>(total) / static_cast<double>(count) : 0; }
};

std::string Bytes(const Sizes& s, size_t redraw) {
  char text[160];
  std::snprintf(text, sizeof text, "largest %zu B, mean %.0f B over %zu, full redraw %zu B",
                s.largest, s.Mean(), s.count, redraw);
  return text;
}

}  // namespace

void TerminalFigures(Report& report) {
  ScratchFolder folder("terminal");
  MakeCharts(folder.path);
  const auto env = Environment(folder.path);

  // The first run: the screen the program starts with, then the keys.
  std::u32string firstScreen;
  Sizes moves, typed;
  size_t redraw = 0, startBytes = 0;
  rusage usage{};
  {
    PtySession s;
    if (!s.Start(QARV_CHT2QCD, folder.path.string(), env)) {
      report.Fail("terminal: Cht2Qcd on a pseudo-terminal", "could not start it");
      return;
    }
    startBytes = s.Drain(500);
    if (!s.ScreenShows("Source Directory") || !s.ScreenShows("chart000")) {
      report.Fail("terminal: Cht2Qcd on a pseudo-terminal", "the directory list did not show:\n" + s.ScreenText());
      return;
    }
    firstScreen = s.Screen();

    // A full redraw: the terminal made wider and back, each time redrawn.
    s.Resize(25, 81);
    s.Drain(QuietMs);
    s.Resize(25, 80);
    redraw = s.Drain(QuietMs);

    // Selector moves within the page: down a column, across, and back.
    std::vector<std::string> keys;
    for (int i = 0; i < 8; ++i) keys.push_back(Down);
    for (int i = 0; i < 3; ++i) keys.push_back(Right);
    for (int i = 0; i < 3; ++i) keys.push_back(Left);
    for (int i = 0; i < 8; ++i) keys.push_back(Up);
    for (const std::string& k : keys) {
      s.Type(k);
      moves.Add(s.Drain(QuietMs));
    }

    s.Type(F6);
    s.Drain(QuietMs);
    for (char c : std::string("SUBFOLDER\\CHARTS")) {
      s.Type(std::string(1, c));
      typed.Add(s.Drain(QuietMs));
    }
    s.Type(Esc);
    s.Drain(QuietMs * 3);
    s.Type(F10);
    int status = s.Finish(&usage);
    if (status != 0) {
      report.Fail("terminal: Cht2Qcd on a pseudo-terminal", "it did not end with code 0");
      return;
    }
  }

  if (redraw == 0 || moves.empty || typed.empty) {
    report.Fail("terminal: bytes per key / full redraw",
                "a key or the redraw wrote nothing: " + Bytes(moves, redraw));
  } else {
    double base = static_cast<double>(redraw);
    report.Add({"terminal: bytes per selector move / full redraw",
                static_cast<double>(moves.largest) / base, 0.02, Bytes(moves, redraw)});
    report.Add({"terminal: bytes per typed character (F6) / full redraw",
                static_cast<double>(typed.largest) / base, 0.02, Bytes(typed, redraw)});
  }

  // Start-up: from the fork to the first full screen, against ncurses alone
  // starting and ending.
  auto startUp = [&]() -> double {
    PtySession s;
    auto t0 = Clock::now();
    if (!s.Start(QARV_CHT2QCD, folder.path.string(), env)) return -1;
    if (!s.ReadUntil([&] { return s.Screen() == firstScreen; })) return -1;
    double seconds = Seconds(t0, Clock::now());
    s.Type(F10);
    return s.Finish() == 0 ? seconds : -1;
  };
  auto ncursesOnly = [&]() -> double {
    PtySession s;
    auto t0 = Clock::now();
    if (!s.Start(QARV_NCURSES_ONLY, folder.path.string(), env)) return -1;
    int status = s.Finish();
    double seconds = Seconds(t0, Clock::now());
    return status == 0 ? seconds : -1;
  };
  Comparison c = Compare(StartRuns, startUp, ncursesOnly);
  if (!c.ok) {
    report.Fail("terminal: start-up to the first screen / ncurses alone", "a run failed");
  } else {
    char detail[160];
    std::snprintf(detail, sizeof detail, "%.2f ms against %.2f ms; first screen %zu B",
                  c.program * 1e3, c.limit * 1e3, startBytes);
    report.Add({"terminal: start-up to the first screen / ncurses alone", c.Ratio(), 3, detail});
  }
  char peak[120];
  std::snprintf(peak, sizeof peak, "%.1f MiB", static_cast<double>(usage.ru_maxrss) / 1024);
  report.Note("Cht2Qcd on the terminal, 60 charts: peak memory", peak);
}

}  // namespace bench
