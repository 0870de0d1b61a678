// Drives: their settings, the start directory, media and removable answers,
// the BIOS's equipment word, missing floppies and disk sets.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/disks/host_files.h"
#include "platform/dos/dos.h"
#include "tests/platform/dos_fixture.h"

namespace {

using dos_test::TempDir;
using testing_support::RunOnMachine;

// A bad setting has to end the start before the program's body runs, with exit code 1 and a
// message that names the variable. Each case adds one setting, and uses an existing folder
// wherever the folder is not the point, so that a single rule is broken.
TEST(DosDrives, MalformedSettingsStopTheStart) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string value;
    // Compared whole with the start error, so a change to the parser's wording has to be made here
    // as well.
    std::string message;
  };
  const Case cases[] = {
      {"QARV_DRIVE_1", dir.path(), "QARV_DRIVE_1: the drive letter must be one of A to Z"},
      {"QARV_DRIVE_a", dir.path(), "QARV_DRIVE_a: the drive letter must be one of A to Z"},
      {"QARV_DRIVE_AB", dir.path(), "QARV_DRIVE_AB: the drive letter must be one of A to Z"},
      {"QARV_DRIVE_A", "flopy:" + dir.path(),
       "QARV_DRIVE_A: unknown option 'flopy' (floppy, fixed, 360k, 720k, 1.2m, 1.44m, ro)"},
      {"QARV_DRIVE_A", "floppy,fixed:" + dir.path(), "QARV_DRIVE_A: both floppy and fixed"},
      {"QARV_DRIVE_A", "360k,720k:" + dir.path(), "QARV_DRIVE_A: more than one media type"},
      {"QARV_DRIVE_D", "1.44m:" + dir.path(), "QARV_DRIVE_D: a media type needs a floppy drive"},
      {"QARV_DRIVE_D", "", "QARV_DRIVE_D: no directory given"},
      {"QARV_DRIVE_A", dir.path() + "|", "QARV_DRIVE_A: no directory given"},
      {"QARV_DRIVE_A", "|" + dir.path(), "QARV_DRIVE_A: no directory given"},
      {"QARV_DRIVE_D", dir.path() + "|" + dir.path(),
       "QARV_DRIVE_D: a set of disks (folders separated by |) needs a floppy drive; a folder "
       "whose name holds | is written with ||"},
      {"QARV_DRIVE_D", dir / "missing", "QARV_DRIVE_D: '" + (dir / "missing") + "' is not a directory"},
      {"QARV_DRIVE_A", "ro:" + dir.path() + "|ro:" + dir.path(),
       "QARV_DRIVE_A: ro both for the whole drive and for a disk (a disk's own ro: follows the "
       "drive's options, as in floppy:ro:PATH|PATH)"},
      {"QARV_DRIVE_A", "floppy:" + dir.path() + "|ro:", "QARV_DRIVE_A: no directory given"},
      {"QARV_DOS_MEMORY", "0", "QARV_DOS_MEMORY: '0' is not a size in KiB from 1 to 640"},
      {"QARV_DOS_MEMORY", "641", "QARV_DOS_MEMORY: '641' is not a size in KiB from 1 to 640"},
      {"QARV_DOS_MEMORY", "64k", "QARV_DOS_MEMORY: '64k' is not a size in KiB from 1 to 640"},
      {"QARV_DOS_VERSION", "1.0",
       "QARV_DOS_VERSION: '1.0' is not a DOS version from 2.0 to 9.99, such as 3.30 or 5.0"},
      {"QARV_DOS_VERSION", "5.x",
       "QARV_DOS_VERSION: '5.x' is not a DOS version from 2.0 to 9.99, such as 3.30 or 5.0"},
      {"QARV_DOS_VERSION", "3.300",
       "QARV_DOS_VERSION: '3.300' is not a DOS version from 2.0 to 9.99, such as 3.30 or 5.0"},
  };
  for (const auto& c : cases) {
    // A console for each case: the exit code and error read below cannot be left over from the
    // case before.
    platform::ScriptedConsole console;
    bool started = false;
    console.Start(dos_test::Config(dir.path(), {{c.name, c.value}}), [&] {
      started = true;
      return 0;
    });
    EXPECT_FALSE(started) << c.name << "=" << c.value;
    EXPECT_EQ(console.ExitCode(), 1);
    EXPECT_EQ(console.StartError(), c.message);
  }
}

