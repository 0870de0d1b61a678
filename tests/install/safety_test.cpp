// QARVINST never writes its master disks, whatever the user answers: a
// destination that is the master disk under another name, printers added
// from the printer disk itself, Ctrl-C in the middle of a copy, a wrong
// disk where a copy disk is wanted. The session fixtures check afterwards
// that every master file has its bytes and time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/driver.h"
#include "platform/pc/keys.h"
#include "tests/install/install_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_expect.h"

namespace install_test {
namespace {

// QARVINST from the start, with the master disks checked when it is gone.
class SafeRun : public MasterDisksUnchanged, public testing_support::ProgramRun {
 public:
  explicit SafeRun(const Machine& m) : MasterDisksUnchanged(m.base) {
    config = m.config;
    Start(install::QarvInstMain);
  }
  // Types text over the field's contents.
  void Retype(const std::string& text) {
    Press(key::CtrlHome);
    Press(key::CtrlEnd);
    Type(text);
  }
};

#define EXPECT_SHOWS(run, text) EXPECT_TRUE((run).Shows(text)) << (run).Screen()

// One master disk in floppy drive A:, holding a file larger than the copy
// buffer of a machine with little memory: a copy onto itself would cut it
// at the first part.
Machine LittleMemoryMaster(const std::string& tag) {
  Machine m;
  m.config.environment["QARV_DOS_MEMORY"] = "64";
  m.Drive('A', "floppy:{program}");
  m.StartIn("program");
  fs::path program = ProgramDisk(m, tag, Pattern(300000, 3));
  SetStamp(program / "MAIN.EXE", 1991, 6, 14, 3, 0, 0);
  return m;
}

// The installation ended with code 0 and its closing line at row.
void ExpectEnding(SafeRun& run, int row, const char* line) {
  ASSERT_TRUE(run.console.Ended()) << run.Screen();
  EXPECT_EQ(run.console.ExitCode(), 0);
  EXPECT_EQ(run.Rows(row, 1).find(line), 0u) << run.Screen();
}

// After the destination: the README viewer, then the end.
void FinishFromReadme(SafeRun& run) {
  EXPECT_SHOWS(run, "View Readme");
  run.Press(key::Esc);
  ExpectEnding(run, 0, "--- Installation complete. ---");
}

TEST(QarvInstSafety, OnlyTheLettersOfDrivesThatExistAreDestinations) {
  Machine m = LittleMemoryMaster("MAIN.EXE\r\nREADME\r\n");
  m.Drive('C', "fixed:{c}");
  m.Folder("c");
  SafeRun run(m);
  run.Press(key::Enter);
  // "@:" is drive number 0, which DOS takes for the current drive: the
  // master's. Q: is no drive of this machine.
  for (const char* typed : {"@:\\X", "Q:\\QARV3", "5:\\QARV3", "\\X:"}) {
    SCOPED_TRACE(typed);
    run.Retype(typed);
    run.Press(key::Enter);
    EXPECT_SHOWS(run, "You must specify a drive letter!");
    EXPECT_FALSE(run.Shows("Floppy type")) << run.Screen();
    run.Press(key::Enter);
    EXPECT_SHOWS(run, "Enter the destination drive and path for Qarvel 3:");
  }
  run.Retype("C:\\QARV3");
  run.Press(key::Enter);
  run.Press(key::ForChar('y'));
  FinishFromReadme(run);
  EXPECT_EQ(ReadFile(m.Folder("c/QARV3") / "MAIN.EXE"), ReadFile(m.Folder("program") / "MAIN.EXE"));
}

// The master's own folder typed through another drive that reaches it (C:
// over the folder of all disks): each file is already there and is not
// written again.
TEST(QarvInstSafety, ACopyNeverWritesAFileOverTheFileItReads) {
  Machine m = LittleMemoryMaster("MAIN.EXE\r\nREADME\r\n");
  m.Drive('C', "fixed:" + m.base.string());
  SafeRun run(m);
  run.Press(key::Enter);
  run.Retype("C:\\PROGRAM");
  run.Press(key::Enter);
  EXPECT_FALSE(run.Shows("does not exist")) << run.Screen();
  FinishFromReadme(run);
  EXPECT_EQ(fs::file_size(m.Folder("program") / "MAIN.EXE"), 300000u);
}

// Started from the printer disk, adding printers makes that disk the
// destination; the chosen driver, larger than memory, is left as it is.
TEST(QarvInstSafety, PrintersAddedFromThePrinterDiskItselfStayAsTheyAre) {
  Machine m;
  m.config.environment["QARV_DOS_MEMORY"] = "4";
  m.Drive('A', "floppy:{printer}");
  m.StartIn("printer");
  fs::path printer = m.Folder("printer");
  WriteFile(printer / "PRINTER.TAG", "");
  WriteFile(printer / "LASER.QPD", Driver({"Laserline 4"}, "QPD.0001", 5000));
  WriteFile(printer / "DOT.QPD", Driver({"Dotline 24"}));
  SetStamp(printer / "LASER.QPD", 1991, 8, 2, 11, 0, 0);
  ASSERT_GT(fs::file_size(printer / "LASER.QPD"), 4096u);
  SafeRun run(m);
  EXPECT_SHOWS(run, "program will allow you to add additional printer drivers to");
  run.Press(key::Enter);
  run.Press(key::ForChar('y'));
  run.Press(key::Enter);  // the Printer Disk in A:
  EXPECT_SHOWS(run, "│ Laserline 4");
  run.Press(key::ForChar('l'));
  run.Press(key::Enter);
  run.Press(key::ForChar('y'));
  run.Press(key::ForChar('d'));
  run.Press(key::Enter);
  run.Press(key::ForChar('n'));
  EXPECT_SHOWS(run, "Would you like to view the README file? (Y/N):");
  run.Press(key::ForChar('n'));
  ExpectEnding(run, 0, "--- Installation complete. ---");
}

}  // namespace
// Ctrl-C while a file of several megabytes is read or written: DOS, with
// BREAK ON, notices it inside the copy, and the installation ends there.
TEST(QarvInstSafety, CtrlCInTheMiddleOfALongCopyEndsTheInstallation) {
  for (const char* during : {"Reading: MAIN.EXE", "Writing: MAIN.EXE"}) {
    SCOPED_TRACE(during);
    Machine m = MasterInA();
    ProgramDisk(m, "MAIN.EXE\r\nREADME\r\n", Pattern(4000000, 5));
    SafeRun run(m);
    run.Press(key::Enter);
    run.Press(key::Enter);  // C:\QARV3
    std::string text = during;
    run.console.Queue(key::ForChar('y'));
    run.console.QueueWhen(
        key::CtrlC,
        [text](const platform::Machine& machine) {
          return platform::ScreenRows(machine, 7, 1).find(text) != std::string::npos;
        },
        text);
    run.console.Run();
    EXPECT_EQ(run.console.Failure(), "");
    ASSERT_NO_FATAL_FAILURE(ExpectEnding(run, 2, "--- Installation aborted. ---"));
    fs::path copy = m.Folder("c/QARV3") / "MAIN.EXE";
    EXPECT_TRUE(!fs::exists(copy) || fs::file_size(copy) < 4000000u);
    EXPECT_FALSE(fs::exists(m.Folder("c/QARV3") / "README"));
  }
}

// A Ctrl-C typed before a box appears is not thrown away with the other
// keys: it ends the installation.
TEST(QarvInstSafety, CtrlCTypedBeforeABoxIsNotThrownAway) {
  Machine m = LittleMemoryMaster("MAIN.EXE\r\n");
  SafeRun run(m);
  run.Press(key::Enter);
  run.Retype("QARV3");
  run.console.Queue(key::Enter);
  run.console.QueueWhen(
      key::CtrlC,
      [](const platform::Machine& machine) {
        return platform::ScreenRows(machine, 20, 1).find("You must specify a drive letter!") !=
               std::string::npos;
      },
      "the box");
  run.console.Run();
  ExpectEnding(run, 2, "--- Installation aborted. ---");
}

// The master drive left empty at the prompt for the next master disk: the
// way back to the start drive must not stop at a "Drive not ready" box.
TEST(QarvInstSafety, CtrlCWithTheMasterDriveEmptyStillEndsWithCodeZero) {
  Machine m = LittleMemoryMaster("MAIN.EXE\r\n@Next \"Utility Disk\" UTILITY.TAG\r\nTOOL.EXE\r\n");
  m.Drive('A', "floppy:{program}|{absent}");
  m.Drive('C', "fixed:{c}");
  m.Folder("c");
  SafeRun run(m);
  run.Press(key::Enter);
  run.Press(key::Enter);
  run.Press(key::ForChar('y'));
  EXPECT_SHOWS(run, "Place Utility Disk in drive A:");
  run.Press(key::F12);  // the drive is empty now
  run.Press(key::CtrlC);
  ASSERT_NO_FATAL_FAILURE(ExpectEnding(run, 2, "--- Installation aborted. ---"));
  EXPECT_FALSE(run.Shows("Drive not ready")) << run.Screen();
}

// One floppy drive for master and copy disks, a file read in parts: where
// the copy disk is wanted again, another master disk (one that even holds a
// file of that name) is refused until the copy disk with QARV1 is back.
TEST(QarvInstSafety, OnlyTheCopyDiskAskedForIsWritten) {
  Machine m = LittleMemoryMaster("@NewDisk @Removable\r\nMAIN.EXE\r\nREADME\r\n");
  m.Drive('A', "floppy,1.44m:{program}|{new1}|{utility}");
  fs::path utility = m.Folder("utility");
  WriteFile(utility / "UTILITY.TAG", "");
  WriteFile(utility / "MAIN.EXE", "the utility disk's own");
  m.Folder("new1");
  SafeRun run(m);
  int disk = 0;
  auto insert = [&](int wanted) {
    for (; disk != wanted; disk = (disk + 1) % 3) run.Press(key::F12);
  };
  auto box = [&run] { return run.Rows(20, 1); };
  run.Press(key::Enter);
  run.Retype("B:");
  run.Press(key::Enter);
  run.Press(key::Enter);  // the disks table
  bool refused = false;
  for (int step = 0; step < 40 && !run.console.Ended(); ++step) {
    if (box().find("Incorrect disk!") != std::string::npos) {
      EXPECT_ROWS(" │  │     The disk wanted is copy disk 1, the one that holds QARV1.        │  │ |\n",
                  run.Rows(17, 1));
      refused = true;
      insert(1);
    } else if (box().find("Put a new, formatted disk") != std::string::npos) {
      insert(1);
    } else if (box().find("Place the") != std::string::npos) {
      insert(0);
    } else if (box().find("Put the previous copy disk") != std::string::npos) {
      insert(refused ? 1 : 2);
    } else if (run.Shows("Place your new Program Disk in drive A:")) {
      insert(1);
    } else if (run.Shows("View Readme")) {
      run.Press(key::Esc);
      break;
    } else {
      ADD_FAILURE() << run.Screen();
      break;
    }
    run.Press(key::Enter);
  }
  EXPECT_TRUE(refused);
  ASSERT_TRUE(run.console.Ended()) << run.Screen();
  EXPECT_EQ(run.console.ExitCode(), 0);
  EXPECT_EQ(ReadFile(m.Folder("new1") / "MAIN.EXE"), ReadFile(m.Folder("program") / "MAIN.EXE"));
}

// One floppy drive: "@Select" right after a flush (here for "@Subdir")
// asks for the master disk again, and the list is built from its drivers.
TEST(QarvInstSafety, ThePrinterListIsReadFromTheMasterDiskAfterAFlush) {
  Machine m = LittleMemoryMaster(
      "@NewDisk @Removable\r\nREADME\r\n@Subdir DOCS\r\n@Select\r\n@CopyQpds\r\n");
  m.Drive('A', "floppy,1.44m:{program}|{new1}");
  WriteFile(m.Folder("program") / "DOT.QPD", Driver({"Dotline 24"}));
  m.Folder("new1");
  SafeRun run(m);
  auto box = [&run] { return run.Rows(20, 1); };
  run.Press(key::Enter);
  run.Retype("A:");
  run.Press(key::Enter);
  run.Press(key::Enter);  // the disks table
  EXPECT_NE(box().find("Put a new, formatted disk in drive A:"), std::string::npos) << box();
  run.Press(key::F12);
  run.Press(key::Enter);
  EXPECT_NE(box().find("Place the Program Disk in drive A:"), std::string::npos) << run.Screen();
  run.Press(key::F12);
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "│ Dotline 24");
  run.Press(key::Enter);
  run.Press(key::ForChar('n'));
  EXPECT_NE(box().find("Put the previous copy disk in drive A:"), std::string::npos) << box();
  run.Press(key::F12);
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "Place your new Program Disk in drive A:");
  run.Press(key::Enter);
  run.Press(key::Esc);
  ASSERT_TRUE(run.console.Ended()) << run.Screen();
  EXPECT_EQ(run.console.ExitCode(), 0);
  EXPECT_TRUE(fs::exists(m.Folder("new1") / "DOCS" / "DOT.QPD"));
}

}  // namespace install_test
