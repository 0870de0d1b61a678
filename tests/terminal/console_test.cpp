// What the terminal console does around the screen, on a pseudo-terminal
// whose output feeds libvterm: no typed key lost, the ways out of a terminal
// too small or of the wrong kind, and the closing lines outside UTF-8.
#include <sys/wait.h>

#include <gtest/gtest.h>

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

// A terminal that cannot move its cursor is refused in one line, as an
// unknown one is.
class TerminalRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalRefused, OneLineAndFails) {
  EmulatedTerminal terminal;
  Launch l = Console("disks");
  l.term = GetParam();
  terminal.Start(l);
  int status = terminal.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  std::string want = std::string(GetParam()) == "dumb"
                         ? "console_demo: terminal type \"dumb\" cannot move the cursor"
                         : "console_demo: unknown terminal type \"no-such-terminal\"";
  EXPECT_EQ(terminal.JoinedText(), want) << terminal.AllText();
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalRefused, ::testing::Values("dumb", "no-such-terminal"),
                         [](const ::testing::TestParamInfo<const char*>& type) {
                           return std::string(type.param[0] == 'd' ? "dumb" : "unknown");
                         });

}  // namespace