// A bar in a folder's name is written doubled; a single one separates disks.
TEST(DosDrives, FolderNamesHoldingABar) {
  TempDir dir;
  dir.MakeDir("a|b/IN");
  // The host folder is really named c||d, so the setting writes four bars for it and then a single
  // one before the second disk, e. The search sees TWO because the first disk of a set is in the
  // drive at the start. D: is a fixed drive and takes no set, so reading the doubled bar of a||b
  // as a separator would stop the start.
  dir.MakeDir("c||d/TWO");
  dir.MakeDir("e");
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrDirectory), "IN");
    EXPECT_EQ(dos_test::FindAll("A:\\*.*", dos::AttrDirectory), "TWO");
  }, dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir / "a||b"},
                                   {"QARV_DRIVE_A", dir / "c||||d" + "|" + dir / "e"}}));
}

TEST(DosDrives, StartDirectoryAndProgramPath) {
  TempDir dir;
  dir.MakeDir("d/Charts Old/x");
  dir.MakeDir("d/e");
  struct Case {
    std::map<std::string, std::string> environment;
    std::string start;
    // Counted from 0 = A, as GetDrive reports it, so 3 is D:. GetCurrentDir and the other services
    // that take a drive count from 1 = A and use 0 for the current drive.
    uint8_t drive;
    // Without drive letter or leading backslash, so the root is the empty string.
    const char* currentDir;
    // DOS hands a program its own path from version 3 on, hence the empty string in the case that
    // sets version 2.11.
    const char* programPath;
  };
  // The start folder is turned into a DOS path below the drive that holds it: d/Charts Old/x
  // becomes CHARTS~1\X, the long name by its alias and the short one in capitals. In the last case
  // the start folder is the parent of C:'s folder and so lies on no drive; the program then starts
  // in C:'s root.
  const Case cases[] = {
      {{{"QARV_DRIVE_D", dir / "d"}}, dir / "d", 3, "", "D:\\TEST.EXE"},
      {{{"QARV_DRIVE_D", dir / "d"}}, dir / "d/Charts Old/x", 3, "CHARTS~1\\X",
       "D:\\CHARTS~1\\X\\TEST.EXE"},
      // The drive whose folder is the longest prefix.
      {{{"QARV_DRIVE_D", dir / "d"}, {"QARV_DRIVE_E", dir / "d/e"}}, dir / "d/e", 4, "", "E:\\TEST.EXE"},
      {{{"QARV_DRIVE_D", dir / "d"}, {"QARV_DOS_VERSION", "2.11"}}, dir / "d", 3, "", ""},
      {{{"QARV_DRIVE_C", dir / "d/e"}}, dir / "d", 2, "", "C:\\TEST.EXE"},
  };
  for (const auto& c : cases) {
    RunOnMachine([&] {
      EXPECT_EQ(dos::GetDrive(), c.drive) << c.start;
      char current[dos::CurrentDirSize];
      ASSERT_EQ(dos::GetCurrentDir(0, current), dos::Success);
      EXPECT_STREQ(current, c.currentDir) << c.start;
      EXPECT_STREQ(dos::ProgramPath(), c.programPath) << c.start;
    }, dos_test::Config(c.start, c.environment));
  }
  // Without drive settings C: is the host's whole file system.
  RunOnMachine([&] {
    EXPECT_EQ(dos::GetDrive(), 2);
    // Asks for one name instead of listing the root, whose content differs from host to host. The
    // host needs a /tmp folder for this to hold.
    EXPECT_EQ(dos_test::FindAll("C:\\TMP", dos::AttrDirectory), "TMP");
    uint16_t handle;
    // This machine has no setting for D:, so the path fails on its drive letter before any folder
    // is looked for.
    ASSERT_EQ(dos::Create("D:\\CHARTS~1\\NEW.TXT", 0, handle), dos::InvalidDrive);
    // No leading backslash: the alias is looked up from the start directory, dir/d. The create
    // that follows is relative to the folder entered here, and the check on the host afterwards
    // shows that the file landed in Charts Old/x.
    ASSERT_EQ(dos::ChangeDir("CHARTS~1"), dos::Success);
    ASSERT_EQ(dos::Create("X\\NEW.TXT", 0, handle), dos::Success);
    dos::Close(handle);
  }, dos_test::Config(dir / "d"));
  EXPECT_TRUE(std::filesystem::exists(dir / "d/Charts Old/x/NEW.TXT"));
}

