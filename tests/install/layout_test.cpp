// The installer's screen furniture and dialogue helpers, and the abort path.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "install/abort.h"
#include "install/layout.h"
#include "install/state.h"
#include "platform/dos/dos.h"
#include "platform/dos/state.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/install/install_fixture.h"
#include "tests/support/screen_expect.h"

namespace install_test {
namespace {

using namespace install;
using screen::PrintMsg;

// The screen is checked inside the body, because RunBody returns only the exit code and its
// session is gone by then.
TEST(LayoutTest, TitleScreenWithStepTitle) {
  Machine m;
  RunBody(m, [] {
    DrawInstallTitle();
    SetStatus("Select Additional Printers");
    SetStatus("Copying files");  // covers the longer title before it
    EXPECT_ROWS(
        "      ╔══════════════════════════════════════════════════════════════════╗      |\n"
        " ┌─── ║                INSTALLATION PROGRAM for Qarvel 3                 ║ ───┐ |\n"
        " │    ║                           Version 2.00                           ║    │ |\n"
        " │    ║     (C) Copyright 1991 Qarvel Software. All rights reserved.     ║    │ |\n"
        " │    ╚══════════════════════════════════════════════════════════════════╝    │ |\n"
        " │  ┌─ Copying files ──────────────────────────────────────────────────────┐  │ |\n"
        " │  │                                                                      │  │ |\n",
        testing_support::Rows(0, 7));
    EXPECT_ROWS(
        " │  │                                                                      │  │ |\n"
        " │  └──────────────────────────────────────────────────────────────────────┘  │ |\n"
        " └─────────────────── Press  Ctrl-C  to abort installation. ──────────────────┘ |\n",
        testing_support::Rows(22, 3));
    // The title box stands in columns 6 to 73, and its reverse area reaches one blank cell further
    // on each side, columns 5 to 74.
    EXPECT_ROWS(
        ".....RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.....|\n"
        ".....RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.....|\n",
        testing_support::Attrs(0, 2, MonoLegend()));
    // The step title in row 5 has no highlight. In row 24 only the key name is reversed, with the
    // blank on either side of it: columns 28 to 35, eight cells for the six letters of Ctrl-C.
    EXPECT_ROWS(
        "................................................................................|\n"
        "............................RRRRRRRR............................................|\n",
        testing_support::Attrs(5, 1, MonoLegend()) + testing_support::Attrs(24, 1, MonoLegend()));
  });
}

TEST(LayoutTest, KeyLines) {
  const std::pair<int, const char*> cases[] = {
      {0, "────────────────────────────────────────────────────────────────────"},
      {1, "── Press  Alt-H  for help, or  Ctrl-C  to abort installation. ──────"},
      {2, "─────────────── Press  Ctrl-C  to abort installation. ──────────────"},
      {3, "──── Press ↑, ↓,  PgUp ,  PgDn  to view file,  Esc  to finish. ─────"},
  };
  Machine m;
  RunBody(m, [&] {
    DrawInstallTitle();
    for (const auto& [n, row] : cases) {
      ShowKeyLine(3);  // every line covers the longest one
      ShowKeyLine(n);
      // The key line fills columns 6 to 73 of the bottom row, 68 cells, so the frame's corners are
      // left out of the comparison.
      EXPECT_ROWS(std::string(row) + "|\n", testing_support::Rows(24, 1, 6, 68)) << n;
    }
  });
}

// The area under a box is filled with x so that its blanking shows.
void FillBoxArea() {
  // The arguments follow the format: attribute 7, then column 0 before the row, then 80 repeats of
  // the character. Rows 19 to 22 are the four rows a box takes.
  for (int row = 19; row <= 22; ++row) PrintMsg("%c%p%r%g", 7, 0, row, 80, 'x');
}

// Both boxes run in one body, with the cursor hidden before the first and shown before the second.
// Each box has to give back the cursor state it found, which the two flags record for the checks
// at the end.
TEST(LayoutTest, ErrorAndPromptBoxes) {
  Machine m;
  Session s;
  bool visibleAfterError = true, visibleAfterPrompt = false;
  s.Start(m, [&] {
    FillBoxArea();
    screen::HideCursor();
    platform::pc().TypeKey(key::Enter);  // typed before the box: thrown away
    ErrorBox("You must specify a drive letter!");
    visibleAfterError = screen::IsCursorVisible();
    screen::ShowCursor();
    PromptBox("Place the Program Disk in drive A:");
    visibleAfterPrompt = screen::IsCursorVisible();
  });
  // Start returns at the first key wait. Had the Enter typed beforehand been kept, the error box
  // would have closed at once and the prompt box would be on the screen here.
  ASSERT_FALSE(s.Ended());
  // The box is fitted to its text and centred: 32 characters, two blanks and a border on each side
  // and one blank cell outside make 40 columns, which leaves 20 on either side.
  EXPECT_ROWS(
      "xxxxxxxxxxxxxxxxxxxx ┌────────────────────────────────────┐ xxxxxxxxxxxxxxxxxxxx|\n"
      "xxxxxxxxxxxxxxxxxxxx │  You must specify a drive letter!  │ xxxxxxxxxxxxxxxxxxxx|\n"
      "xxxxxxxxxxxxxxxxxxxx │  Press  Enter  to continue:        │ xxxxxxxxxxxxxxxxxxxx|\n"
      "xxxxxxxxxxxxxxxxxxxx └────────────────────────────────────┘ xxxxxxxxxxxxxxxxxxxx|\n",
      s.Rows(19, 4));
  EXPECT_ROWS(
      "....................RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR....................|\n",
      s.Attrs(19, 1));
  EXPECT_EQ(s.machine().beeps, 1);
  // The cursor was hidden before the call, so the box itself shows it while waiting. It stands
  // just behind the colon: the prompt starts in column 24 and is 26 characters long, which gives
  // column 50.
  EXPECT_FALSE(s.machine().CursorHidden());
  EXPECT_EQ(s.machine().video.cursorColumn, 50);
  EXPECT_EQ(s.machine().video.cursorRow, 21);
  s.Press(key::ForChar('x'));  // only Enter closes it
  EXPECT_NE(s.Rows(20, 1).find("You must specify"), std::string::npos);
  s.Press(key::Enter);

  ASSERT_FALSE(s.Ended());
  EXPECT_ROWS(
      "xxxxxxxxxxxxxxxxxxx ┌──────────────────────────────────────┐ xxxxxxxxxxxxxxxxxxx|\n"
      "xxxxxxxxxxxxxxxxxxx │  Place the Program Disk in drive A:  │ xxxxxxxxxxxxxxxxxxx|\n"
      "xxxxxxxxxxxxxxxxxxx │  Press  Enter  to continue:          │ xxxxxxxxxxxxxxxxxxx|\n"
      "xxxxxxxxxxxxxxxxxxx └──────────────────────────────────────┘ xxxxxxxxxxxxxxxxxxx|\n",
      s.Rows(19, 4));
  // Unlike the error box, a prompt box is drawn in the normal attribute.
  EXPECT_EQ(s.Attrs(19, 1), std::string(80, '.') + "|\n");
  EXPECT_EQ(s.machine().beeps, 1) << "a prompt box has no bell";
  s.Press(key::Enter);
  ASSERT_TRUE(s.Ended());
  EXPECT_FALSE(visibleAfterError);
  EXPECT_TRUE(visibleAfterPrompt);
  // A closed box leaves blanks and does not bring back what was under it. The blank part is 42
  // columns wide, the prompt box's 34 characters plus 8.
  EXPECT_ROWS(
      "xxxxxxxxxxxxxxxxxxx                                          xxxxxxxxxxxxxxxxxxx|\n"
      "xxxxxxxxxxxxxxxxxxx                                          xxxxxxxxxxxxxxxxxxx|\n",
      s.Rows(21, 2));
}

// A box whose text would reach past the content area is cut to fit it.
TEST(LayoutTest, ABoxWithALongTextStaysInsideTheContentArea) {
  Machine m;
  Session s;
  s.Start(m, [] {
    DrawInstallTitle();
    PromptBox("Place the Utility Disk with the import filters and the export drivers in drive A:");
  });
  ASSERT_FALSE(s.Ended());
  // The frame may take columns 6 to 73, which leaves 62 cells for text after the borders and
  // blanks. The 81 characters are therefore cut to the first 59, followed by three dots.
  EXPECT_ROWS(
      " │  │ ┌──────────────────────────────────────────────────────────────────┐ │  │ |\n"
      " │  │ │  Place the Utility Disk with the import filters and the expo...  │ │  │ |\n"
      " │  │ │  Press  Enter  to continue:                                      │ │  │ |\n"
      " │  │ └──────────────────────────────────────────────────────────────────┘ │  │ |\n",
      s.Rows(19, 4));
  s.Press(key::Enter);
  EXPECT_TRUE(s.Ended());
}

// Puts text in two places of the content area, row 7 near the top and row 20 near the bottom, each
// with an attribute of its own, so that a restore that loses rows or attributes shows.
TEST(LayoutTest, HelpWindowRestoresTheContentArea) {
  // The null pointer ends the list, and an empty string gives an empty row. A name in square
  // brackets is shown reversed, with blanks in place of the brackets.
  static const char* const lines[] = {"Choose a printer.", "", "Then press [Enter].", nullptr};
  Machine m;
  Session s;
  s.Start(m, [] {
    DrawInstallTitle();
    SetStatus("Select Printer");
    ShowKeyLine(1);
    ClearContent();
    PrintMsg("Content %[under] the help%p%cbright", 0x70, 30, 20, 15);
    HelpMsg(lines);
  });
  ASSERT_FALSE(s.Ended());
  EXPECT_ROWS(
      " │  ┌─ Help ───────────────────────────────────────────────────────────────┐  │ |\n"
      " │  │                                                                      │  │ |\n"
      " │  │                                                                      │  │ |\n"
      " │  │    Choose a printer.                                                 │  │ |\n"
      " │  │                                                                      │  │ |\n"
      " │  │    Then press  Enter .                                               │  │ |\n",
      s.Rows(5, 6));
  // Seven reversed cells from column 20: the five letters of Enter and the two blanks that
  // replaced the brackets.
  EXPECT_EQ(s.Attrs(10, 1), std::string(20, '.') + std::string(7, 'R') + std::string(53, '.') + "|\n");
  EXPECT_ROWS(
      " │  │                     Press  Enter  to continue:                       │  │ |\n",
      s.Rows(21, 1));
  // While the help is open the bottom row is the bare frame edge, without a key hint.
  std::string edge;
  for (int i = 0; i < 68; ++i) edge += "─";
  EXPECT_ROWS(edge + "|\n", s.Rows(24, 1, 6, 68));

  s.Press(key::Enter);
  ASSERT_TRUE(s.Ended());
  EXPECT_ROWS(
      " │  ┌─ Help ───────────────────────────────────────────────────────────────┐  │ |\n"
      " │  │                                                                      │  │ |\n"
      " │  │  Content under the help                                              │  │ |\n",
      s.Rows(5, 3));
  EXPECT_EQ(s.Attrs(7, 1), std::string(15, '.') + std::string(5, 'R') + std::string(60, '.') + "|\n");
  EXPECT_ROWS(
      " │  │                         bright                                       │  │ |\n",
      s.Rows(20, 1));
  EXPECT_EQ(s.Attrs(20, 1, 30, 6), "BBBBBB|\n");
  EXPECT_ROWS(
      "─────────────── Press  Ctrl-C  to abort installation. ──────────────|\n",
      s.Rows(24, 1, 6, 68));
}

TEST(LayoutTest, HelpWindowWithoutMemoryEndsTheInstallation) {
  Machine m;
  Session s;
  s.Start(m, [] {
    // The abort path changes back to this directory, and a body that skips the installer's main
    // program has to fill it in itself.
    std::strcpy(Installer.StartupDir, "C:\\");
    SetPoolSize(2000);  // the saved cells take 2384 bytes
    static const char* const lines[] = {"x", nullptr};
    HelpMsg(lines);
  });
  // No key has been pressed: the window must give up before it waits for one.
  ASSERT_TRUE(s.Ended());
  EXPECT_EQ(s.ExitCode(), 2);
  EXPECT_ROWS(
      "Not enough memory to complete installation!                                     |\n"
      "(2000 free) (HelpMsg.savBuf)                                                    |\n",
      s.Rows(0, 2));
}

TEST(LayoutTest, YesNoQuestionTakesOnlyYOrN) {
  // Static, so that the help callback can count without capturing anything. It is set to zero by
  // hand because a repeated run in the same process would keep the old count.
  static int helpCalls;
  helpCalls = 0;
  struct Case {
    std::vector<KeyCode> keys;
    KeyCode answer;
    int beeps;
    int help;
  };
  const Case cases[] = {
      {{key::Enter, key::ForChar('x'), key::ForChar('y')}, 'Y', 1, 0},
      {{key::Esc, key::AltH, key::ForChar('N')}, 'N', 0, 1},
  };
  for (const Case& c : cases) {
    // A new machine for each case starts the bell count at zero again.
    Machine m;
    Session s;
    KeyCode answer = 0;
    s.Start(m, [&] { answer = AskKey("^YN", [] { ++helpCalls; }); });
    for (KeyCode k : c.keys) s.Press(k);
    ASSERT_TRUE(s.Ended());
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(s.machine().beeps, c.beeps);
    EXPECT_EQ(helpCalls, c.help);
    helpCalls = 0;
  }
}

// Each entry is one way the engine waits for a key. Ctrl-C has to end the run from within that
// wait, so no caller needs to check for it.
TEST(LayoutTest, CtrlCInAnyWaitEndsTheInstallationWithCodeZero) {
  const std::pair<const char*, std::function<void()>> waits[] = {
      {"GetKeyOrAbort", [] { GetKeyOrAbort(nullptr); }},
      {"AskKey", [] { AskKey("^YN", nullptr); }},
      {"WaitForEnter", [] { WaitForEnter(); }},
      {"ErrorBox", [] { ErrorBox("Incorrect disk!  Place the correct disk in the drive."); }},
      {"HelpMsg", [] {
         static const char* const lines[] = {"help", nullptr};
         HelpMsg(lines);
       }},
      {"EditPath", [] {
         static char path[PathSize] = "C:\\QARV3";
         // The field is edited where the print position stands, so column 7, row 8 is set first.
         PrintMsg("%p", 7, 8);
         EditPath(path, 57);
       }},
  };
  for (const auto& [what, wait] : waits) {
    Machine m;
    Session s;
    s.Start(m, [&] {
      std::strcpy(Installer.StartupDir, "C:\\");
      wait();
      // Reached only if the wait comes back to its caller, which an abort must never do.
      ADD_FAILURE() << what << " returned";
    });
    ASSERT_FALSE(s.Ended()) << what;
    s.Press(key::CtrlC);
    ASSERT_TRUE(s.Ended()) << what << "\n" << s.Rows(0, 25);
    EXPECT_EQ(s.ExitCode(), 0) << what;
    // Code 0 has no error text, so the first two rows stay blank and only the closing line in row
    // 2 is shown.
    EXPECT_ROWS(std::string(80, ' ') + "|\n" + std::string(80, ' ') + "|\n" +
                    "--- Installation aborted. ---" + std::string(51, ' ') + "|\n",
                s.Rows(0, 3))
        << what;
    EXPECT_EQ(s.Attrs(2, 1, 0, 28), std::string(28, 'B') + "|\n") << what;
  }
}

TEST(LayoutTest, PathFieldEditsInCapitalsUntilEnter) {
  static int helpCalls;
  helpCalls = 0;
  Machine m;
  Session s;
  static char path[PathSize];
  KeyCode ended = 0;
  s.Start(m, [&] {
    std::strcpy(path, "C:\\QARV3");
    PrintMsg("%p", 7, 8);
    ended = EditPath(path, 57, [] { ++helpCalls; });
  });
  for (int i = 0; i < 5; ++i) s.Press(key::Backspace);
  s.Type("new dir");  // the blank is refused
  EXPECT_ROWS("C:\\NEWDIR" + std::string(48, ' ') + "|\n", s.Rows(8, 1, 7, 57));
  EXPECT_EQ(s.Attrs(8, 1, 7, 57), std::string(57, 'R') + "|\n");
  // This one bell is for the refused blank.
  EXPECT_EQ(s.machine().beeps, 1);
  s.Press(key::AltH);
  EXPECT_EQ(helpCalls, 1);
  s.Type("x");
  s.Press(key::Esc);  // back to the text of this editing pass
  // The help call began a new editing pass with C:\NEWDIR as its text. Esc therefore takes back
  // only the x typed since then, not everything back to C:\QARV3, and the field stays open.
  EXPECT_FALSE(s.Ended());
  s.Type("\\a");
  s.Press(key::Enter);
  ASSERT_TRUE(s.Ended());
  EXPECT_EQ(ended, key::Enter);
  EXPECT_STREQ(path, "C:\\NEWDIR\\A");
}

// AbortInstall is called directly, with the Installer fields filled by hand. The folders must
// exist on the host, since the abort changes into them.
TEST(LayoutTest, AbortReturnsToTheStartDirectories) {
  Machine m;
  m.Drive('A', "floppy:{a}");
  m.Drive('C', "fixed:{c}");
  m.Drive('D', "fixed:{d}");
  m.Folder("a/FILES");
  m.Folder("c/START");
  m.Folder("d/OLD");
  m.Folder("d/NEW");
  m.StartIn("c/START");
  Session s;
  s.Start(m, [] {
    std::strcpy(Installer.StartupDir, "C:\\START");
    std::strcpy(Installer.SourcePath, "A:\\FILES");
    std::strcpy(Installer.DestSavedDir, "D:\\OLD");
    // Moves C: and D: away from the directories recorded above, so that their return can be seen.
    dos::ChangeDir("C:\\");
    dos::ChangeDir("D:\\NEW");
    dos::SetDrive(3);
    // The code picks the message, with the file name put into it, and is also the exit code of the
    // run.
    AbortInstall(3, "QARV.EXE");
  });
  ASSERT_TRUE(s.Ended());
  EXPECT_EQ(s.ExitCode(), 3);
  EXPECT_ROWS(
      "Cannot copy file (QARV.EXE) -- access denied.                                   |\n"
      "                                                                                |\n"
      "--- Installation aborted. ---                                                   |\n",
      s.Rows(0, 3));
  const platform::DosState& dos = *s.machine().dos;
  // Drives count from 0 here, so 2 is C:, 3 is D: and 0 is A:, unlike DestDrive, where A is 1. The
  // directories are kept without drive or leading backslash.
  EXPECT_EQ(dos.currentDrive, 2);
  EXPECT_EQ(dos.drives[2].currentDir, "START");
  EXPECT_EQ(dos.drives[3].currentDir, "OLD");
  // The body never changes directory on A:, so FILES can only come from the abort, which takes it
  // from SourcePath.
  EXPECT_EQ(dos.drives[0].currentDir, "FILES");
}

}  // namespace
}  // namespace install_test
