// The names of a folder kept between services: a batch of new files reads
// the folder once, and a change made outside the program, even right after
// the program's own, is seen at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/disks/host_files.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/host_faults.h"

namespace {

using dos_test::TempDir;
using testing_support::RunOnMachine;

// The host's own calls, counting the readings of a folder.
class CountingFiles : public platform::PosixFiles {
 public:
  CountingFiles() : previous_(platform::SetHostFiles(this)) {}
  ~CountingFiles() override { platform::SetHostFiles(previous_); }
  int ReadEntries(int dirFd, const EntryVisitor& visit) override {
    ++folderReads;
    return PosixFiles::ReadEntries(dirFd, visit);
  }
  int RealPath(const std::string& root, const std::string& path, std::string& resolved) override {
    ++resolutions;
    return PosixFiles::RealPath(root, path, resolved);
  }
  int folderReads = 0;
  int resolutions = 0;

 private:
  platform::HostFiles* previous_;
};

// Folder times come from a clock that moves in ticks: a folder changed in
// the tick it is read in is read again next time. Tests that count
// readings let the folder's last change fall a tick behind.
void LetTheClockTick() { usleep(30000); }

bool Create(const std::string& path) {
  uint16_t handle;
  if (dos::Create(path, 0, handle) != dos::Success) return false;
  return dos::Close(handle) == dos::Success;
}

TEST(DosFolders, ABatchOfNewFilesReadsTheFolderOnce) {
  TempDir dir;
  for (int i = 0; i < 300; ++i) dir.Write("OTHER" + std::to_string(i) + ".DAT");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  LetTheClockTick();
  std::string kept;
  RunOnMachine([&] {
    CountingFiles host;
    for (int i = 0; i < 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "D:\\chart%02d.qcd", i);
      ASSERT_TRUE(Create(name)) << name;
    }
    ASSERT_EQ(dos::MakeDir("D:\\newdir"), dos::Success);
    ASSERT_EQ(dos::Delete("D:\\CHART07.QCD"), dos::Success);
    EXPECT_EQ(host.folderReads, 1);
    kept = dos_test::FindAll("D:\\*.*", dos::AttrDirectory);
    EXPECT_EQ(host.folderReads, 1);
    EXPECT_NE(kept.find("CHART06.QCD CHART08.QCD"), std::string::npos) << kept;
    EXPECT_NE(kept.find("CHART39.QCD NEWDIR"), std::string::npos) << kept;
  }, config);
  // The names kept are those a fresh listing gives.
  RunOnMachine([&] { EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrDirectory), kept); }, config);
  EXPECT_TRUE(std::filesystem::exists(dir / "chart39.qcd"));
  EXPECT_FALSE(std::filesystem::exists(dir / "chart07.qcd"));
}

// Files written anew (each new content renamed into place at its close)
// keep the folder's names too: a batch that overwrites reads it once.
TEST(DosFolders, ABatchOfFilesWrittenAnewReadsTheFolderOnce) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) dir.Write("chart" + std::to_string(i) + ".qcd", "old");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  LetTheClockTick();
  RunOnMachine([&] {
    CountingFiles host;
    for (int i = 0; i < 20; ++i) {
      const std::string name = "D:\\CHART" + std::to_string(i) + ".QCD";
      uint16_t handle, done;
      ASSERT_EQ(dos::Open(name, dos::OpenReadWrite, handle), dos::Success) << name;
      ASSERT_EQ(dos::Write(handle, nullptr, 0, done), dos::Success);
      ASSERT_EQ(dos::Write(handle, "new", 3, done), dos::Success);
      ASSERT_EQ(dos::Close(handle), dos::Success);
    }
    EXPECT_EQ(host.folderReads, 1);
  }, config);
  EXPECT_EQ(dos_test::ReadHostFile(dir / "chart7.qcd"), "new");
}