// DOS keeps a current directory of up to 127 characters: a start directory
// whose DOS path is longer is refused, not replaced by one higher up.
TEST(DosDrives, AStartDirectoryTooLongForDosIsRefused) {
  TempDir dir;
  std::string deep;
  for (int i = 0; i < 14; ++i) deep += "ABCDEFGH/";  // 14 x 9 - 1 = 125 characters
  // The loop leaves a trailing slash, so deep has 126 characters: with A the path is 127 long, the
  // most that is allowed, and with AB it is 128. Names of eight capitals need no alias, so the DOS
  // path is as long as the host path below D:'s folder.
  dir.MakeDir(deep + "A");
  dir.MakeDir(deep + "AB");
  RunOnMachine([&] {
    char current[dos::CurrentDirSize];
    ASSERT_EQ(dos::GetCurrentDir(0, current), dos::Success);
    // Exactly at the limit, so the buffer has to hold 128 bytes with the closing zero.
    EXPECT_EQ(std::strlen(current), 127u);
  }, dos_test::Config(dir / (deep + "A"), {{"QARV_DRIVE_D", dir.path()}}));

  platform::ScriptedConsole console;
  bool started = false;
  console.Start(dos_test::Config(dir / (deep + "AB"), {{"QARV_DRIVE_D", dir.path()}}), [&] {
    started = true;
    return 0;
  });
  EXPECT_FALSE(started);
  EXPECT_EQ(console.ExitCode(), 1);
  EXPECT_EQ(console.StartError(), "start directory '" + (dir / (deep + "AB")) +
                                      "': its path on D: is longer than the 127 characters DOS "
                                      "keeps");
}

TEST(DosDrives, MediaAndRemovable) {
  TempDir dir;
  struct Case {
    std::string setting;  // of QARV_DRIVE_A, or of D: when it starts with "D="
    uint8_t drive;        // 1 = A
    uint8_t media;
    uint8_t sectorsPerCluster;
    // 0 where the count depends on the host's disk; the test then leaves it unchecked.
    uint16_t totalClusters;
    // The answer as DOS gives it: 0 for a removable disk, 1 for a fixed one.
    uint16_t removable;
  };
  // The clusters cover the data area alone, so they come to less than the nominal size: for 360k,
  // 354 clusters of 2 sectors of 512 bytes are 354 KiB. The media byte does not settle the type by
  // itself, as 720k and 1.2m share 0xF9 and differ in sectors per cluster. A plain path for A:
  // gives a 1.44m floppy.
  const Case cases[] = {
      {"360k:" + dir.path(), 1, 0xFD, 2, 354, 0},
      {"720k:" + dir.path(), 1, 0xF9, 2, 713, 0},
      {"1.2m:" + dir.path(), 1, 0xF9, 1, 2371, 0},
      {"1.44m:" + dir.path(), 1, 0xF0, 1, 2847, 0},
      {dir.path(), 1, 0xF0, 1, 2847, 0},
      {"720k:" + dir.path(), 2, 0xF9, 2, 713, 0},  // B: is A: on a one-floppy machine
      {"D=floppy,720k:" + dir.path(), 4, 0xF9, 2, 713, 0},
      {"D=" + dir.path(), 4, 0xF8, 64, 0, 1},
      {"fixed:" + dir.path(), 1, 0xF8, 64, 0, 1},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    // A prefix test: rfind from position 0 can match at the very start and nowhere else. The two
    // characters of the mark are cut off before the rest becomes D:'s setting.
    if (c.setting.rfind("D=", 0) == 0) {
      env["QARV_DRIVE_D"] = c.setting.substr(2);
    } else {
      env["QARV_DRIVE_A"] = c.setting;
    }
    RunOnMachine([&] {
      dos::AllocationInfo info{};
      ASSERT_EQ(dos::GetAllocationInfo(c.drive, info), dos::Success) << c.setting;
      EXPECT_EQ(info.mediaByte, c.media) << c.setting;
      EXPECT_EQ(info.sectorsPerCluster, c.sectorsPerCluster) << c.setting;
      EXPECT_EQ(info.bytesPerSector, 512);
      if (c.totalClusters) {
        EXPECT_EQ(info.totalClusters, c.totalClusters) << c.setting;
      }
      dos::DiskFree free{};
      ASSERT_EQ(dos::GetDiskFree(c.drive, free), dos::Success);
      EXPECT_LE(free.freeClusters, free.totalClusters);
      EXPECT_EQ(free.sectorsPerCluster, c.sectorsPerCluster);
      // 9 is neither of the two answers, so a call that reports success without filling it in is
      // caught.
      uint16_t answer = 9;
      ASSERT_EQ(dos::IsRemovable(c.drive, answer), dos::Success);
      EXPECT_EQ(answer, c.removable) << c.setting;
    }, dos_test::Config(dir.path(), env));
  }
  RunOnMachine([] {
    dos::AllocationInfo info;
    uint16_t answer;
    EXPECT_EQ(dos::GetAllocationInfo(1, info), dos::InvalidDrive);
    // Drive 26 is Z:, which has no folder here. Drive 1 above fails in the same way, since this
    // machine has no floppy drive.
    EXPECT_EQ(dos::IsRemovable(26, answer), dos::InvalidDrive);
    // A fixed disk's counts stay within DOS's 16 bits: under 2 GB.
    dos::DiskFree free;
    ASSERT_EQ(dos::GetDiskFree(3, free), dos::Success);
    // 65524 clusters of 64 sectors of 512 bytes are 2,147,090,432 bytes, just under 2 GB
    // (2,147,483,648). A larger host disk has to be reported as no more than this.
    EXPECT_LE(free.totalClusters, 65524);
    EXPECT_EQ(free.sectorsPerCluster, 64);
  });
}

