// Disk images that nothing corrupts: a file written anew is its old content
// or its new one even when the run is killed; the image changed by another
// program (mtools) while it is in the drive, or named by two drives; blank
// images where no disk can be made, and links planted where one is expected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/disks/fat12.h"
#include "platform/disks/media.h"
#include "platform/disks/stamps.h"
#include "platform/dos/dos.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/disk_tools.h"
#include "tests/support/host_faults.h"

namespace {

namespace fs = std::filesystem;
using dos_test::Config;
using dos_test::FindAll;
using dos_test::Pattern;
using dos_test::ReadHostFile;
using dos_test::RunForExitCode;
using dos_test::TempDir;
using testing_support::ExpectClean;
using testing_support::HostFaults;
using testing_support::MustSh;

// The critical errors a run met, answered with Fail.
std::vector<uint8_t> met;
uint8_t FailEach(uint8_t, uint8_t, uint8_t code) {
  met.push_back(code);
  return 3;
}

uint16_t WriteAll(uint16_t handle, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 4096) {
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(4096, bytes.size() - at));
    uint16_t done = 0;
    uint16_t error = dos::Write(handle, bytes.data() + at, n, done);
    if (error != dos::Success) return error;
    if (done != n) return 0xFFFF;
  }
  return dos::Success;
}

void WriteDos(const std::string& path, const std::string& bytes) {
  uint16_t handle;
  ASSERT_EQ(dos::Create(path, 0, handle), dos::Success) << path;
  ASSERT_EQ(WriteAll(handle, bytes), dos::Success) << path;
  ASSERT_EQ(dos::Close(handle), dos::Success) << path;
}

// An image of density holding the host files given, copied by mtools.
std::string ImageWith(const TempDir& dir, const std::string& name, const char* density,
                      const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string img = dir / name;
  MustSh(std::string("mformat -C -f ") + density + " -i " + img + " ::");
  for (const auto& [file, bytes] : files) {
    dir.Write("in/" + file, bytes);
    MustSh("mcopy -i " + img + " " + dir / ("in/" + file) + " ::/");
  }
  return img;
}