// A folder the program has just made is known empty: files made in it
// read no folder, and a file made outside in it is still seen at once.
TEST(DosFolders, FilesMadeInANewFolderReadNoFolder) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  LetTheClockTick();
  RunOnMachine([&] {
    ASSERT_EQ(dos::MakeDir("D:\\NEW"), dos::Success);
    CountingFiles host;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Create("D:\\NEW\\F" + std::to_string(i) + ".DAT"));
    EXPECT_EQ(dos_test::FindAll("D:\\NEW\\*.*", 0),
              "F0.DAT F1.DAT F2.DAT F3.DAT F4.DAT F5.DAT F6.DAT F7.DAT F8.DAT F9.DAT");
    EXPECT_EQ(host.folderReads, 0);
    dir.Write("NEW/OUT.DAT");
    EXPECT_EQ(dos_test::FindAll("D:\\NEW\\O*.*", 0), "OUT.DAT");
  }, config);
}

// A kept folder below the root is checked in its kept parent: one swapped
// for another of the same name outside the program, or for a link, is seen
// at once.
TEST(DosFolders, ASubfolderReplacedIsSeenAtOnce) {
  TempDir dir;
  dir.Write("SUB/A.DAT");
  dir.Write("ELSE/C.DAT");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  LetTheClockTick();
  RunOnMachine([&] {
    ASSERT_EQ(dos_test::FindAll("D:\\SUB\\*.*", 0), "A.DAT");
    std::rename((dir / "SUB").c_str(), (dir / "OLD").c_str());
    dir.Write("SUB/B.DAT");
    EXPECT_EQ(dos_test::FindAll("D:\\SUB\\*.*", 0), "B.DAT");
    LetTheClockTick();
    ASSERT_EQ(dos_test::FindAll("D:\\SUB\\*.*", 0), "B.DAT");
    std::filesystem::remove_all(dir / "SUB");
    std::filesystem::create_directory_symlink("ELSE", dir / "SUB");
    EXPECT_EQ(dos_test::FindAll("D:\\SUB\\*.*", 0), "C.DAT");
  }, config);
}

// TRUENAME through folders whose names are kept (they hold no links)
// needs no resolution of the path; through a link, the link's target is
// the true place.
TEST(DosFolders, TrueNamesThroughKeptFoldersAreTheirHostNames) {
  TempDir dir;
  dir.Write("c/SUB/DEEP/FILE.TXT");
  dir.Write("c/OTHER/X.TXT");
  dir.MakeDir("c/LINKS");
  std::filesystem::create_directory_symlink("../OTHER", dir / "c/LINKS/LINKED");
  auto config = dos_test::Config(dir / "c", {{"QARV_DRIVE_C", "fixed:" + dir / "c"},
                                             {"QARV_DRIVE_D", "fixed:" + dir.path()}});
  LetTheClockTick();
  RunOnMachine([&] {
    CountingFiles host;
    char name[dos::CurrentDirSize] = "";
    ASSERT_EQ(dos::TrueName("C:\\SUB\\DEEP\\FILE.TXT", name), dos::Success);
    EXPECT_STREQ(name, "C:\\SUB\\DEEP\\FILE.TXT");
    ASSERT_EQ(dos::TrueName("D:\\C\\SUB\\DEEP\\FILE.TXT", name), dos::Success);
    EXPECT_STREQ(name, "C:\\SUB\\DEEP\\FILE.TXT");
    const int resolved = host.resolutions;
    ASSERT_EQ(dos::TrueName("C:\\SUB\\DEEP\\FILE.TXT", name), dos::Success);
    EXPECT_EQ(host.resolutions, resolved) << "the folders' names are kept";
    // A folder that holds a link is not kept, and the link is resolved.
    ASSERT_EQ(dos::TrueName("C:\\LINKS\\LINKED\\X.TXT", name), dos::Success);
    EXPECT_STREQ(name, "C:\\OTHER\\X.TXT");
  }, config);
}