TEST(DosDrives, EquipmentWordAndFixedDisk) {
  TempDir dir;
  struct Case {
    std::map<std::string, std::string> environment;
    uint8_t startMode;
    // The BIOS's bit layout: bit 0 says there is a floppy drive, bits 4 and 5 give the starting
    // video mode (0x20 for 80-column colour, 0x30 for monochrome), and bits 6 and 7 hold the
    // number of floppy drives less one. Two floppies in mode 7 give 0x01 + 0x30 + 0x40 = 0x71. A
    // C: set up as a floppy counts too, hence 0x61.
    uint16_t equipment;
    bool fixedDisk;
    // A count of letters, not an index. It is 5 unless a later letter is in use: G:, the seventh,
    // makes it 7.
    uint8_t lastDrive;  // what SetDrive reports
  };
  const Case cases[] = {
      {{}, 3, 0x0020, true, 5},
      {{{"QARV_DRIVE_A", dir.path()}}, 3, 0x0021, true, 5},
      {{{"QARV_DRIVE_A", dir.path()}, {"QARV_DRIVE_B", dir.path()}}, 7, 0x0071, true, 5},
      {{{"QARV_DRIVE_A", dir.path()}, {"QARV_DRIVE_C", "floppy:" + dir.path()}}, 3, 0x0061, false, 5},
      {{{"QARV_DRIVE_G", dir.path()}}, 3, 0x0020, true, 7},
  };
  for (const auto& c : cases) {
    auto config = dos_test::Config(dir.path(), c.environment);
    config.startMode = c.startMode;
    RunOnMachine([&] {
      EXPECT_EQ(bios::Equipment(), c.equipment);
      uint8_t count = 0;
      // The BIOS numbers fixed disks from 0x80. The count is looked at only where the call
      // succeeds, and the second disk, 0x81, is expected to fail in every case.
      EXPECT_EQ(bios::GetDriveParameters(0x80, count), c.fixedDisk);
      if (c.fixedDisk) {
        EXPECT_EQ(count, 1);
      }
      EXPECT_FALSE(bios::GetDriveParameters(0x81, count));
      uint8_t drive = dos::GetDrive();
      // 25 is Z: counted from 0 = A. The call still reports the number of drives, which is how DOS
      // programs ask for it.
      EXPECT_EQ(dos::SetDrive(25), c.lastDrive);
      EXPECT_EQ(dos::GetDrive(), drive) << "an invalid drive leaves the current one";
    }, config);
  }
}

// The critical-error handler of the missing-floppy tests: it puts the disk
// in (makes the folder) and answers Retry, or answers Abort.
std::string diskToInsert;
// The handler is a plain function that can capture nothing, so it and the tests meet in these
// globals. They outlive a test: the count has to be set to 0 before each part that checks it.
int criticalCalls = 0;
uint8_t lastDrive = 0xFF, lastCode = 0xFF;

