// What the terminal console does around the screen, on a pseudo-terminal
// whose output feeds libvterm: no typed key lost, the ways out of a terminal
// too small or of the wrong kind, windows of any size, signals blocked at
// the start, and the closing lines outside UTF-8.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/terminal/emulated_terminal.h"

namespace {

using testing_support::EmulatedTerminal;
using testing_support::Launch;

bool Shows(const EmulatedTerminal& t, const std::string& text) {
  return t.AllText().find(text) != std::string::npos;
}

Launch Console(const char* part) { return Launch{QARV_CONSOLE_DEMO, {part}}; }

// A paste and a burst typed while the program is busy arrive whole and in
// order, however much more they are than the BIOS ring holds.
TEST(TerminalInput, NothingTypedIsLost) {
  const std::string path = "C:\\QARV3\\CHARTS\\QUARTERLY\\NINETEEN\\SALES-EAST.CHT";
  EmulatedTerminal terminal;
  terminal.Start(Console("typing"));
  ASSERT_TRUE(terminal.RunUntil([&] { return Shows(terminal, "Type a line:"); }))
      << terminal.AllText();
  // Eight backspaces wipe "WRONG NO", the rest of the burst follows them.
  terminal.Type("WRONG NO\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f" + path + "\r");
  int status = terminal.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(Shows(terminal, "\u250C\u2500\u2500 Typed \u2500\u2500\u2510\n" + path + "\n"))
      << terminal.AllText();
}

// A program that polls in a loop, changing the screen each time, is drawn
// on the terminal at most every 20 ms or so, not at every poll; the wait
// that follows shows the screen as it is.
TEST(TerminalInput, PollsRedrawAtIntervals) {
  EmulatedTerminal terminal;
  terminal.Start(Console("polling"));
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Text(0) == "Polling"; }))
      << terminal.AllText();
  size_t before = terminal.BytesRead();
  terminal.Type("x");
  ASSERT_TRUE(terminal.RunUntil([&] {
    return terminal.Text(1) == "3000" && terminal.Text(2) == "Done.";
  })) << terminal.AllText();
  // 3000 polls, each one drawn, write some 100 KB.
  EXPECT_LT(terminal.BytesRead() - before, 3000u);
  terminal.Type("x");
  terminal.Finish();
}

// The terminal is looked at no more than once a millisecond at a poll:
// a key typed while the program checks for one without pause is still
// seen, at a check soon after.
TEST(TerminalInput, AKeyTypedWhileTheProgramChecksWithoutPauseIsSeen) {
  EmulatedTerminal terminal;
  terminal.Start(Console("busy"));
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Text(0) == "Busy"; }))
      << terminal.AllText();
  terminal.Type("x");
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Text(1) == "Checking"; }))
      << terminal.AllText();
  terminal.Type("q");
  // Within a few milliseconds; two seconds leave room for a busy machine.
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Text(2) == "Seen q"; }, 2))
      << terminal.AllText();
  terminal.Type("x");
  int status = terminal.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// An update of many lines reaches the terminal in one write, not in a
// write per line.
TEST(TerminalOutput, AnUpdateInOneWrite) {
  EmulatedTerminal terminal;
  terminal.Start(Console("lines"));
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Text(0) == "Lines"; }))
      << terminal.AllText();
  // Whatever the first screen took is written by now: the program waits.
  terminal.RunUntil([] { return false; }, 1);
  long before = terminal.WriteCalls();
  ASSERT_GT(before, 0);
  terminal.Type("x");
  ASSERT_TRUE(terminal.RunUntil([&] { return Shows(terminal, "Line 24 of the screen"); }))
      << terminal.AllText();
  terminal.RunUntil([] { return false; }, 1);
  EXPECT_EQ(terminal.WriteCalls() - before, 1);
  terminal.Type("x");
  terminal.Finish();
}

