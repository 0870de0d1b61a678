// The copy engine on real folders: buffered copies split over flushes, the
// disk prompts of a shared drive, new destination floppies, density levels
// and the failures that end the installation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "install/abort.h"
#include "install/copy.h"
#include "install/state.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "tests/install/install_fixture.h"
#include "tests/support/screen_expect.h"

namespace install_test {
namespace {

using namespace install;

// Master disk in A:, destination C:\QARV3 on a fixed disk.
Machine HardDiskMachine() {
  Machine m;
  m.Drive('A', "floppy:{master}");
  m.Drive('C', "fixed:{c}");
  m.StartIn("c");
  m.Folder("c/QARV3");
  return m;
}

void HardDiskTarget() {
  std::strcpy(Installer.StartupDir, "C:\\");
  std::strcpy(Installer.SourcePath, "A:\\");
  SetDestination("C:\\QARV3");
  Installer.LevelKnown = 1;
  Installer.TargetLevel = 3;
}

// As the tag interpreter copies one file.
void Copy(const char* path, int level = 0) {
  if (!ReadIntoBuffer(path, level)) {
    do {
      FlushCopyBuffer();
    } while (!ReadIntoBuffer(nullptr, level));
  }
}

std::string ReadingLine() {
  return platform::ScreenRows(platform::pc(), 7, 1, 7, 21);
}

// A master file that has gone when its next part is to be read is a file
// not found, with its name: not "access denied".
TEST(CopyTest, AMasterFileGoneMidCopyIsNotFound) {
  Machine m = HardDiskMachine();
  m.config.environment["QARV_DOS_MEMORY"] = "1";  // a buffer of 1008 bytes
  WriteFile(m.Folder("master") / "BIG.DAT", Pattern(3000));
  int code = RunBody(m, [&] {
    HardDiskTarget();
    ResetCopyBuffer();
    EXPECT_EQ(ReadIntoBuffer("A:\\BIG.DAT", 0), 0);
    FlushCopyBuffer();
    fs::remove(m.Folder("master") / "BIG.DAT");
    ReadIntoBuffer(nullptr, 0);
  });
  EXPECT_EQ(code, 5);
}

// A file larger than the buffer is read and written in parts; one that
// replaces an older installation's is that older file until its last part
// is written, and then the whole new one, with the source's stamp.
TEST(CopyTest, FileLargerThanBufferIsWrittenInPartsWithItsStamp) {
  Machine m = HardDiskMachine();
  m.config.environment["QARV_DOS_MEMORY"] = "1";  // a buffer of 1008 bytes
  std::string big = Pattern(3000);
  WriteFile(m.Folder("master") / "SMALL.TXT", "small file");
  WriteFile(m.Folder("master") / "BIG.DAT", big);
  SetStamp(m.Folder("master") / "BIG.DAT", 1991, 5, 17, 10, 20, 30);
  fs::path dest = m.Folder("c/QARV3") / "BIG.DAT";
  WriteFile(dest, "an older BIG.DAT");

  std::vector<std::string> reading;
  std::vector<std::string> between;
  int code = RunBody(m, [&] {
    HardDiskTarget();
    ResetCopyBuffer();
    EXPECT_EQ(CopyBuffer.capacity, 1008u);
    EXPECT_EQ(CopyBuffer.free, 994u);
    EXPECT_EQ(ReadIntoBuffer("A:\\SMALL.TXT", 0), 1);
    int done = ReadIntoBuffer("A:\\BIG.DAT", 0);
    reading.push_back(ReadingLine());
    while (!done) {
      FlushCopyBuffer();
      between.push_back(ReadFile(dest));
      done = ReadIntoBuffer(nullptr, 0);
      reading.push_back(ReadingLine());
    }
    FlushCopyBuffer();
    EXPECT_EQ(PendingFiles.first, nullptr);
    dos::SearchRecord found;
    ASSERT_EQ(dos::FindFirst("C:\\QARV3\\BIG.DAT", 0, found), dos::Success);
    EXPECT_EQ(found.date, DosDate(1991, 5, 17));
    EXPECT_EQ(found.time, DosTime(10, 20, 30));
  });
  EXPECT_EQ(code, 0);
  // Three parts before the last: 984 bytes beside the small file, then 994
  // at a time.
  EXPECT_EQ(between, std::vector<std::string>(3, "an older BIG.DAT"));
  EXPECT_EQ(ReadFile(dest), big);
  EXPECT_EQ(ReadFile(m.Folder("c/QARV3") / "SMALL.TXT"), "small file");
  ASSERT_EQ(reading.size(), 4u);
  for (const auto& line : reading) EXPECT_EQ(line, "Reading: BIG.DAT     |\n");
}

TEST(CopyTest, LargeFilesCrossSegmentsIntact) {
  Machine m = HardDiskMachine();  // 560K of memory: a 600K file takes two flushes
  std::string huge = Pattern(600000, 7);
  std::string mid = Pattern(140001, 9);
  WriteFile(m.Folder("master") / "MID.DAT", mid);
  WriteFile(m.Folder("master") / "HUGE.DAT", huge);
  EXPECT_EQ(RunBody(m, [] {
              HardDiskTarget();
              ResetCopyBuffer();
              Copy("A:\\MID.DAT");
              Copy("A:\\HUGE.DAT");
              FlushCopyBuffer();
            }),
            0);
  EXPECT_EQ(ReadFile(m.Folder("c/QARV3") / "MID.DAT"), mid);
  EXPECT_EQ(ReadFile(m.Folder("c/QARV3") / "HUGE.DAT"), huge);
}

TEST(CopyTest, ExistingFileIsOverwrittenAndSubdirectoryIsMade) {
  Machine m = HardDiskMachine();
  WriteFile(m.Folder("master") / "F1.TXT", "new");
  WriteFile(m.Folder("master") / "F2.TXT", "font");
  WriteFile(m.Folder("c/QARV3") / "F1.TXT", "an older and longer text");
  EXPECT_EQ(RunBody(m, [] {
              HardDiskTarget();
              ResetCopyBuffer();
              Copy("A:\\F1.TXT");
              FlushCopyBuffer();
              std::strcpy(Installer.DestSubdir, "FONTS");
              Copy("A:\\F2.TXT");
              FlushCopyBuffer();
            }),
            0);
  EXPECT_EQ(ReadFile(m.Folder("c/QARV3") / "F1.TXT"), "new");
  EXPECT_EQ(ReadFile(m.Folder("c/QARV3/FONTS") / "F2.TXT"), "font");
}

// A master disk's name too long for the box gives way; the drive stays.
TEST(CopyTest, ALongDiskNameInTheBoxKeepsTheDrive) {
  Machine m;
  m.Drive('A', "floppy:{master}");
  m.StartIn("master");
  Session s;
  s.Start(m, [] {
    std::strcpy(Installer.SourcePath, "A:\\");
    Installer.SharedDrive = 1;
    Installer.SourceVolume = "UTILITY.TAG";
    Installer.SourcePrompt = "Utility Disk with the import filters and the export drivers";
    AskForSourceDisk();
  });
  ASSERT_FALSE(s.Ended());
  EXPECT_ROWS("│  Place the Utility Disk with the import filters ... in drive A:  │|\n",
              s.Rows(20, 1, 6, 68));
  s.Press(key::CtrlC);
  EXPECT_TRUE(s.Ended());
}

// From A: to B: on a machine with one floppy drive: the master disk and the
// copy disk take turns in A:.
TEST(CopyTest, SharedDrivePromptsUntilTheRightDiskIsIn) {
  Machine m;
  m.Drive('A', "floppy:{master}|{copy}");
  m.Drive('C', "fixed:{c}");
  m.StartIn("c");
  m.Folder("copy");
  WriteFile(m.Folder("master") / "PROGRAM.TAG", "");
  WriteFile(m.Folder("master") / "F1.TXT", "one");
  WriteFile(m.Folder("master") / "F2.TXT", "two");

  Session s;
  s.Start(m, [] {
    std::strcpy(Installer.StartupDir, "C:\\");
    std::strcpy(Installer.SourcePath, "A:\\");
    std::strcpy(Installer.DestPath, "B:\\");
    Installer.DestLetter = 'A';
    Installer.DestDrive = 2;
    Installer.FloppyTarget = Installer.SharedDrive = 1;
    Installer.LevelKnown = 1;
    Installer.TargetLevel = 3;
    ResetCopyBuffer();
    Copy("A:\\F1.TXT");
    FlushCopyBuffer();
    Copy("A:\\F2.TXT");
    FlushCopyBuffer();
  });
  auto box = [&s] { return s.Rows(20, 1); };
  auto shows = [&box](const char* text) { return box().find(text) != std::string::npos; };
  const char* putCopy = "Put the previous copy disk in drive A:";
  const char* placeMaster = "Place the Program Disk in drive A:";
  ASSERT_FALSE(s.Ended());
  EXPECT_TRUE(shows(putCopy)) << box();
  s.Press(key::Enter);  // the master disk is still in the drive
  EXPECT_TRUE(shows(putCopy)) << box();
  s.Press(key::F12);
  s.Press(key::Enter);
  // F1 is on the copy disk now; F2 must be read from the master.
  EXPECT_TRUE(shows(placeMaster)) << box();
  EXPECT_EQ(ReadFile(m.Folder("copy") / "F1.TXT"), "one");
  s.Press(key::Enter);
  EXPECT_TRUE(shows(placeMaster)) << box();
  s.Press(key::F12);
  s.Press(key::Enter);
  EXPECT_TRUE(shows(putCopy)) << box();
  s.Press(key::F12);
  s.Press(key::Enter);
  ASSERT_TRUE(s.Ended()) << s.Rows(0, 25);
  EXPECT_EQ(s.ExitCode(), 0);
  EXPECT_EQ(ReadFile(m.Folder("copy") / "F2.TXT"), "two");
}

TEST(CopyTest, NewDisksMustBeEmptyAndAreMarkedInTurn) {
  Machine m;
  m.Drive('A', "floppy:{master}");
  m.Drive('B', "floppy,360k:{used}|{withdir}|{first}|{second}");
  m.Drive('C', "fixed:{c}");
  m.StartIn("c");
  WriteFile(m.Folder("used") / "OLD.TXT", "old");
  m.Folder("withdir/SUB");
  m.Folder("first");
  m.Folder("second");
  WriteFile(m.Folder("master") / "F1.TXT", "one");
  WriteFile(m.Folder("master") / "HIGH.TXT", "high density only");
  WriteFile(m.Folder("master") / "F3.TXT", "three");

  Session s;
  s.Start(m, [] {
    std::strcpy(Installer.StartupDir, "C:\\");
    std::strcpy(Installer.SourcePath, "A:\\");
    SetDestination("B:\\");
    Installer.FloppyTarget = 1;
    Installer.NewDiskPending = 1;
    ResetCopyBuffer();
    Copy("A:\\F1.TXT");
    FlushCopyBuffer();
    EXPECT_EQ(Installer.LevelKnown, 1);
    EXPECT_EQ(Installer.TargetLevel, 1);
    Installer.NewDiskPending = 1;
    Copy("A:\\HIGH.TXT", 2);
    Copy("A:\\F3.TXT");
    FlushCopyBuffer();
    EXPECT_EQ(PendingFiles.first, nullptr);
  });
  const std::string putNew = "Put a new, formatted disk in drive B:";
  ASSERT_FALSE(s.Ended());
  EXPECT_NE(s.Rows(20, 1).find(putNew), std::string::npos) << s.Rows(19, 4);
  s.Press(key::ShiftF12);  // a subdirectory in its root
  s.Press(key::Enter);
  EXPECT_NE(s.Rows(20, 1).find(putNew), std::string::npos) << s.Rows(19, 4);
  s.Press(key::ShiftF12);
  s.Press(key::Enter);
  // The first new disk is full of F1 now; the second flush wants another.
  EXPECT_NE(s.Rows(20, 1).find(putNew), std::string::npos) << s.Rows(19, 4);
  s.Press(key::ShiftF12);
  s.Press(key::Enter);
  ASSERT_TRUE(s.Ended()) << s.Rows(0, 25);

  EXPECT_TRUE(fs::exists(m.Folder("first") / "QARV1"));
  EXPECT_EQ(fs::file_size(m.Folder("first") / "QARV1"), 0u);
  EXPECT_EQ(ReadFile(m.Folder("first") / "F1.TXT"), "one");
  EXPECT_TRUE(fs::exists(m.Folder("second") / "QARV2"));
  EXPECT_EQ(ReadFile(m.Folder("second") / "F3.TXT"), "three");
  EXPECT_FALSE(fs::exists(m.Folder("second") / "HIGH.TXT"));
  EXPECT_FALSE(fs::exists(m.Folder("used") / "QARV1"));
  EXPECT_FALSE(fs::exists(m.Folder("withdir") / "QARV1"));
}

TEST(CopyTest, DensityLevelFollowsTheMedia) {
  struct Case {
    const char* media;
    uint8_t mediaByte;
    uint16_t level;
  };
  const Case cases[] = {
      {"360k", 0xFD, 1}, {"720k", 0x35, 2}, {"1.2m", 0xF9, 2}, {"1.44m", 0xF0, 3}, {"fixed", 0xF8, 3},
  };
  for (const Case& c : cases) {
    Machine m;
    m.Folder("b");
    m.Drive('B', std::string(c.media) + ":{b}");
    RunBody(m, [&] {
      EXPECT_EQ(MediaByte('B'), c.mediaByte) << c.media;
      DetectLevel('B');
      EXPECT_EQ(Installer.TargetLevel, c.level) << c.media;
      EXPECT_EQ(Installer.LevelKnown, 1);
    });
  }
}

TEST(CopyTest, FloppyDrivesAreKnownByVersion) {
  struct Case {
    const char* version;
    char letter;
    int floppy;
  };
  // A: and D: floppies, C: fixed, no B: configured; DOS 2 counts floppies
  // by the equipment word (LastFloppy stays 'A' here).
  const Case cases[] = {
      {"5.0", 'A', 1}, {"5.0", 'B', 1}, {"5.0", 'C', 0}, {"5.0", 'D', 1},
      {"2.1", 'A', 1}, {"2.1", 'B', 1}, {"2.1", 'C', 0}, {"2.1", 'D', 0},
  };
  Machine m;
  m.Drive('A', "floppy:{a}");
  m.Drive('D', "floppy:{d}");
  m.Drive('C', "fixed:{c}");
  m.Folder("a");
  m.Folder("c");
  m.Folder("d");
  for (const Case& c : cases) {
    Machine v = m;
    v.config.environment["QARV_DOS_VERSION"] = c.version;
    RunBody(v, [&] { EXPECT_EQ(IsFloppy(c.letter), c.floppy) << c.version << " " << c.letter; });
  }
  Machine none;
  none.Folder("c");
  none.Drive('C', "fixed:{c}");
  RunBody(none, [] { EXPECT_EQ(IsFloppy('B'), 1); });
}

TEST(CopyTest, FailuresEndTheInstallationWithTheirCodes) {
  struct Case {
    const char* what;
    std::function<void()> body;
    int code;
    std::string row0;
    std::string row1;
  };
  const size_t entryAndName = PoolCost(sizeof(CopyEntry)) + PoolCost(std::strlen("A:\\F1.TXT") + 1);
  const Case cases[] = {
      {"missing source", [] { Copy("A:\\NONE.TXT"); }, 5, "Cannot find file (A:\\NONE.TXT).", ""},
      {"write-protected destination",
       [] {
         SetDestination("D:\\");
         Copy("A:\\F1.TXT");
         FlushCopyBuffer();
       },
       3, "Cannot copy file (F1.TXT) -- access denied.", ""},
      {"full floppy",
       [] {
         SetDestination("B:\\");
         Copy("A:\\BIG.DAT");
         FlushCopyBuffer();
       },
       4, "Cannot copy file (BIG.DAT) -- out of disk space.", ""},
      {"no memory for the entry",
       [] {
         SetPoolSize(40);
         Copy("A:\\F1.TXT");
       },
       2, "Not enough memory to complete installation! ", "(40 free) (InitCopy)"},
      {"no memory for the names",
       [entryAndName] {
         SetPoolSize(entryAndName + 40);
         Copy("A:\\F1.TXT");
       },
       2, "Not enough memory to complete installation! ", "(40 free) (InitCopy.fnames)"},
  };
  for (const Case& c : cases) {
    Machine m = HardDiskMachine();
    m.Drive('B', "floppy,360k:{small}");
    m.Drive('D', "fixed,ro:{ro}");
    m.Folder("small");
    m.Folder("ro");
    WriteFile(m.Folder("master") / "F1.TXT", "one");
    WriteFile(m.Folder("master") / "BIG.DAT", Pattern(400000));
    Session s;
    s.Start(m, [&] {
      HardDiskTarget();
      ResetCopyBuffer();
      c.body();
      ADD_FAILURE() << c.what << ": the installation went on";
    });
    ASSERT_TRUE(s.Ended()) << c.what << "\n" << s.Rows(0, 25);
    EXPECT_EQ(s.ExitCode(), c.code) << c.what;
    auto pad = [](std::string text) { return text + std::string(80 - text.size(), ' ') + "|\n"; };
    EXPECT_ROWS(pad(c.row0) + pad(c.row1), s.Rows(0, 2)) << c.what;
    EXPECT_ROWS(pad("--- Installation aborted. ---"), s.Rows(c.row1.empty() ? 2 : 3, 1)) << c.what;
  }
}

}  // namespace
}  // namespace install_test