// The folder has to exist before the answer 1 (Retry) is given, as the repeated call would
// otherwise meet the same empty drive. The drive is counted from 0 = A.
uint8_t InsertDiskAndRetry(uint8_t, uint8_t drive, uint8_t code) {
  ++criticalCalls;
  lastDrive = drive;
  lastCode = code;
  std::filesystem::create_directories(diskToInsert);
  return 1;
}

// Answers 2 (Abort), which ends the program inside the service that failed.
uint8_t AbortAlways(uint8_t, uint8_t, uint8_t) {
  ++criticalCalls;
  return 2;
}

TEST(DosDrives, FloppyWithoutDiskIsNotReady) {
  TempDir dir;
  // The folder is not there, and the machine starts all the same: for a floppy this is a drive
  // without a disk, while a fixed drive's folder has to exist at the start.
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_A", dir / "disk"}});
  RunOnMachine([&] {
    uint16_t handle;
    dos::SearchRecord record;
    dos::DiskFree free;
    // Before a handler is installed the services fail.
    EXPECT_EQ(dos::Open("A:\\PROGRAM.TAG", dos::OpenRead, handle), dos::NotReady);
    EXPECT_EQ(dos::FindFirst("A:\\*.*", 0, record), dos::NotReady);
    EXPECT_EQ(dos::GetDiskFree(1, free), dos::NotReady);
    EXPECT_EQ(dos::ChangeDir("B:\\"), dos::NotReady);
    uint16_t answer = 9;
    EXPECT_EQ(dos::IsRemovable(1, answer), dos::Success) << "asks the drive, not the disk";
    EXPECT_EQ(answer, 0);

    criticalCalls = 0;
    diskToInsert = dir / "disk";
    dos::SetCriticalErrorHandler(InsertDiskAndRetry);
    // The first try finds no disk, the handler makes the folder, and the second try searches an
    // empty disk: NoMoreFiles instead of NotReady. One handler call is enough. It is told drive 1,
    // the letter B: that was asked for, though the disk is in A:.
    EXPECT_EQ(dos::FindFirst("B:\\*.*", 0, record), dos::NoMoreFiles);
    EXPECT_EQ(criticalCalls, 1);
    EXPECT_EQ(lastDrive, 1);
    EXPECT_EQ(lastCode, dos::CriticalNotReady);
  }, config);

  // The retry above made the folder. Left in place it would be a disk in the drive, and the Abort
  // handler would not be called.
  std::filesystem::remove_all(dir / "disk");
  criticalCalls = 0;
  bool returned = false;
  int code = dos_test::RunForExitCode([&] {
    dos::SetCriticalErrorHandler(AbortAlways);
    uint16_t handle;
    dos::Open("A:\\PROGRAM.TAG", dos::OpenRead, handle);
    // Reached only if Open comes back, which it must not do after Abort.
    returned = true;
  }, config);
  EXPECT_EQ(criticalCalls, 1);
  EXPECT_FALSE(returned);
  EXPECT_EQ(code, dos::AbortExitCode);
}

TEST(DosDrives, F12InsertsTheNextDiskOfASet) {
  TempDir dir;
  dir.Write("program/PROGRAM.TAG");
  dir.Write("program/files/tagfile.tag");
  dir.Write("utility/UTILITY.TAG");
  // Three places, the middle one a folder that does not exist. It still counts as a place, so two
  // turns lead from the program disk to the utility disk.
  std::string set = "floppy,720k:" + (dir / "program") + "|" + (dir / "missing") + "|" +
                    (dir / "utility");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_A", set}});
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("A:\\*.TAG", 0), "PROGRAM.TAG");
    ASSERT_EQ(dos::ChangeDir("A:\\FILES"), dos::Success);
    platform::pc().TypeKey(0x8600);  // F12
    dos::SearchRecord record;
    // With no handler installed the error comes straight back. Asking through B: shows that both
    // letters see the one drive.
    EXPECT_EQ(dos::FindFirst("B:\\*.TAG", 0, record), dos::NotReady) << "an empty place in the set";
    platform::pc().TypeKey(0x8600);
    // There is no backslash after B:, so this searches the drive's current directory. That was
    // FILES, which the utility disk does not have; finding UTILITY.TAG means the change of disk
    // went back to the root.
    EXPECT_EQ(dos_test::FindAll("B:*.TAG", 0), "UTILITY.TAG");
    char current[dos::CurrentDirSize];
    ASSERT_EQ(dos::GetCurrentDir(1, current), dos::Success);
    EXPECT_STREQ(current, "") << "a new disk starts at its root";
    // The third turn goes past the last disk and comes round to the first.
    platform::pc().TypeKey(0x8800);  // Shift-F12: B: is A:, the same set turns
    EXPECT_EQ(dos_test::FindAll("A:\\*.TAG", 0), "PROGRAM.TAG");
    EXPECT_TRUE(platform::pc().keyboard.buffer.empty()) << "the program never sees F12";
  }, config);
}