// Outside a UTF-8 locale the closing lines are in the screen's ASCII.
TEST(TerminalInput, ClosingLinesInAsciiWithoutUtf8) {
  EmulatedTerminal terminal;
  Launch l = Console("typing");
  l.lang = "C";
  terminal.Start(l);
  ASSERT_TRUE(terminal.RunUntil([&] { return Shows(terminal, "Type a line:"); }))
      << terminal.AllText();
  terminal.Type("ok\r");
  terminal.Finish();
  EXPECT_TRUE(Shows(terminal, "+-- Typed --+\nok\n")) << terminal.AllText();
}

// Ctrl-C and F10 at the size notice end the program at once: the terminal
// is restored and one line says why.
class TerminalTooSmall : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalTooSmall, QuitAtTheNotice) {
  EmulatedTerminal terminal;
  Launch l = Console("disks");
  l.rows = 24;
  terminal.Start(l);
  ASSERT_TRUE(terminal.RunUntil([&] { return Shows(terminal, "Ctrl-C or F10 to quit."); }))
      << terminal.AllText();
  ASSERT_TRUE(terminal.AltScreen());
  terminal.Type(GetParam());
  int status = terminal.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_FALSE(terminal.AltScreen());
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_NE(terminal.JoinedText().find("console_demo: quit at the size notice: the terminal "
                                       "has 80 x 24 characters, fewer than 80 x 25"),
            std::string::npos)
      << terminal.AllText();
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalTooSmall, ::testing::Values("\x03", "\x1b[21~"),
                         [](const ::testing::TestParamInfo<const char*>& key) {
                           return std::string(key.param[0] == 3 ? "CtrlC" : "F10");
                         });

// A window of any size, from the start or after a resize, beyond the 16
// bits ncurses keeps sizes in: the program runs, sees its keys and ends.
struct WindowCase {
  const char* name;
  unsigned short rows, columns;
  bool fromStart;  // else the window grows while the program runs
  // The test's name shows its case by name, never by its bytes (pointers
  // that change from build to build).
  friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

class HugeWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(HugeWindow, RunsAndEnds) {
  const WindowCase& c = GetParam();
  EmulatedTerminal terminal;
  Launch l = Console("typing");
  if (c.fromStart) {
    l.windowRows = c.rows;
    l.windowColumns = c.columns;
  }
  terminal.Start(l);
  ASSERT_TRUE(terminal.RunUntil([&] { return Shows(terminal, "Type a line:"); }))
      << terminal.AllText();
  if (!c.fromStart) {
    terminal.SetWindowSize(c.rows, c.columns);
    terminal.RunUntil([] { return false; }, 1);
  }
  terminal.Type("big\r");
  int status = terminal.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(Shows(terminal, "Typed \u2500\u2500\u2510\nbig\n")) << terminal.AllText();
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeWindow,
                         ::testing::Values(WindowCase{"Lines40000", 40000, 80, true},
                                           WindowCase{"Columns40000", 25, 40000, true},
                                           WindowCase{"Largest", 65535, 65535, true},
                                           WindowCase{"GrowsTo40000", 40000, 40000, false}),
                         [](const ::testing::TestParamInfo<WindowCase>& c) {
                           return std::string(c.param.name);
                         });

// A window too low but wider than ncurses draws gets the size notice, which
// gives its true size.
TEST(HugeWindowTooLow, NoticeGivesTheTrueSize) {
  EmulatedTerminal terminal;
  Launch l = Console("disks");
  l.rows = 20;
  l.windowColumns = 40000;
  terminal.Start(l);
  ASSERT_TRUE(terminal.RunUntil([&] { return Shows(terminal, "Ctrl-C or F10 to quit."); }))
      << terminal.AllText();
  EXPECT_NE(terminal.JoinedText().find("this one has 40000 x 20."), std::string::npos)
      << terminal.AllText();
  terminal.Type("\x1b[21~");
  int status = terminal.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_NE(terminal.JoinedText().find("the terminal has 40000 x 20 characters"),
            std::string::npos)
      << terminal.AllText();
}

// A program started with its ending signals blocked (as some launchers
// leave them) still ends when its terminal goes or the signal comes, by
// that signal, instead of waiting on a terminal that is gone for good.
struct BlockedCase {
  const char* name;
  int blocked;
  int sent;  // 0: the terminal is closed, which the kernel makes a SIGHUP
  // The test's name shows its case by name, never by its bytes (pointers
  // that change from build to build).
  friend void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }
};

