// The screen demo in tmux at 80x25, as a person would run it: its screens,
// cursor and closing lines as tmux shows them.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console/scripted.h"
#include "platform/pc/keys.h"
#include "tests/support/screen_expect.h"
#include "tests/support/tmux.h"
#include "tests/terminal/screen_demo.h"

namespace {

using testing_support::Tmux;
using testing_support::Trimmed;

// Video memory's rows without ScreenRows' end marks.
std::string Screen(const platform::Machine& m) {
  std::string rows = platform::ScreenRows(m, 0, 25), out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == '|' && i + 1 < rows.size() && rows[i + 1] == '\n') continue;
    out += rows[i];
  }
  return Trimmed(out);
}

// Polls until capture-pane shows want (with the format's answer after it)
// or the deadline passes; the last capture.
std::string WaitForScreen(Tmux& tmux, const std::string& want, const std::string& format = "") {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    got = tmux("capture-pane -p -t demo");
    if (!format.empty()) got += tmux("display-message -p -t demo '" + format + "'");
    if (Trimmed(got + "\n") == Trimmed(want + "\n")) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return got;
}

TEST(TmuxSmoke, DemoAt80x25) {
  // The screens the demo must show, from the same program on a scripted
  // machine.
  platform::ScriptedConsole scripted;
  scripted.Start(testing_support::TestConfig(), screen_demo::Main);
  std::string shown = Screen(scripted.machine());
  std::string shownCursor = "1 " + std::to_string(scripted.machine().video.cursorColumn) + " " +
                            std::to_string(scripted.machine().video.cursorRow) + "\n";
  scripted.Press(key::ForChar('x'));
  std::string hidden = Screen(scripted.machine());

  Tmux tmux;
  std::string started = tmux(
      "new-session -d -s demo -x 80 -y 25 'env -u NO_COLOR TERM=tmux-256color LANG=C.UTF-8 " +
      std::string(QARV_SCREEN_DEMO) + "; echo exit $?; sleep 60'");
  ASSERT_EQ(started, "");
  ASSERT_EQ(tmux("display-message -p -t demo '#{pane_width}x#{pane_height}'"), "80x25\n");

  const char* format = "#{cursor_flag} #{cursor_x} #{cursor_y}";
  std::string got = WaitForScreen(tmux, shown + shownCursor, format);
  ASSERT_EQ(Trimmed(got + "\n"), Trimmed(shown + shownCursor + "\n")) << "the last screen:\n" << got;

  tmux("send-keys -t demo x");
  got = WaitForScreen(tmux, hidden + "0\n", "#{cursor_flag}");
  ASSERT_EQ(Trimmed(got + "\n"), Trimmed(hidden + "0\n")) << "the last screen:\n" << got;

  tmux("send-keys -t demo x");
  std::string closing = std::string(screen_demo::ClosingLines[0]) + "\n" +
                        screen_demo::ClosingLines[1] + "\n";
  // The shell that ran it says how it ended, below its closing lines.
  got = WaitForScreen(tmux, closing + "exit 0\n");
  EXPECT_EQ(Trimmed(got + "\n"), Trimmed(closing + "exit 0\n\n")) << "the last screen:\n" << got;
}

}  // namespace