// Two paths name one file exactly when their true names are equal: B: of a
// single floppy drive is A:, and a drive inside another's folder names its
// files through the drive that holds them most closely.
TEST(DosDrives, TrueNameGivesOneNameForEachPlace) {
  TempDir dir;
  dir.Write("a/SUB/FILE.TXT");
  dir.Write("a/Long Name.txt");
  dir.MakeDir("c");
  // D: holds the whole temporary folder and so the folders of A: and C: as well, which gives their
  // files two paths each. The program starts in C:'s folder, the base for the relative name below.
  auto config = dos_test::Config(dir / "c", {{"QARV_DRIVE_A", dir / "a"},
                                             {"QARV_DRIVE_C", "fixed:" + dir / "c"},
                                             {"QARV_DRIVE_D", "fixed:" + dir.path()}});
  RunOnMachine([&] {
    // The last part of a path need not exist: NEW.DAT gets a name although there is no such file.
    // The folders before it must, as the NOWHERE check below shows. A folder that is itself a
    // drive's root becomes that root, D:\A to A:\.
    const char* const cases[][2] = {
        {"A:\\SUB\\FILE.TXT", "A:\\SUB\\FILE.TXT"},
        {"a:\\sub\\.\\file.txt", "A:\\SUB\\FILE.TXT"},
        {"B:\\SUB\\FILE.TXT", "A:\\SUB\\FILE.TXT"},
        {"D:\\A\\SUB\\NEW.DAT", "A:\\SUB\\NEW.DAT"},
        {"D:\\A\\LONGNA~1.TXT", "A:\\LONGNA~1.TXT"},
        {"D:\\A", "A:\\"},
        {"D:\\", "D:\\"},
        {"NEW.DAT", "C:\\NEW.DAT"},
        {"D:\\C\\X", "C:\\X"},
    };
    for (const auto& [path, expected] : cases) {
      char name[dos::CurrentDirSize] = "";
      EXPECT_EQ(dos::TrueName(path, name), dos::Success) << path;
      EXPECT_STREQ(name, expected) << path;
    }
    char name[dos::CurrentDirSize];
    EXPECT_EQ(dos::TrueName("A:\\NOWHERE\\X", name), dos::PathNotFound);
    // '@' is the character just before 'A', the nearest one that is no drive letter.
    EXPECT_EQ(dos::TrueName("@:\\X", name), dos::InvalidDrive);
  }, config);
}

