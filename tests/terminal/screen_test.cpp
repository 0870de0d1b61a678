// The screen demo on a pseudo-terminal whose output feeds libvterm: every
// cell the terminal then shows must be video memory as the demo drew it, in
// colour, in eight colours, in monochrome, and its last lines must stay
// readable after it ends.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console_scripted.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "tests/support/screen_expect.h"
#include "tests/terminal/screen_demo.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Palette { Sixteen, Eight, Mono };

struct TerminalCase {
  const char* name;
  const char* term;
  bool noColor;
  Palette palette;
  uint8_t mode;  // the video mode the demo must run in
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

int AnsiColour(int bios) { return (bios & 0x0A) | ((bios & 1) << 2) | ((bios >> 2) & 1); }

struct Look {
  char32_t glyph;
  int fg, bg;  // colour indexes; -1 the terminal's default
  bool bold, blink, reverse;
  bool operator==(const Look&) const = default;
};

std::string Describe(const Look& l) {
  std::string glyph;
  platform::AppendUtf8(glyph, l.glyph);
  std::ostringstream out;
  out << "'" << glyph << "' fg " << l.fg << " bg " << l.bg << (l.bold ? " bold" : "")
      << (l.blink ? " blink" : "") << (l.reverse ? " reverse" : "");
  return out.str();
}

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

// A terminal emulator on the master side of a pseudo-terminal, with the
// demo running on its slave side.
class EmulatedTerminal {
 public:
  EmulatedTerminal() {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      auto* self = static_cast<EmulatedTerminal*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
      if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~EmulatedTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }

  void Start(const TerminalCase& c, unsigned short rows = 25, unsigned short columns = 80,
             const char* lang = "C.UTF-8") {
    vterm_set_size(vt_, rows, columns);
    winsize size{rows, columns, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("TERM", c.term, 1);
      setenv("LANG", lang, 1);
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      unsetenv("LINES");
      unsetenv("COLUMNS");
      unsetenv("ESCDELAY");
      if (c.noColor) {
        setenv("NO_COLOR", "1", 1);
      } else {
        unsetenv("NO_COLOR");
      }
      execl(QARV_SCREEN_DEMO, QARV_SCREEN_DEMO, static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Feeds what the demo writes into the emulator until condition holds or
  // the deadline passes; false then, or when the demo has ended.
  template <typename Condition>
  bool RunUntil(Condition condition, int seconds = 10) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (Clock::now() > deadline || !Read(50)) return condition();
    }
    return true;
  }

  // The terminal's window changes size; the kernel tells the demo.
  void Resize(unsigned short rows, unsigned short columns) {
    vterm_set_size(vt_, rows, columns);
    winsize size{rows, columns, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  void Signal(int sig) { ASSERT_EQ(kill(pid_, sig), 0); }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads to the end of the demo's output; its exit status.
  int Finish() {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && Read(50)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  Look Cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    auto colour = [](const VTermColor& c, bool isDefault) {
      if (isDefault) return -1;
      if (VTERM_COLOR_IS_INDEXED(&c)) return static_cast<int>(c.indexed.idx);
      return 1000;  // an RGB colour: never expected
    };
    return {cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ',
            colour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)),
            colour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)),
            cell.attrs.bold != 0,
            cell.attrs.blink != 0,
            cell.attrs.reverse != 0};
  }

  std::string Text(int row) const {
    int rows, columns;
    vterm_get_size(vt_, &rows, &columns);
    std::string out;
    for (int c = 0; c < columns; ++c) platform::AppendUtf8(out, Cell(row, c).glyph);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  std::string AllText() const {
    int rows, columns;
    vterm_get_size(vt_, &rows, &columns);
    std::string out;
    for (int r = 0; r < rows; ++r) out += Text(r) + "\n";
    return out;
  }

  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  bool Read(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return true;
    char buffer[8192];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // the demo has ended and closed the terminal
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
    return true;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int master_ = -1;
  pid_t pid_ = -1;
};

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
  terminal.Start(c);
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
  terminal.Start(c, 20, 60);
  ASSERT_TRUE(terminal.RunUntil([&] {
    return terminal.AllText().find("larger.") != std::string::npos;
  })) << terminal.AllText();
  EXPECT_NE(terminal.AllText().find("at least 80 x 25"), std::string::npos) << terminal.AllText();
  EXPECT_NE(terminal.AllText().find("60 x 20"), std::string::npos) << terminal.AllText();
  EXPECT_FALSE(terminal.CursorVisible());
  terminal.Type("x");  // would hide the cursor
  terminal.Resize(24, 100);
  ASSERT_TRUE(terminal.RunUntil([&] {
    std::string text = terminal.AllText();
    return text.find("100 x 24") != std::string::npos && text.find("larger.") != std::string::npos;
  })) << terminal.AllText();
  terminal.Resize(25, 80);
  ASSERT_TRUE(terminal.RunUntil([&] { return Differences(terminal, first, c.palette).empty(); }))
      << Differences(terminal, first, c.palette);
}

// Outside a UTF-8 locale frames are drawn with the terminal's line-drawing
// characters, double lines as single ones, and other glyphs in ASCII.
TEST(TerminalScreenLocale, LineDrawingWithoutUtf8) {
  EmulatedTerminal terminal;
  terminal.Start(Cases[0], 25, 80, "C");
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
  terminal.Start(c);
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
