/*
 * Checks the box that asks Retry or Abort after a device error: its text and colours, the keys it
 * takes, and that screen, cursor and current window come back afterwards. The first tests call the
 * handler directly with its answer already typed, or stop at its key wait under a scripted console
 * to read the box. The later ones reach it through DOS calls that fail on the host, where the
 * answer decides whether the call is repeated or the program ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/dos/dos.h"

#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/support/host_faults.h"
#include "tests/support/screen_expect.h"

namespace {

using namespace screen;
using platform::pc;
using testing_support::Rows;
using testing_support::RunOnMachine;

// Gives each of the 25 rows its own letter, 'a' to 'y', so that a row put back in the wrong place
// shows up in a comparison.
void FillScreen() {
  for (int r = 0; r < 25; ++r) PrintMsg("%c%p%r%g", 0x17, 0, r, 80, 'a' + r);
}

TEST(CriticalErrorHandler, DiskErrorNamesTheDriveAndTakesRetry) {
  RunOnMachine([] {
    InitVideo();
    FillScreen();
    InstallCriticalErrorHandler();
    SetCursorPos(3, 4);
    std::string before = Rows(0, 25);
    uint8_t answer = 0;
    // The box is read at the key wait; Esc, Enter and I do nothing.
    for (platform::KeyCode k : {key::Esc, key::Enter, key::ForChar('i'), key::ForChar('r')}) {
      // The keys are typed ahead because the handler does not return until it gets an answer it
      // accepts; the three ignored ones must be used up without a beep.
      pc().TypeKey(k);
    }
    answer = CriticalErrorHandler(0x00, 0, 2);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(pc().beeps, 0);
    EXPECT_ROWS(before, Rows(0, 25));
    EXPECT_EQ(pc().video.cursorColumn, 3);
    EXPECT_EQ(pc().video.cursorRow, 4);
    EXPECT_EQ(Video.CurrentWindow, &Video.ScreenWindow);
  });
}

// The error may come while another window than the one of installation is
// current: that window goes on drawing, at its own output position.
TEST(CriticalErrorHandler, TheWindowCurrentAtTheErrorIsCurrentAfterIt) {
  RunOnMachine([] {
    InitVideo();
    FillScreen();
    InstallCriticalErrorHandler();
    // Static because the window is still the current one when the lambda returns, so it has to
    // outlive the lambda.
    static Window inner;
    OpenWindow(inner, Rect{2, 1, 79, 23});
    // Output position and cursor are set apart on purpose, both relative to the window at column
    // 2, row 1. The cursor at (1, 4) is screen (3, 5), while the next output at (5, 3) goes to
    // screen (7, 4), where '@' is expected.
    PrintMsg("%p%l", 5, 3);
    SetCursorPos(1, 4);
    pc().TypeKey(key::ForChar('r'));
    EXPECT_EQ(CriticalErrorHandler(0x00, 0, 2), 1);
    EXPECT_EQ(Video.CurrentWindow, &inner);
    EXPECT_EQ(pc().video.cursorColumn, 3);
    EXPECT_EQ(pc().video.cursorRow, 5);
    PrintMsg("%c@", 0x17);
    EXPECT_EQ(pc().ScreenChar(7, 4), '@');
  });
}

TEST(CriticalErrorHandler, TheBoxAsItIsShown) {
  platform::ScriptedConsole console;
  uint8_t answer = 0;
  // Start returns while the first handler call waits for its key, so the box is still on the
  // screen for the checks below.
  console.Start(testing_support::TestConfig(), [&answer] {
    InitVideo();
    FillScreen();
    InstallCriticalErrorHandler();
    answer = CriticalErrorHandler(0x00, 0, 2);
    uint8_t second = CriticalErrorHandler(0x80, 0, 9);
    return second;
  });
  // Builds a border row of 38 columns: a blank margin, a corner, 34 fill characters, a corner and
  // a margin. The fill is a string because a box-drawing character takes several bytes in UTF-8.
  auto line = [](const char* left, const char* fill, const char* right) {
    std::string s = std::string(" ") + left;
    for (int i = 0; i < 34; ++i) s += fill;
    return s + right + " |\n";
  };
  EXPECT_ROWS(line("╔", "═", "╗") +
                  " ║  Drive not ready. Drive A:       ║ |\n"
                  " ║  Retry or Abort:                 ║ |\n" +
                  line("╚", "═", "╝"),
              platform::ScreenRows(console.machine(), 19, 4, 21, 38));
  // The text starts at column 25, after margin, border and two blanks from column 21. Seen from
  // column 23, the R of "Retry" is at index 2 and the A of "Abort", nine characters later, at
  // index 11.
  EXPECT_ROWS("RRHRRRRRRRRHRRRRRRRRRRRR|\n",
              platform::AttrRows(console.machine(), 21, 1, {{0x4F, 'R'}, {0x4B, 'H'}}, 23, 24));
  EXPECT_EQ(console.machine().video.cursorColumn, 25 + 16);  // after "Retry or Abort: "
  EXPECT_EQ(console.machine().video.cursorRow, 21);
  // Press returns at the next key wait, which is inside the second handler call; by then the first
  // answer is stored and the printer box is up.
  console.Press(key::ForChar('r'));
  EXPECT_EQ(answer, 1);
  EXPECT_ROWS(" ║  Printer out of paper.           ║ |\n",
              platform::ScreenRows(console.machine(), 20, 1, 21, 38));
  console.Press(key::ForChar('a'));
  ASSERT_TRUE(console.Ended());
  EXPECT_EQ(console.ExitCode(), 2);
}

TEST(CriticalErrorHandler, MonochromeShowsTheBoxReversed) {
  platform::MachineConfig config = testing_support::TestConfig();
  config.startMode = 7;
  platform::ScriptedConsole console;
  uint8_t answer = 0;
  console.Start(config, [&answer] {
    InitVideo();
    InstallCriticalErrorHandler();
    answer = CriticalErrorHandler(0x01, 1, 0);
    return 0;
  });
  // Box, text and the highlighted letters alike: reverse video.
  EXPECT_ROWS("RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR|\n"
              "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR|\n",
              platform::AttrRows(console.machine(), 20, 2, {{0x70, 'R'}}, 21, 38));
  console.Press(key::ForChar('A'));
  EXPECT_EQ(answer, 2);
}


// A floppy drive whose folder is missing has no disk in it: the read asks
// through the box, and Retry succeeds once the disk is there.
TEST(CriticalErrorHandler, AMissingDiskIsAskedForAndRetried) {
  for (char answer : {'r', 'a'}) {
    platform::MachineConfig config = testing_support::TestConfig();
    std::filesystem::path disk = std::filesystem::path(config.hostWorkingDir) / "disk-a";
    config.environment["QARV_DRIVE_A"] = "floppy:" + disk.string();
    platform::ScriptedConsole console;
    // Keeps this value if Open never returns, which is how the Abort pass is told from a call that
    // came back with an error.
    uint16_t opened = 0xFFFF;
    console.Start(config, [&opened] {
      InitVideo();
      InstallCriticalErrorHandler();
      uint16_t handle;
      opened = dos::Open("A:\\README.TXT", dos::OpenRead, handle);
      return 0;
    });
    ASSERT_FALSE(console.Ended());
    EXPECT_ROWS(" ║  Drive not ready. Drive A:       ║ |\n",
                platform::ScreenRows(console.machine(), 20, 1, 21, 38));
    // The disk appears while the program is held inside Open, so only a repeated lookup can find
    // it. Each pass needs a working directory where the folder does not exist yet.
    std::filesystem::create_directories(disk);
    std::ofstream(disk / "readme.txt") << "hello";
    console.Press(key::ForChar(static_cast<uint8_t>(answer)));
    ASSERT_TRUE(console.Ended());
    if (answer == 'r') {
      EXPECT_EQ(opened, dos::Success);
      EXPECT_EQ(console.ExitCode(), 0);
    } else {
      EXPECT_EQ(opened, 0xFFFF);  // Abort ends the program inside the call
      EXPECT_EQ(console.ExitCode(), dos::AbortExitCode);
    }
  }
}

// A host read or write that fails with EIO is a read or write fault, asked
// about through the box; Retry repeats the operation.
TEST(CriticalErrorHandler, AHostIoErrorIsAReadOrWriteFault) {
  struct Case {
    testing_support::HostCall call;
    const char* text;
  };
  const Case cases[] = {
      {testing_support::HostCall::Read, "Read fault. Drive D:"},
      {testing_support::HostCall::Write, "Write fault. Drive D:"},
  };
  for (const Case& c : cases) {
    platform::MachineConfig config = testing_support::TestConfig();
    std::filesystem::path disk = std::filesystem::path(config.hostWorkingDir) / "disk-d";
    std::filesystem::create_directories(disk);
    std::ofstream(disk / "file.txt") << "hello";
    config.environment["QARV_DRIVE_D"] = disk.string();
    testing_support::HostFaults faults;
    platform::ScriptedConsole console;
    uint16_t error = 0xFFFF, done = 0;
    char buffer[5] = {};
    console.Start(config, [&] {
      InitVideo();
      InstallCriticalErrorHandler();
      uint16_t handle;
      if (dos::Open("D:\\FILE.TXT", dos::OpenReadWrite, handle) != dos::Success) return 1;
      // Armed only after Open has succeeded, so the fault hits the operation under test. It
      // strikes once, which lets the retry go through.
      faults.Fail(c.call, EIO, 1);
      // Writes reach the host when the file is closed.
      if (c.call == testing_support::HostCall::Read) {
        error = dos::Read(handle, buffer, 5, done);
      } else if (dos::Write(handle, "HELLO", 5, done) == dos::Success) {
        // If Write itself fails, error stays 0xFFFF and the final check reports it; done was
        // already set by Write.
        error = dos::Close(handle);
      }
      return 0;
    });
    ASSERT_FALSE(console.Ended()) << c.text;
    std::string row = std::string(" ║  ") + c.text;
    // Pads the text to 32 columns, which with the two leading blanks fills the 34 inside the box:
    // "Read fault. Drive D:" has 20 characters and gets 12 blanks.
    row += std::string(32 - std::strlen(c.text), ' ') + "║ |\n";
    EXPECT_ROWS(row, platform::ScreenRows(console.machine(), 20, 1, 21, 38));
    console.Press(key::ForChar('r'));
    ASSERT_TRUE(console.Ended()) << c.text;
    EXPECT_EQ(error, dos::Success) << c.text;
    EXPECT_EQ(done, 5) << c.text;
  }
}

}  // namespace