// A drive's root may become any folder between two services, the place
// asked about included, and is looked at again; but a drive after the one
// that holds the place could not hold it more closely even then where the
// place lies right in that drive's root, and is not looked at.
TEST(DosDrives, TrueNameLooksAtEveryRootThatCouldHoldThePlaceMoreClosely) {
  // Stands in for the host's files and notes which drive roots are looked at, passing each call
  // on. It installs itself when made and puts the former object back when it goes, so it has to
  // live inside the machine's run.
  struct RootStats : platform::PosixFiles {
    RootStats() : previous(platform::SetHostFiles(this)) {}
    ~RootStats() override { platform::SetHostFiles(previous); }
    int Stat(const std::string& root, const std::string& path, struct stat& info) override {
      // A drive's root is looked at with the path equal to the root; looks at files below it are
      // not noted.
      if (path == root) stated.push_back(root);
      return PosixFiles::Stat(root, path, info);
    }
    bool Stated(const std::string& root) const {
      return std::find(stated.begin(), stated.end(), root) != stated.end();
    }
    platform::HostFiles* previous;
    std::vector<std::string> stated;
  };
  TempDir dir;
  dir.Write("d/TOP.TXT");
  dir.Write("d/SUB/FILE.TXT");
  dir.MakeDir("e");
  dir.MakeDir("f");
  // Taken while E:'s folder is a plain folder, since later it would resolve to the link's target.
  // The setting and the notes then use the same text, which Stated compares character by
  // character.
  const std::string e = std::filesystem::canonical(dir / "e");
  auto config = dos_test::Config(dir / "d", {{"QARV_DRIVE_D", "fixed:" + dir / "d"},
                                             {"QARV_DRIVE_E", "fixed:" + e},
                                             {"QARV_DRIVE_F", "fixed:" + dir / "d"}});
  RunOnMachine([&] {
    char name[dos::CurrentDirSize] = "";
    RootStats host;
    // TOP.TXT lies right in D:'s root. A later drive could at best have the same root, and of
    // equal roots the first letter wins, so E: has no chance.
    ASSERT_EQ(dos::TrueName("D:\\TOP.TXT", name), dos::Success);
    EXPECT_STREQ(name, "D:\\TOP.TXT");
    EXPECT_FALSE(host.Stated(e)) << "E: cannot hold a place of D:'s root more closely";
    ASSERT_EQ(dos::TrueName("F:\\TOP.TXT", name), dos::Success);
    EXPECT_STREQ(name, "D:\\TOP.TXT") << "of roots alike, the first letter";
    // One folder down it is different: a drive whose root is SUB would hold the file more closely
    // than D:, whatever its letter.
    ASSERT_EQ(dos::TrueName("D:\\SUB\\FILE.TXT", name), dos::Success);
    EXPECT_STREQ(name, "D:\\SUB\\FILE.TXT");
    EXPECT_TRUE(host.Stated(e));
    // E:'s folder becomes a link to D:'s SUB, and then to D:'s own folder.
    std::filesystem::remove(e);
    // The link changes while the machine runs and the settings stay as they were. A root
    // remembered from the earlier calls would still give D:\SUB\FILE.TXT; now E:'s root is SUB
    // itself, and the file lies right in it.
    std::filesystem::create_directory_symlink(dir / "d/SUB", e);
    ASSERT_EQ(dos::TrueName("D:\\SUB\\FILE.TXT", name), dos::Success);
    EXPECT_STREQ(name, "E:\\FILE.TXT");
    // Removes the link and leaves the folder it points to.
    std::filesystem::remove(e);
    // Now D:, E: and F: share one folder, so paths through E: and F: both come back under D:, the
    // first letter.
    std::filesystem::create_directory_symlink(dir / "d", e);
    ASSERT_EQ(dos::TrueName("E:\\SUB\\FILE.TXT", name), dos::Success);
    EXPECT_STREQ(name, "D:\\SUB\\FILE.TXT");
    ASSERT_EQ(dos::TrueName("F:\\TOP.TXT", name), dos::Success);
    EXPECT_STREQ(name, "D:\\TOP.TXT");
  }, config);
}

// A current directory whose every folder is its own DOS name has those
// names whether it is still there or not: it is told with no look at the
// host. One named through an alias is looked up, and its alias may move.
TEST(DosDrives, TheCurrentDirectoryOfItsOwnNamesIsToldWithoutALook) {
  struct Looks : platform::PosixFiles {
    Looks() : previous(platform::SetHostFiles(this)) {}
    ~Looks() override { platform::SetHostFiles(previous); }
    int Stat(const std::string& root, const std::string& path, struct stat& info) override {
      ++looks;
      return PosixFiles::Stat(root, path, info);
    }
    int Open(const std::string& root, const std::string& path, int flags, mode_t mode) override {
      ++looks;
      return PosixFiles::Open(root, path, flags, mode);
    }
    platform::HostFiles* previous;
    int looks = 0;
  };
  TempDir dir;
  dir.Write("SUB/DEEP/FILE.TXT");
  dir.Write("long directory name/FILE.TXT");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", "fixed:" + dir.path()}});
  RunOnMachine([&] {
    char current[dos::CurrentDirSize] = "";
    ASSERT_EQ(dos::ChangeDir("D:\\sub\\deep"), dos::Success);
    {
      // The block ends the count here, before the next ChangeDir, which has to look at the host.
      Looks host;
      ASSERT_EQ(dos::GetCurrentDir(4, current), dos::Success);
      EXPECT_STREQ(current, "SUB\\DEEP");
      EXPECT_EQ(host.looks, 0);
    }
    // The current directory no longer exists under its old name, so a look at the host could not
    // give the answer expected next.
    std::filesystem::rename(dir / "SUB", dir / "GONE");
    ASSERT_EQ(dos::GetCurrentDir(4, current), dos::Success);
    EXPECT_STREQ(current, "SUB\\DEEP") << "the names it had";
    ASSERT_EQ(dos::ChangeDir("D:\\LONGDI~1"), dos::Success);
    // Aliases are numbered in the order of the host names, and "long directory a" comes before
    // "long directory name". The new folder takes LONGDI~1 and the current directory, still the
    // same host folder, becomes LONGDI~2.
    dir.MakeDir("long directory a");
    Looks host;
    ASSERT_EQ(dos::GetCurrentDir(4, current), dos::Success);
    EXPECT_STREQ(current, "LONGDI~2");
    // How many looks it takes is left open; what counts is that the alias is not answered from
    // memory.
    EXPECT_GT(host.looks, 0);
  }, config);
}

