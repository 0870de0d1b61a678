// The screen demo on a pseudo-terminal whose output feeds libvterm: every
// cell the terminal then shows must be video memory as the demo drew it, in
// colour, in eight colours, in monochrome, and its last lines must stay
// readable after it ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/scripted.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"
#include "tests/support/screen_expect.h"
#include "tests/terminal/emulated_terminal.h"
#include "tests/terminal/screen_demo.h"

namespace {

enum class Palette { Sixteen, Eight, Mono };

struct TerminalCase {
  const char* name;
  const char* term;
  bool noColor;
  Palette palette;
  uint8_t mode;  // the video mode the demo must run in
  // The test's name shows its case by name, never by its bytes (pointers
  // that change from build to build).
  friend void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }
};

const TerminalCase Cases[] = {
    {"xterm_256color", "xterm-256color", false, Palette::Sixteen, 3},
    {"xterm", "xterm", false, Palette::Eight, 3},
    {"screen", "screen", false, Palette::Eight, 3},
    {"no_color", "xterm-256color", true, Palette::Mono, 7},
    {"vt220", "vt220", false, Palette::Mono, 7},
};

// One screen as video memory holds it.
struct Snapshot {
  platform::VideoState video;
  bool cursorHidden;
};

Snapshot Take(const platform::Machine& m) { return {m.video, m.CursorHidden()}; }

using testing_support::Describe;
using testing_support::EmulatedTerminal;
using testing_support::Launch;
using testing_support::Look;

// The screen demo on the terminal of case c.
Launch Demo(const TerminalCase& c, unsigned short rows = 25, unsigned short columns = 80,
            const char* lang = "C.UTF-8") {
  Launch l{QARV_SCREEN_DEMO, {}};
  l.term = c.term;
  l.noColor = c.noColor;
  l.rows = rows;
  l.columns = columns;
  l.lang = lang;
  return l;
}

int AnsiColour(int bios) { return (bios & 0x0A) | ((bios & 1) << 2) | ((bios >> 2) & 1); }

// What a person must see for one cell of video memory.
Look Expected(uint8_t ch, uint8_t attr, Palette palette) {
  Look l{platform::Cp437ToUnicode(ch), -1, -1, false, false, false};
  if (palette == Palette::Mono) {
    l.reverse = attr >= 0x10;
    l.bold = attr < 0x10 && (attr & 0x08);
    return l;
  }
  int fg = attr & 0x0F;
  l.bg = AnsiColour((attr >> 4) & 7);
  l.blink = attr & 0x80;
  if (palette == Palette::Sixteen) {
    l.fg = AnsiColour(fg & 7) + (fg & 8);
  } else {
    l.fg = AnsiColour(fg & 7);
    l.bold = fg & 8;
  }
  return l;
}


// The differences between the terminal and video memory, one line each;
// empty when they agree.
std::string Differences(const EmulatedTerminal& t, const Snapshot& s, Palette palette) {
  std::string out;
  int shown = 0;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      size_t o = static_cast<size_t>(r * 80 + c) * 2;
      Look want = Expected(s.video.memory[o], s.video.memory[o + 1], palette);
      Look got = t.Cell(r, c);
      // Grey on black may be the terminal's own colours where it has no
      // colour pair to spare for it.
      if (palette == Palette::Eight && got.fg == -1 && got.bg == -1 && want.fg == 7 &&
          want.bg == 0) {
        got.fg = 7;
        got.bg = 0;
      }
      if (want == got) continue;
      if (++shown <= 12) {
        out += "row " + std::to_string(r) + " column " + std::to_string(c) + ": want " +
               Describe(want) + ", got " + Describe(got) + "\n";
      }
    }
  }
  if (shown > 12) out += std::to_string(shown - 12) + " more cells differ\n";
  if (s.cursorHidden == t.CursorVisible()) {
    out += std::string("the cursor is ") + (t.CursorVisible() ? "shown" : "hidden") + "\n";
  }
  VTermPos pos = t.Cursor();
  if (!s.cursorHidden && (pos.row != s.video.cursorRow || pos.col != s.video.cursorColumn)) {
    out += "the cursor is at row " + std::to_string(pos.row) + " column " +
           std::to_string(pos.col) + ", video memory has row " +
           std::to_string(s.video.cursorRow) + " column " +
           std::to_string(s.video.cursorColumn) + "\n";
  }
  return out;
}

class TerminalScreen : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalScreen, ShowsVideoMemoryCellForCell) {
  const TerminalCase& c = GetParam();