// A service asks for an entry of a folder more than once: the second stat
// is the first's, until a call of ours changes something or the next
// service begins.
TEST(DosFolders, AnEntryStatedAgainInOneServiceIsTheLastStat) {
  TempDir dir;
  dir.Write("A.DAT", "abc");
  platform::PosixFiles host;
  const int folder = host.Open(dir.path(), dir.path(), O_PATH | O_DIRECTORY, 0);
  const int file = host.Open(dir.path(), dir / "A.DAT", O_RDWR, 0);
  ASSERT_GE(folder, 0);
  ASSERT_GE(file, 0);
  struct stat info;
  ASSERT_EQ(host.StatOpen(folder, info), 0);  // the folder known as one
  ASSERT_EQ(host.StatAt(folder, "A.DAT", info), 0);
  EXPECT_EQ(info.st_size, 3);
  ASSERT_EQ(host.WriteAt(file, "defg", 4, 3), 4);
  ASSERT_EQ(host.StatAt(folder, "A.DAT", info), 0);
  EXPECT_EQ(info.st_size, 7) << "a write of ours is seen";
  std::filesystem::resize_file(dir / "A.DAT", 1);
  ASSERT_EQ(host.StatAt(folder, "A.DAT", info), 0);
  EXPECT_EQ(info.st_size, 7) << "within the service, the last stat stands";
  host.RecheckRoot(dir.path());
  ASSERT_EQ(host.StatAt(folder, "A.DAT", info), 0);
  EXPECT_EQ(info.st_size, 1) << "the next service sees the change made outside";
  std::filesystem::remove(dir / "A.DAT");
  host.Close(file);
  EXPECT_NE(host.StatAt(folder, "A.DAT", info), 0) << "a close of ours forgets the stat";
  host.Close(folder);
}

// An installation works in many folders at once: each of sixteen is read
// once while they are used in turn, and the least recently used goes
// first when a seventeenth comes.
TEST(DosFolders, SixteenFoldersAreKeptTheLeastRecentlyUsedGoesFirst) {
  TempDir dir;
  for (int f = 0; f < 17; ++f) dir.Write("F" + std::to_string(f) + "/A.DAT");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  LetTheClockTick();
  RunOnMachine([&] {
    CountingFiles host;
    auto findIn = [](int f) { return dos_test::FindAll("D:\\F" + std::to_string(f) + "\\*.*", 0); };
    for (int round = 0; round < 3; ++round) {
      for (int f = 0; f < 16; ++f) ASSERT_EQ(findIn(f), "A.DAT") << f;
    }
    EXPECT_EQ(host.folderReads, 16);
    // The seventeenth pushes out F0, used longest ago; F1 stays.
    ASSERT_EQ(findIn(16), "A.DAT");
    ASSERT_EQ(findIn(1), "A.DAT");
    EXPECT_EQ(host.folderReads, 17);
    ASSERT_EQ(findIn(0), "A.DAT");
    EXPECT_EQ(host.folderReads, 18);
  }, config);
}