class BlockedAtStart : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedAtStart, EndsTheRun) {
  const BlockedCase& c = GetParam();
  EmulatedTerminal terminal;
  Launch l = Console("disks");
  l.blocked = {c.blocked};
  terminal.Start(l);
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Text(0).find("Disks") == 0; }))
      << terminal.AllText();
  if (c.sent) {
    terminal.Signal(c.sent);
  } else {
    terminal.CloseTerminal();
  }
  int status = 0;
  ASSERT_TRUE(terminal.WaitForExit(status, 5)) << "still running";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == (c.sent ? c.sent : SIGHUP))
      << "status " << status;
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedAtStart,
                         ::testing::Values(BlockedCase{"HangupTerminalClosed", SIGHUP, 0},
                                           BlockedCase{"HangupSent", SIGHUP, SIGHUP},
                                           BlockedCase{"TermSent", SIGTERM, SIGTERM}),
                         [](const ::testing::TestParamInfo<BlockedCase>& c) {
                           return std::string(c.param.name);
                         });

// A terminal that cannot move its cursor is refused in one line, as an
// unknown one is, and a TERM that is not set; no control sequence is
// written to it.
class TerminalRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalRefused, OneLineAndFails) {
  EmulatedTerminal terminal;
  Launch l = Console("disks");
  l.term = GetParam();
  terminal.Start(l);
  int status = terminal.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  const std::string type = GetParam() ? GetParam() : "";
  std::string want = type == "dumb" ? "console_demo: terminal type \"dumb\" cannot move the cursor"
                     : type.empty()
                         ? "console_demo: TERM is not set: it names the terminal's type (xterm-256color)"
                         : "console_demo: unknown terminal type \"no-such-terminal\"";
  EXPECT_EQ(terminal.JoinedText(), want) << terminal.AllText();
  // The line and CR LF; ncurses, leaving a terminal it has opened, may
  // first return to the line's start.
  EXPECT_LE(terminal.BytesRead(), want.size() + 3);
  EXPECT_GE(terminal.BytesRead(), want.size() + 2);
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalRefused,
                         ::testing::Values("dumb", "no-such-terminal", nullptr),
                         [](const ::testing::TestParamInfo<const char*>& type) {
                           return std::string(!type.param          ? "unset"
                                              : type.param[0] == 'd' ? "dumb"
                                                                     : "unknown");
                         });

// Two disk sets, A: (the second disk write-protected) and B:, on folders of
// a scratch directory.
class DiskSets : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qarv-console-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    for (const char* disk : {"program", "utility", "new1", "new2"}) {
      std::filesystem::create_directory(dir_ + "/" + disk);
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Launch Disks(const char* term, unsigned short rows) {
    Launch l = Console("disks");
    l.term = term;
    l.rows = rows;
    l.environment = {{"QARV_DRIVE_A", dir_ + "/program|ro:" + dir_ + "/utility"},
                     {"QARV_DRIVE_B", dir_ + "/new1|" + dir_ + "/new2"}};
    return l;
  }

  std::string dir_;
};

const char* const F12 = "\x1b[24~";
const char* const ShiftF12 = "\x1b[24;2~";