// Runs body in a child process, which tells the parent through ready()
// when it is where it is to be killed; the parent then kills it with
// SIGKILL. Returns once the child is gone.
void KillWhenReady(const std::function<void(const std::function<void()>& ready)>& body) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    body([&] {
      char c = 'r';
      if (write(pipeFds[1], &c, 1) != 1) _exit(2);
      for (;;) pause();
    });
    _exit(1);  // never ready: the parent sees the pipe close
  }
  close(pipeFds[1]);
  char c = 0;
  const bool ready = read(pipeFds[0], &c, 1) == 1;
  close(pipeFds[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(ready) << "the child ended before it was ready";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A run killed while it writes a file anew over an existing one leaves the
// old file on a sound disk: at every piece written, also when another
// change of the disk has written the FAT meanwhile.
TEST(DosImageChanges, AFileWrittenAnewIsTheOldOneWhenTheRunIsKilled) {
  TempDir dir;
  const std::string old = Pattern(20000, 1), fresh = Pattern(30000, 2);
  const std::string img = ImageWith(dir, "disk.img", "1440", {{"CHART.QCD", old}});
  for (int pieces = 0; pieces <= 8; ++pieces) {
    for (bool otherChange : {false, true}) {
      SCOPED_TRACE("killed after " + std::to_string(pieces) + " pieces" +
                   (otherChange ? ", a directory made meanwhile" : ""));
      KillWhenReady([&](const std::function<void()>& ready) {
        RunForExitCode(
            [&] {
              uint16_t handle;
              if (dos::Create("A:\\CHART.QCD", 0, handle) != dos::Success) return;
              if (WriteAll(handle, fresh.substr(0, pieces * 4096)) != dos::Success) return;
              if (otherChange && dos::MakeDir("A:\\D" + std::to_string(pieces)) != dos::Success) {
                return;
              }
              ready();
            },
            Config(dir.path(), {{"QARV_DRIVE_A", img}}));
      });
      ExpectClean(img);
      EXPECT_TRUE(MustSh("mtype -i " + img + " ::/CHART.QCD") == old);
    }
  }
  // Closed, it is the new one, and the old one's clusters are free again.
  RunForExitCode([&] { WriteDos("A:\\CHART.QCD", fresh); },
                 Config(dir.path(), {{"QARV_DRIVE_A", img}}));
  ExpectClean(img);
  EXPECT_TRUE(MustSh("mtype -i " + img + " ::/CHART.QCD") == fresh);
}

// A run killed between a new file's writes and its close leaves the file
// on a sound disk, as it was made: its entry is written when it is made,
// its clusters with the FAT at its close.
TEST(DosImageChanges, ANewFileIsThereEmptyWhenTheRunIsKilledBeforeItsClose) {
  TempDir dir;
  const std::string img = ImageWith(dir, "disk.img", "1440", {{"OLD.TXT", "old"}});
  const std::string before = MustSh("mdir -i " + img + " ::/");
  KillWhenReady([&](const std::function<void()>& ready) {
    RunForExitCode(
        [&] {
          uint16_t handle;
          if (dos::Create("A:\\NEW.DAT", 0, handle) != dos::Success) return;
          if (WriteAll(handle, Pattern(30000, 5)) != dos::Success) return;
          ready();
        },
        Config(dir.path(), {{"QARV_DRIVE_A", img}}));
  });
  ExpectClean(img);
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/NEW.DAT"), "");
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/OLD.TXT"), "old");
  // Every cluster the file wrote is free again.
  auto freeSpace = [](const std::string& listing) {
    const size_t end = listing.rfind(" bytes free");
    return listing.substr(listing.rfind('\n', end) + 1, end - listing.rfind('\n', end) - 1);
  };
  EXPECT_EQ(freeSpace(MustSh("mdir -i " + img + " ::/")), freeSpace(before));
}

// Where the disk cannot hold the old content and the new one, the file is
// written in place as DOS does: all of it arrives, and the disk is sound.
TEST(DosImageChanges, ANearlyFullDiskIsWrittenInPlace) {
  TempDir dir;
  const std::string old = Pattern(250000, 3), fresh = Pattern(300000, 4);
  const std::string img = ImageWith(dir, "disk.img", "360", {{"BIG.DAT", old}});
  RunForExitCode(
      [&] {
        dos::DiskFree free{};
        ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
        ASSERT_LT(uint32_t{free.freeClusters} * 1024, fresh.size());
        WriteDos("A:\\BIG.DAT", fresh);
      },
      Config(dir.path(), {{"QARV_DRIVE_A", "360k:" + img}}));
  ExpectClean(img);
  EXPECT_TRUE(MustSh("mtype -i " + img + " ::/BIG.DAT") == fresh);
}

// Another program writes on the image while it is in the drive: the next
// service reads the disk again, so both programs' files are there.
TEST(DosImageChanges, AnImageChangedOnTheHostIsReadAgain) {
  TempDir dir;
  const std::string img = ImageWith(dir, "disk.img", "720", {});
  dir.Write("in/TWO.TXT", Pattern(3000, 5));
  RunForExitCode(
      [&] {
        WriteDos("A:\\ONE.TXT", Pattern(5000, 6));
        // Open before the change, nothing of it written yet: it goes on.
        uint16_t open;
        ASSERT_EQ(dos::Create("A:\\OPEN.TXT", 0, open), dos::Success);
        MustSh("mcopy -i " + img + " " + dir / "in/TWO.TXT" + " ::/");
        EXPECT_EQ(FindAll("A:\\*.*", 0), "ONE.TXT OPEN.TXT TWO.TXT");
        WriteDos("A:\\THREE.TXT", Pattern(4000, 7));
        ASSERT_EQ(WriteAll(open, "open"), dos::Success);
        ASSERT_EQ(dos::Close(open), dos::Success);
      },
      Config(dir.path(), {{"QARV_DRIVE_A", "720k:" + img}}));
  ExpectClean(img);
  EXPECT_TRUE(MustSh("mtype -i " + img + " ::/ONE.TXT") == Pattern(5000, 6));
  EXPECT_TRUE(MustSh("mtype -i " + img + " ::/TWO.TXT") == Pattern(3000, 5));
  EXPECT_TRUE(MustSh("mtype -i " + img + " ::/THREE.TXT") == Pattern(4000, 7));
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/OPEN.TXT"), "open");
}

// A file whose clusters another program took meanwhile cannot go on: its
// writes are the critical error "General failure", and the other
// program's file stays whole.
TEST(DosImageChanges, AFileWhoseClustersWereTakenIsRefused) {
  TempDir dir;
  const std::string img = ImageWith(dir, "disk.img", "720", {});
  dir.Write("in/TAKEN.TXT", Pattern(6000, 8));
  met.clear();
  RunForExitCode(
      [&] {
        dos::SetCriticalErrorHandler(FailEach);
        uint16_t handle;
        ASSERT_EQ(dos::Create("A:\\MINE.TXT", 0, handle), dos::Success);
        ASSERT_EQ(WriteAll(handle, Pattern(5000, 9)), dos::Success);
        MustSh("mcopy -i " + img + " " + dir / "in/TAKEN.TXT" + " ::/");
        EXPECT_EQ(WriteAll(handle, "more"), dos::FailOnInt24);
        dos::Close(handle);
        EXPECT_EQ(dos::Close(handle), dos::InvalidHandle);
        WriteDos("A:\\AFTER.TXT", "after");
      },
      Config(dir.path(), {{"QARV_DRIVE_A", "720k:" + img}}));
  ASSERT_FALSE(met.empty());
  EXPECT_EQ(met[0], dos::CriticalGeneralFailure);
  ExpectClean(img);
  EXPECT_TRUE(MustSh("mtype -i " + img + " ::/TAKEN.TXT") == Pattern(6000, 8));
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/AFTER.TXT"), "after");
}

// Two drives that name one image file are one disk: what one holds of an
// open file the other does not write over.
TEST(DosImageChanges, TwoDrivesOnOneImageAreOneDisk) {
  TempDir dir;
  const std::string img = ImageWith(dir, "disk.img", "1440", {});
  dir.MakeDir("link");
  fs::create_symlink(img, dir / "link/same.img");
  for (const std::string& other : {img, dir / "link/same.img", dir / "link/../disk.img"}) {
    SCOPED_TRACE(other);
    RunForExitCode(
        [&] {
          uint16_t handle;
          ASSERT_EQ(dos::Create("A:\\A.TXT", 0, handle), dos::Success);
          ASSERT_EQ(WriteAll(handle, Pattern(9000, 10)), dos::Success);
          WriteDos("B:\\B.TXT", Pattern(7000, 11));
          ASSERT_EQ(dos::Close(handle), dos::Success);
          char full[dos::CurrentDirSize];
          ASSERT_EQ(dos::TrueName("B:\\B.TXT", full), dos::Success);
          EXPECT_STREQ(full, "A:\\B.TXT");
        },
        Config(dir.path(), {{"QARV_DRIVE_A", img}, {"QARV_DRIVE_B", other}}));
    ExpectClean(img);
    EXPECT_TRUE(MustSh("mtype -i " + img + " ::/A.TXT") == Pattern(9000, 10));
    EXPECT_TRUE(MustSh("mtype -i " + img + " ::/B.TXT") == Pattern(7000, 11));
    MustSh("mdel -i " + img + " ::/A.TXT ::/B.TXT");
  }
}

// Runs body as the program in a child process without root's rights where
// the tests have them; the child's exit code: 0 when every check held.
int RunUnprivileged(const std::function<void()>& body, const platform::MachineConfig& config) {
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    RunForExitCode(body, config);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// A blank image whose folder is missing or cannot be written is no disk in
// the drive: "Drive not ready", as for a missing floppy folder, for a read
// as for a write.
TEST(DosImageChanges, ABlankImageThatCannotBeMadeIsNotReady) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  dir.MakeDir("locked");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
  auto body = [] {
    met.clear();
    dos::SetCriticalErrorHandler(FailEach);
    dos::SearchRecord record;
    EXPECT_EQ(dos::FindFirst("A:\\*.*", 0, record), dos::FailOnInt24);
    uint16_t handle;
    EXPECT_EQ(dos::Create("A:\\NEW.TXT", 0, handle), dos::FailOnInt24);
    EXPECT_EQ(met, (std::vector<uint8_t>{dos::CriticalNotReady, dos::CriticalNotReady}));
  };
  RunForExitCode(body, Config(dir.path(), {{"QARV_DRIVE_A", dir / "none/blank.img"}}));
  EXPECT_FALSE(fs::exists(dir / "none"));
  EXPECT_EQ(RunUnprivileged(body, Config(dir.path(), {{"QARV_DRIVE_A", dir / "locked/blank.img"}})),
            0);
  EXPECT_FALSE(fs::exists(dir / "locked/blank.img"));
}

// A link planted where a blank image is expected, before the start or
// while the program runs, is never written through: no disk is made at its
// target, and the drive is not ready.
TEST(DosImageChanges, ALinkPlantedForABlankImageIsNotFollowed) {
  for (bool beforeStart : {true, false}) {
    SCOPED_TRACE(beforeStart ? "planted before the start" : "planted while it runs");
    TempDir dir;
    dir.MakeDir("outside");
    const std::string target = dir / "outside/target.img", link = dir / "new1.img";
    if (beforeStart) fs::create_symlink(target, link);
    met.clear();
    RunForExitCode(
        [&] {
          dos::SetCriticalErrorHandler(FailEach);
          if (!beforeStart) {
            EXPECT_EQ(FindAll("A:\\*.*", 0), "");  // the blank disk read
            fs::create_symlink(target, link);
          }
          uint16_t handle;
          EXPECT_EQ(dos::Create("A:\\NEW.TXT", 0, handle), dos::FailOnInt24);
        },
        Config(dir.path(), {{"QARV_DRIVE_A", link}}));
    EXPECT_FALSE(fs::exists(target));
    ASSERT_FALSE(met.empty());
    EXPECT_EQ(met.back(), dos::CriticalNotReady);
  }
}

// Every disk formatted has a serial number of its own.
TEST(DosImageChanges, EveryFormattedDiskHasItsOwnSerial) {
  TempDir dir;
  std::vector<std::string> serials;
  for (int i = 0; i < 4; ++i) {
    const std::string img = dir / ("f" + std::to_string(i) + ".img");
    std::string error;
    ASSERT_TRUE(platform::fat::FormatImage(img, platform::MediaType::M144, error)) << error;
    std::string serial = ReadHostFile(img).substr(39, 4);
    for (const std::string& other : serials) EXPECT_NE(serial, other);
    serials.push_back(serial);
  }
  // And a blank disk of a drive, made on its first write.
  RunForExitCode([&] { WriteDos("A:\\X.TXT", "x"); },
                 Config(dir.path(), {{"QARV_DRIVE_A", dir / "blank.img"}}));
  const std::string serial = ReadHostFile(dir / "blank.img").substr(39, 4);
  for (const std::string& other : serials) EXPECT_NE(serial, other);
  ExpectClean(dir / "blank.img");
}

// --- Changes made on the host between two services ---

// Where a 1.44M disk keeps its FATs, its root directory and its data.
constexpr uint64_t Fat1 = 512, Fat2 = 10 * 512, Root = 19 * 512;
uint64_t ClusterAt(unsigned cluster) { return (33 + uint64_t{cluster} - 2) * 512; }

// Another program's write into the image file, at offset.
void Poke(const std::string& img, uint64_t offset, const std::string& bytes) {
  const int fd = open(img.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << img;
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string Peek(const std::string& img, uint64_t offset, size_t n) {
  return ReadHostFile(img).substr(offset, n);
}

unsigned FatEntryOf(const std::string& fat, unsigned cluster) {
  const size_t at = cluster + cluster / 2;
  const unsigned pair = static_cast<uint8_t>(fat[at]) | static_cast<uint8_t>(fat[at + 1]) << 8;
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

// The FAT bytes at and after cluster's entry with that entry set to value.
void PokeFatEntry(const std::string& img, unsigned cluster, unsigned value) {
  const size_t at = cluster + cluster / 2;
  std::string pair = Peek(img, Fat1 + at, 2);
  unsigned v = static_cast<uint8_t>(pair[0]) | static_cast<uint8_t>(pair[1]) << 8;
  v = cluster & 1 ? (v & 0x000F) | value << 4 : (v & 0xF000) | (value & 0xFFF);
  pair = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  Poke(img, Fat1 + at, pair);
  Poke(img, Fat2 + at, pair);
}

// The first cluster of the entry named (in its stored 11-character form)
// among the first slots of the directory at offset.
unsigned FirstClusterOf(const std::string& img, uint64_t dir, const std::string& stored) {
  const std::string slots = Peek(img, dir, 16 * 32);
  for (size_t at = 0; at < slots.size(); at += 32) {
    if (slots.compare(at, 11, stored) == 0) {
      return static_cast<uint8_t>(slots[at + 26]) | static_cast<uint8_t>(slots[at + 27]) << 8;
    }
  }
  ADD_FAILURE() << stored << " not found";
  return 0;
}

// A moment just after a second has begun: what follows within a few
// milliseconds falls in that second.
void WaitForANewSecond() {
  const time_t now = std::time(nullptr);
  while (std::time(nullptr) == now) usleep(1000);
}

std::string ReadDos(const std::string& path) {
  uint16_t handle, done = 0;
  if (dos::Open(path, dos::OpenRead, handle) != dos::Success) return "(cannot open)";
  std::string bytes(65535, '\0');
  if (dos::Read(handle, bytes.data(), 65535, done) != dos::Success) done = 0;
  dos::Close(handle);
  return bytes.substr(0, done);
}

// When an image file's facts, stated after a reading of the coarse clock,
// show any later change: stamps before the clock's reading (by two seconds
// where they are whole seconds), or, where the file system gives a later
// change time to the first change after a stat, a change time with a
// fraction of a second that is not in the future (elsewhere a coarse stamp
// of a later tick looks the same).
TEST(DosImageChanges, WhenTheImagesTimeStampsShowALaterChange) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const struct timespec read{1000, 500000000};
  struct Case {
    const char* what;
    struct timespec mtime, ctime, started;
    bool shows;
    bool fine = true;  // the file system's stamps are fine after a stat
  } cases[] = {
      {"a millisecond before", {1000, 499000001}, {1000, 499000001}, read, true},
      {"the clock's own tick", {1000, 500000000}, {1000, 500000000}, read, true},
      {"the clock's own tick, no fine stamps", {1000, 500000000}, {1000, 500000000}, read, false,
       false},
      {"changed before, its attributes just now", {1000, 1}, {1000, 500000000}, read, true},
      {"the same, no fine stamps", {1000, 1}, {1000, 500000000}, read, false, false},
      {"whole seconds, one before", {999, 0}, {999, 0}, read, false},
      {"whole seconds, three before", {997, 0}, {997, 0}, read, true},
      {"whole seconds, after the tick", {1001, 0}, {1001, 0}, read, false},
      {"fine, after the tick", {1000, 500700001}, {1000, 500700001}, read, true},
      {"fine, after the tick, ending in zeros", {1000, 500700100}, {1000, 500700100}, read, true},
      {"fine, in the future", {now.tv_sec + 5, 1}, {now.tv_sec + 5, 1}, now, false},
      {"after the tick, no fine stamps", {1000, 500700001}, {1000, 500700001}, read, false, false},
      {"a millisecond before, no fine stamps", {1000, 499000001}, {1000, 499000001}, read, true,
       false},
  };
  for (const Case& c : cases) {
    struct stat info {};
    info.st_mtim = c.mtime;
    info.st_ctim = c.ctime;
    EXPECT_EQ(platform::LaterChangesShow(info, c.started, c.fine), c.shows) << c.what;
  }
}

// A change another program makes between two services is seen at the
// second: in the root directory, in a subdirectory the disk has read, in
// the FAT alone. Each also where the image's time stamps are whole seconds
// and the change falls in the second of the disk's own last write and look:
// its facts are then the same as before, and only the disk's contents can
// tell.
TEST(DosImageChanges, AChangeOnTheHostBetweenTwoServicesIsSeen) {
  for (bool coarse : {false, true}) {
    SCOPED_TRACE(coarse ? "time stamps in whole seconds" : "time stamps as the host gives them");
    TempDir dir;
    const std::string img = ImageWith(dir, "disk.img", "1440", {{"ONE.TXT", "one"}});
    auto config = Config(dir.path(), {{"QARV_DRIVE_A", img}});
    RunForExitCode(
        [&] {
          HostFaults host;
          if (coarse) host.CoarseStamps();
          ASSERT_EQ(dos::MakeDir("A:\\SUB"), dos::Success);
          WriteDos("A:\\SUB\\INNER.TXT", "inner");
          if (coarse) WaitForANewSecond();
          WriteDos("A:\\MINE.TXT", "mine");
          EXPECT_EQ(FindAll("A:\\SUB\\*.*", 0), "INNER.TXT");

          // A name changed in the subdirectory, read and kept before.
          const unsigned sub = FirstClusterOf(img, Root, "SUB        ");
          Poke(img, ClusterAt(sub) + 2 * 32, "OUTER   TXT");
          EXPECT_EQ(FindAll("A:\\SUB\\*.*", 0), "OUTER.TXT");

          // A name changed in the root directory.
          Poke(img, Root, "OUT     TXT");
          EXPECT_EQ(FindAll("A:\\*.*", 0), "OUT.TXT MINE.TXT");
          EXPECT_EQ(ReadDos("A:\\OUT.TXT"), "one");

          // The next free cluster marked bad in the FAT, nothing else: it is
          // not taken.
          const unsigned mine = FirstClusterOf(img, Root, "MINE    TXT");
          PokeFatEntry(img, mine + 1, 0xFF7);
          WriteDos("A:\\NEXT.TXT", "next");
          EXPECT_EQ(ReadDos("A:\\NEXT.TXT"), "next");
        },
        config);
    const unsigned mine = FirstClusterOf(img, Root, "MINE    TXT");
    EXPECT_EQ(FatEntryOf(Peek(img, Fat1, 9 * 512), mine + 1), 0xFF7u);
    EXPECT_EQ(FirstClusterOf(img, Root, "NEXT    TXT"), mine + 2);
    EXPECT_EQ(MustSh("mtype -i " + img + " ::/OUT.TXT"), "one");
    EXPECT_EQ(MustSh("mtype -i " + img + " ::/SUB/OUTER.TXT"), "inner");
    EXPECT_EQ(MustSh("mtype -i " + img + " ::/NEXT.TXT"), "next");
  }
}

// The image file replaced by another (renamed over it, or put in its place
// once it was moved away or removed), or cut short, between two services:
// the next one reads the disk that is there now, and nothing of the old
// one is written over it, nor into the old file; a write that the short
// file cannot hold fails as the critical error it is, and leaves its
// length.
TEST(DosImageChanges, AnImageReplacedOrCutShortIsTheDiskThatIsThereNow) {
  enum How { RenamedOver, MovedAway, Removed, Cut };
  const std::pair<How, const char*> hows[] = {{RenamedOver, "another image renamed over it"},
                                              {MovedAway, "moved away, another in its place"},
                                              {Removed, "removed, another in its place"},
                                              {Cut, "cut short"}};
  for (const auto& [how, what] : hows) {
    SCOPED_TRACE(what);
    TempDir dir;
    const std::string img = ImageWith(dir, "disk.img", "1440", {{"ONE.TXT", "one"}});
    const std::string other = ImageWith(dir, "other.img", "1440", {{"OTHER.TXT", "other"}});
    // The old file, still reachable once another takes its name.
    ASSERT_EQ(link(img.c_str(), (dir / "old.img").c_str()), 0);
    const std::string oldBefore = ReadHostFile(img);
    met.clear();
    RunForExitCode(
        [&] {
          dos::SetCriticalErrorHandler(FailEach);
          EXPECT_EQ(FindAll("A:\\*.*", 0), "ONE.TXT");
          if (how == Cut) {
            ASSERT_EQ(truncate(img.c_str(), 64 * 1024), 0);
            EXPECT_EQ(FindAll("A:\\*.*", 0), "ONE.TXT");
            EXPECT_EQ(ReadDos("A:\\ONE.TXT"), "one");
            uint16_t handle;
            ASSERT_EQ(dos::Create("A:\\BIG.DAT", 0, handle), dos::Success);
            EXPECT_EQ(WriteAll(handle, Pattern(100000, 12)), dos::FailOnInt24);
            dos::Close(handle);
            return;
          }
          if (how == MovedAway) fs::rename(img, dir / "moved.img");
          if (how == Removed) fs::remove(img);
          fs::rename(other, img);
          EXPECT_EQ(FindAll("A:\\*.*", 0), "OTHER.TXT");
          WriteDos("A:\\NEW.TXT", "new");
        },
        Config(dir.path(), {{"QARV_DRIVE_A", img}}));
    if (how == Cut) {
      EXPECT_EQ(fs::file_size(img), 64u * 1024);
      ASSERT_FALSE(met.empty());
      EXPECT_EQ(met[0], dos::CriticalSectorNotFound);
      continue;
    }
    EXPECT_EQ(ReadHostFile(dir / "old.img"), oldBefore);
    ExpectClean(img);
    EXPECT_EQ(MustSh("mtype -i " + img + " ::/NEW.TXT"), "new");
    EXPECT_EQ(MustSh("mtype -i " + img + " ::/OTHER.TXT"), "other");
  }
}

// The image's host calls, counted.
class CountingImage : public platform::PosixFiles {
 public:
  CountingImage() : previous_(platform::SetHostFiles(this)) {}
  ~CountingImage() override { platform::SetHostFiles(previous_); }
  ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) override {
    ++reads;
    return PosixFiles::ReadAt(fd, buffer, count, offset);
  }
  ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset) override {
    ++writes;
    return PosixFiles::WriteAt(fd, buffer, count, offset);
  }
  int reads = 0;
  int writes = 0;

 private:
  platform::HostFiles* previous_;
};

// While the image is unchanged its FAT and directories are read once: each
// file then costs its data alone, in one read or write; a new file its
// entry when it is made, and at its close the data and then its FAT (both
// copies) with its entry in the root, in one write.
TEST(DosImageChanges, AnUnchangedImageIsReadOnceAndEachFileMovesInOneCall) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 8; ++i) files.push_back({"F" + std::to_string(i) + ".DAT", Pattern(30000, 20 + i)});
  const std::string img = ImageWith(dir, "disk.img", "1440", files);
  // The image's last change a clock tick behind: its stamps prove it unchanged.
  usleep(30000);
  RunForExitCode(
      [&] {
        CountingImage host;
        EXPECT_EQ(FindAll("A:\\*.*", 0), "F0.DAT F1.DAT F2.DAT F3.DAT F4.DAT F5.DAT F6.DAT F7.DAT");
        for (const auto& [name, bytes] : files) EXPECT_TRUE(ReadDos("A:\\" + name) == bytes) << name;
        // The boot sector, then the FATs and the root in one read.
        EXPECT_EQ(host.reads, 2 + 8);
        EXPECT_EQ(host.writes, 0);
        host.writes = 0;
        for (int i = 0; i < 4; ++i) {
          const std::string data = Pattern(30000, 40 + i);
          uint16_t handle, done;
          ASSERT_EQ(dos::Create("A:\\N" + std::to_string(i) + ".DAT", 0, handle), dos::Success);
          ASSERT_EQ(dos::Write(handle, data.data(), 30000, done), dos::Success);
          ASSERT_EQ(dos::Close(handle), dos::Success);
        }
        EXPECT_EQ(host.writes, 4 * 3);
      },
      Config(dir.path(), {{"QARV_DRIVE_A", img}}));
  ExpectClean(img);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(MustSh("mtype -i " + img + " ::/N" + std::to_string(i) + ".DAT") == Pattern(30000, 40 + i));
  }
}