  // Video memory at each of the demo's key waits, from the same program on
  // a scripted machine.
  platform::MachineConfig config = testing_support::TestConfig();
  config.startMode = c.mode;
  platform::ScriptedConsole scripted;
  scripted.Start(config, screen_demo::Main);
  ASSERT_EQ(scripted.machine().video.mode, c.mode);
  Snapshot shown = Take(scripted.machine());
  scripted.Press(key::ForChar('x'));
  Snapshot hidden = Take(scripted.machine());
  ASSERT_FALSE(shown.cursorHidden);
  ASSERT_TRUE(hidden.cursorHidden);

  EmulatedTerminal terminal;
  terminal.Start(Demo(c));
  for (const Snapshot* snapshot : {&shown, &hidden}) {
    bool same = terminal.RunUntil(
        [&] { return Differences(terminal, *snapshot, c.palette).empty(); });
    ASSERT_TRUE(same) << c.term << (snapshot == &shown ? ", cursor shown:\n" : ", cursor hidden:\n")
                      << Differences(terminal, *snapshot, c.palette);
    terminal.Type("x");
  }

  // The closing lines stay on the normal screen, one after the other.
  int status = terminal.Finish();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string screen = terminal.AllText();
  std::string closing =
      std::string(screen_demo::ClosingLines[0]) + "\n" + screen_demo::ClosingLines[1] + "\n";
  EXPECT_NE(screen.find(closing), std::string::npos) << "the terminal after the demo:\n" << screen;
}

// The demo's first screen, from the same program on a scripted machine.
Snapshot FirstScreen() {
  platform::ScriptedConsole scripted;
  scripted.Start(testing_support::TestConfig(), screen_demo::Main);
  return Take(scripted.machine());
}

// A terminal smaller than 80x25 shows a notice and drops the keys typed at
// it; once large enough it shows the screen.
TEST(TerminalScreenSize, NoticeUntilLargeEnough) {
  const TerminalCase& c = Cases[0];
  Snapshot first = FirstScreen();
  EmulatedTerminal terminal;
  terminal.Start(Demo(c, 20, 60));
  ASSERT_TRUE(terminal.RunUntil([&] {
    return terminal.AllText().find("to quit.") != std::string::npos;
  })) << terminal.AllText();
  EXPECT_NE(terminal.AllText().find("at least 80 x 25"), std::string::npos) << terminal.AllText();
  EXPECT_NE(terminal.AllText().find("60 x 20"), std::string::npos) << terminal.AllText();
  EXPECT_FALSE(terminal.CursorVisible());
  terminal.Type("x");  // would hide the cursor
  terminal.Resize(24, 100);
  ASSERT_TRUE(terminal.RunUntil([&] {
    std::string text = terminal.AllText();
    return text.find("100 x 24") != std::string::npos && text.find("to quit.") != std::string::npos;
  })) << terminal.AllText();
  terminal.Resize(25, 80);
  ASSERT_TRUE(terminal.RunUntil([&] { return Differences(terminal, first, c.palette).empty(); }))
      << Differences(terminal, first, c.palette);
}

// Outside a UTF-8 locale frames are drawn with the terminal's line-drawing
// characters, double lines as single ones, and other glyphs in ASCII.
TEST(TerminalScreenLocale, LineDrawingWithoutUtf8) {
  EmulatedTerminal terminal;
  terminal.Start(Demo(Cases[0], 25, 80, "C"));
  const std::string frames = "  \u250C Single \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                             "\u2500\u2500\u2500\u2500\u2510    \u250C Double \u2500\u2500\u2500"
                             "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510";
  const std::string glyphs = " Arrows ^ v > <  check v                 Enter  to go on";
  ASSERT_TRUE(terminal.RunUntil([&] {
    return terminal.Text(2) == frames && terminal.Text(19) == glyphs;
  })) << terminal.AllText();
}

// A signal that ends the program restores the terminal first, then takes its
// usual course: the program dies of it.
class TerminalSignals : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignals, RestoreTheTerminalThenEnd) {
  const TerminalCase& c = Cases[0];
  Snapshot first = FirstScreen();
  EmulatedTerminal terminal;
  terminal.Start(Demo(c));
  ASSERT_TRUE(terminal.RunUntil([&] { return Differences(terminal, first, c.palette).empty(); }))
      << Differences(terminal, first, c.palette);
  ASSERT_TRUE(terminal.AltScreen());
  terminal.Signal(GetParam());
  int status = terminal.Finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
  EXPECT_FALSE(terminal.AltScreen());
  EXPECT_TRUE(terminal.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignals,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& sig) {
                           return std::string(sigabbrev_np(sig.param));
                         });

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalScreen, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TerminalCase>& terminal) {
                           return std::string(terminal.param.name);
                         });

// Without a terminal the program says so in one line and fails.
TEST(TerminalScreenWithoutTerminal, SaysSoAndFails) {
  std::string command = std::string(QARV_SCREEN_DEMO) + " </dev/null 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_NE(text.find("terminal"), std::string::npos) << text;
}

}  // namespace