// Where the terminal has a line below the PC screen, it always says which
// disk each set's drive holds; F12 turns A:'s set, Shift-F12 B:'s.
TEST_F(DiskSets, StatusLineBelowTheScreen) {
  EmulatedTerminal terminal;
  terminal.Start(Disks("xterm-256color", 26));
  auto line = [&](const std::string& want) {
    return terminal.RunUntil([&] { return terminal.Text(25) == want; });
  };
  ASSERT_TRUE(line("A: program (1 of 2)   B: new1 (1 of 2)")) << terminal.AllText();
  terminal.Type(F12);
  ASSERT_TRUE(line("A: utility (2 of 2, write-protected)   B: new1 (1 of 2)"))
      << terminal.AllText();
  terminal.Type(ShiftF12);
  ASSERT_TRUE(line("A: utility (2 of 2, write-protected)   B: new2 (2 of 2)"))
      << terminal.AllText();
  terminal.Type("\x1b");
  int status = terminal.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// On a terminal of 25 lines the title says it, where the terminal has one;
// the PC screen stays as it is. The status leaves the title with the program.
class DiskSetsInTitle : public DiskSets, public ::testing::WithParamInterface<const char*> {};

TEST_P(DiskSetsInTitle, TitleSaysWhichDisk) {
  EmulatedTerminal terminal;
  terminal.Start(Disks(GetParam(), 25));
  ASSERT_TRUE(terminal.RunUntil([&] {
    return terminal.Title() == "A: program (1 of 2)   B: new1 (1 of 2)";
  })) << terminal.Title();
  terminal.Type(F12);
  ASSERT_TRUE(terminal.RunUntil([&] {
    return terminal.Title() == "A: utility (2 of 2, write-protected)   B: new1 (1 of 2)";
  })) << terminal.Title();
  EXPECT_EQ(terminal.Text(24), "");
  terminal.Type("\x1b");
  terminal.Finish();
  EXPECT_EQ(terminal.Title(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, DiskSetsInTitle,
                         ::testing::Values("tmux-256color", "xterm-256color"),
                         [](const ::testing::TestParamInfo<const char*>& terminal) {
                           return std::string(terminal.param[0] == 't' ? "tmux" : "xterm");
                         });

// Without a title, the bottom row shows it for a moment after each change,
// then the PC screen is whole again.
TEST_F(DiskSets, ForAMomentWithoutTitle) {
  EmulatedTerminal terminal;
  terminal.Start(Disks("screen", 25));
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Text(0).find("Disks") == 0; }))
      << terminal.AllText();
  terminal.Type(ShiftF12);
  ASSERT_TRUE(terminal.RunUntil([&] {
    return terminal.Text(24) == "A: program (1 of 2)   B: new2 (2 of 2)";
  })) << terminal.AllText();
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Text(24).empty(); }, 5))
      << terminal.AllText();
  terminal.Type("\x1b");
  terminal.Finish();
}

// The settings file reaches the machine on the real terminal path, named
// with its line when a value there is wrong; the environment wins over it.
TEST(TerminalSettings, AFileValueReachesTheMachineAndIsNamedWhenWrong) {
  char folder[] = "/tmp/qarv-settings.XXXXXX";
  const std::string config = mkdtemp(folder);
  std::filesystem::create_directories(config + "/qarvel3");
  const std::string file = config + "/qarvel3/settings";
  std::ofstream(file) << "# memory\nQARV_DOS_MEMORY=700\n";
  struct Case {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string want;
  };
  const Case cases[] = {
      {{{"XDG_CONFIG_HOME", config}},
       "console_demo: QARV_DOS_MEMORY (" + file +
           " line 2): '700' is not a size in KiB from 1 to 640"},
      {{{"XDG_CONFIG_HOME", config}, {"QARV_DOS_MEMORY", "0"}},
       "console_demo: QARV_DOS_MEMORY: '0' is not a size in KiB from 1 to 640"},
  };
  for (const Case& c : cases) {
    EmulatedTerminal terminal;
    Launch l = Console("disks");
    l.environment = c.environment;
    terminal.Start(l);
    int status = terminal.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_EQ(terminal.JoinedText(), c.want) << terminal.AllText();
  }
  std::filesystem::remove_all(config);
}

}  // namespace