// Many files in one run, in the root and in a subdirectory that grows by a
// cluster, some deleted and written again: what mtools reads back is what
// was written, the clusters let go are taken again lowest first, as DOS
// takes them, and a second run reads it all back the same.
TEST(DosImageChanges, ManyFilesInOneRunAreWhatMtoolsReads) {
  TempDir dir;
  const std::string img = ImageWith(dir, "disk.img", "1440", {});
  auto name = [](int i) { return std::string(i < 40 ? "A:\\" : "A:\\SUB\\") + "F" + std::to_string(i) + ".DAT"; };
  auto bytes = [](int i) { return Pattern(1000 + 250 * static_cast<size_t>(i), 60 + i); };
  auto all = [&] {
    for (int i = 0; i < 70; ++i) EXPECT_TRUE(ReadDos(name(i)) == bytes(i)) << name(i);
  };
  RunForExitCode(
      [&] {
        ASSERT_EQ(dos::MakeDir("A:\\SUB"), dos::Success);
        for (int i = 0; i < 70; ++i) WriteDos(name(i), bytes(i));
        ASSERT_EQ(dos::Delete("A:\\F3.DAT"), dos::Success);
        WriteDos(name(3), bytes(3));
        WriteDos("A:\\F5.DAT", "short now");
        WriteDos("A:\\F5.DAT", bytes(5));
        all();
      },
      Config(dir.path(), {{"QARV_DRIVE_A", img}}));
  ExpectClean(img);
  for (int i = 0; i < 70; ++i) {
    std::string path = name(i).substr(2);
    for (char& c : path) c = c == '\\' ? '/' : c;
    EXPECT_TRUE(MustSh("mtype -i " + img + " ::" + path) == bytes(i)) << path;
  }
  // F3 first took the clusters after those of SUB and F0..F2; written again
  // after its deletion it takes the lowest free ones: its own old place.
  unsigned first = 3;
  for (int i = 0; i < 3; ++i) first += static_cast<unsigned>((bytes(i).size() + 511) / 512);
  EXPECT_EQ(FirstClusterOf(img, Root, "F3      DAT"), first);
  RunForExitCode(all, Config(dir.path(), {{"QARV_DRIVE_A", img}}));
}

}  // namespace