// Each change outside the program comes right after one of the program's
// own in the same folder, with nothing between.
TEST(DosFolders, AChangeOutsideRightAfterTheProgramsOwnIsSeen) {
  TempDir dir;
  dir.Write("first.txt", "1");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    ASSERT_TRUE(Create("D:\\ONE.TXT"));
    dir.Write("Two.txt", "2");
    EXPECT_EQ(dos_test::FindAll("D:\\*.TXT", 0), "ONE.TXT TWO.TXT FIRST.TXT");
    ASSERT_TRUE(Create("D:\\three.txt"));
    // The name that differs in case only sorts first and takes the name.
    dir.Write("THREE.TXT", "outside");
    uint16_t handle, done;
    char buffer[16];
    ASSERT_EQ(dos::Open("D:\\THREE.TXT", dos::OpenRead, handle), dos::Success);
    ASSERT_EQ(dos::Read(handle, buffer, sizeof buffer, done), dos::Success);
    dos::Close(handle);
    EXPECT_EQ(std::string(buffer, done), "outside");
    EXPECT_EQ(dos_test::FindAll("D:\\*.TXT", 0), "ONE.TXT THREE.TXT TWO.TXT FIRST.TXT THREE~1.TXT");
    ASSERT_EQ(dos::Delete("D:\\ONE.TXT"), dos::Success);
    std::rename((dir / "first.txt").c_str(), (dir / "renamed.txt").c_str());
    EXPECT_EQ(dos_test::FindAll("D:\\*.TXT", 0), "THREE.TXT TWO.TXT RENAMED.TXT THREE~1.TXT");
    ASSERT_EQ(dos::MakeDir("D:\\SUB"), dos::Success);
    std::remove((dir / "Two.txt").c_str());
    uint8_t attributes;
    EXPECT_EQ(dos::GetAttributes("D:\\TWO.TXT", attributes), dos::FileNotFound);
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrDirectory), "SUB THREE.TXT RENAMED.TXT THREE~1.TXT");
  }, config);
}

// The folder's names kept and brought up to date by the program's own
// change: a file made outside right after it, with nothing between, is in
// the next listing.
TEST(DosFolders, AFileAddedOutsideRightAfterTheProgramsOwnChangeIsListed) {
  TempDir dir;
  dir.Write("first.txt", "1");
  dir.Write("gone.txt", "2");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  const struct {
    const char* change;
    std::function<bool()> make;
    const char* outside;  // the file made outside right after it
    const char* listed;   // the next listing of OUT*.*
  } steps[] = {
      {"create", [] { return Create("D:\\MINE.TXT"); }, "out1.txt", "OUT1.TXT"},
      {"delete", [] { return dos::Delete("D:\\GONE.TXT") == dos::Success; }, "out2.txt",
       "OUT1.TXT OUT2.TXT"},
      {"make directory", [] { return dos::MakeDir("D:\\SUB") == dos::Success; }, "out3.txt",
       "OUT1.TXT OUT2.TXT OUT3.TXT"},
      {"create beside it", [] { return Create("D:\\OTHER.TXT"); }, "out4.txt",
       "OUT1.TXT OUT2.TXT OUT3.TXT OUT4.TXT"},
  };
  RunOnMachine([&] {
    CountingFiles host;
    for (const auto& step : steps) {
      // The folder's names are kept from this listing on, and through the
      // program's change.
      LetTheClockTick();
      dos_test::FindAll("D:\\*.*", dos::AttrDirectory);
      const int reads = host.folderReads;
      ASSERT_TRUE(step.make()) << step.change;
      ASSERT_EQ(host.folderReads, reads) << step.change << ": the names were kept";
      dir.Write(step.outside);
      EXPECT_EQ(dos_test::FindAll("D:\\OUT*.*", 0), step.listed) << step.change;
    }
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrDirectory),
              "MINE.TXT OTHER.TXT SUB FIRST.TXT OUT1.TXT OUT2.TXT OUT3.TXT OUT4.TXT");
  }, config);
}

// A deleted entry whose name or number another takes next: the names a
// fresh listing gives, the program's own delete and create between.
TEST(DosFolders, ADeleteAmongAliasesNamesTheRestAfresh) {
  TempDir dir;
  dir.Write("long name one.txt", "one");
  dir.Write("long name two.txt", "two");
  dir.Write("readme.txt", "small");
  dir.Write("README.TXT", "capitals");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  LetTheClockTick();
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "README.TXT LONGNA~1.TXT LONGNA~2.TXT README~1.TXT");
    ASSERT_EQ(dos::Delete("D:\\LONGNA~1.TXT"), dos::Success);
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "README.TXT LONGNA~1.TXT README~1.TXT");
    ASSERT_EQ(dos::Delete("D:\\README.TXT"), dos::Success);
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "LONGNA~1.TXT README.TXT");
    ASSERT_TRUE(Create("D:\\LONGNA~2.TXT"));
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "LONGNA~2.TXT LONGNA~1.TXT README.TXT");
  }, config);
}