// With two floppy drives F12 turns the set in A: and Shift-F12 the one in
// B:, each alone; the console is told which disk each drive holds.
TEST(DosDrives, EachDriveTurnsItsOwnSet) {
  TempDir dir;
  dir.Write("program/PROGRAM.TAG");
  dir.Write("utility/UTILITY.TAG");
  dir.Write("new1/NEW1.TXT");
  dir.Write("new2/NEW2.TXT");
  auto config = dos_test::Config(dir.path(), {
      {"QARV_DRIVE_A", "360k:ro:" + (dir / "program") + "|RO:" + (dir / "utility")},
      {"QARV_DRIVE_B", (dir / "new1") + "|" + (dir / "new2")},
      {"QARV_DRIVE_D", dir.path()},
  });
  RunOnMachine([&] {
    auto& m = platform::pc();
    // The line names a disk by the last part of its folder's path and gives its place in the set.
    EXPECT_EQ(platform::DiskSetStatus(m),
              "A: program (1 of 2, write-protected)   B: new1 (1 of 2)");
    m.TypeKey(0x8600);  // F12
    // Both drives are searched after each key, to show that one turned and the other stayed.
    EXPECT_EQ(dos_test::FindAll("A:\\*.*", 0), "UTILITY.TAG");
    EXPECT_EQ(dos_test::FindAll("B:\\*.*", 0), "NEW1.TXT");
    m.TypeKey(0x8800);  // Shift-F12
    EXPECT_EQ(dos_test::FindAll("A:\\*.*", 0), "UTILITY.TAG");
    EXPECT_EQ(dos_test::FindAll("B:\\*.*", 0), "NEW2.TXT");
    EXPECT_EQ(platform::DiskSetStatus(m),
              "A: utility (2 of 2, write-protected)   B: new2 (2 of 2)");
    EXPECT_TRUE(m.keyboard.buffer.empty()) << "the program never sees F12 or Shift-F12";
  }, config);
}

// Each disk of a set carries its own write protection: masters stay as they
// are while the blank disk in the same drive is written.
TEST(DosDrives, EachDiskOfASetWriteProtectedOnItsOwn) {
  TempDir dir;
  dir.Write("master/PROGRAM.TAG");
  dir.MakeDir("blank");
  // A folder whose name looks like the ro option. The setting writes it as ./ro:odd, so that the
  // text before the colon is no option.
  dir.MakeDir("ro:odd");
  // Relative folders, from the start directory.
  auto config = dos_test::Config(dir.path(), {
      {"QARV_DRIVE_A", "blank|ro:master|./ro:odd"},
      {"QARV_DRIVE_D", dir.path()},
  });
  RunOnMachine([&] {
    uint16_t handle = 0;
    ASSERT_EQ(dos::Create("A:\\NEW.TXT", 0, handle), dos::Success) << "the blank disk";
    dos::Close(handle);
    platform::pc().TypeKey(0x8600);
    // The refusal must come from this disk alone: the create just before, in the same drive, went
    // through.
    EXPECT_NE(dos::Create("A:\\NEW.TXT", 0, handle), dos::Success) << "the master disk";
    platform::pc().TypeKey(0x8600);
    ASSERT_EQ(dos::Create("A:\\ODD.TXT", 0, handle), dos::Success)
        << "a folder named ro:..., given after a slash";
    dos::Close(handle);
  }, config);
  // The host's folders tell which disk each create reached: nothing was left on the master, and
  // the other two files are each in their own folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "master/NEW.TXT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "blank/NEW.TXT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "ro:odd/ODD.TXT"));
}

}  // namespace