// A link in a folder can come to lead elsewhere while the folder stays as
// it was: such a folder is read afresh.
TEST(DosFolders, AFolderWithALinkIsReadAfresh) {
  TempDir dir;
  dir.Write("data/file.txt");
  ASSERT_EQ(symlink("../target", (dir / "data/link").c_str()), 0);
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  LetTheClockTick();
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("D:\\DATA\\*.*", dos::AttrDirectory), ". .. FILE.TXT");
    dir.MakeDir("target");
    EXPECT_EQ(dos_test::FindAll("D:\\DATA\\*.*", dos::AttrDirectory), ". .. FILE.TXT LINK");
  }, config);
}

// The drive's folder itself replaced between two services: renamed away
// with another put in its place, then removed and made again (which can
// give the new folder the inode of the old). Each service finds the folder
// that is there now, and makes its files in it.
TEST(DosFolders, ADriveFolderReplacedIsSeenAtOnce) {
  TempDir dir;
  dir.Write("drive/ONE.TXT", "1");
  const std::string drive = dir / "drive";
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", drive}});
  LetTheClockTick();
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "ONE.TXT");
    ASSERT_TRUE(Create("D:\\MINE.TXT"));
    std::rename(drive.c_str(), (dir / "old").c_str());
    dir.Write("drive/TWO.TXT", "2");
    uint8_t attributes;
    EXPECT_EQ(dos::GetAttributes("D:\\ONE.TXT", attributes), dos::FileNotFound);
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "TWO.TXT");
    ASSERT_TRUE(Create("D:\\NEW.TXT"));
    EXPECT_TRUE(std::filesystem::exists(dir / "drive/NEW.TXT"));
    std::filesystem::remove_all(drive);
    dir.Write("drive/THREE.TXT", "3");
    EXPECT_EQ(dos::GetAttributes("D:\\TWO.TXT", attributes), dos::FileNotFound);
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "THREE.TXT");
    ASSERT_TRUE(Create("D:\\LAST.TXT"));
    EXPECT_TRUE(std::filesystem::exists(dir / "drive/LAST.TXT"));
  }, config);
  EXPECT_FALSE(std::filesystem::exists(dir / "old/NEW.TXT"));
}

}  // namespace

namespace {

// On a file system that stamps in whole seconds, a file made from outside
// in the same second as the program's reading of the folder, or as its own
// change of it, does not change the folder's times: it is listed all the
// same.
void WaitForANewSecond() {
  timespec now;
  do {
    usleep(10000);
    clock_gettime(CLOCK_REALTIME, &now);
  } while (now.tv_nsec > 200000000);
}

TEST(DosFolders, CoarseStampsNeverHideAChangeFromOutside) {
  for (bool ownChange : {false, true}) {
    TempDir dir;
    dir.Write("ONE.TXT");
    auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
    RunOnMachine([&] {
      testing_support::HostFaults coarse;
      coarse.CoarseStamps();
      if (ownChange) {
        // The folder last changed a second before: its names are kept.
        sleep(1);
        EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "ONE.TXT");
        WaitForANewSecond();
        ASSERT_TRUE(Create("D:\\MINE.TXT"));
      } else {
        // The folder changed in the second it is read in.
        WaitForANewSecond();
        dir.Write("MINE.TXT");
        EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "MINE.TXT ONE.TXT");
      }
      dir.Write("OUTSIDE.TXT");
      EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), "MINE.TXT ONE.TXT OUTSIDE.TXT")
          << (ownChange ? "after the program's own change" : "after the program's reading");
    }, config);
  }
}

}  // namespace
