// Disk images that nothing corrupts: a file written anew is its old content
// or its new one even when the run is killed; the image changed by another
// program (mtools) while it is in the drive, or named by two drives; blank
// images where no disk can be made, and links planted where one is expected.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/disks/fat12.h"
#include "platform/disks/media.h"
#include "platform/dos/dos.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/disk_tools.h"

namespace {

namespace fs = std::filesystem;
using dos_test::Config;
using dos_test::FindAll;
using dos_test::Pattern;
using dos_test::ReadHostFile;
using dos_test::RunForExitCode;
using dos_test::TempDir;
using testing_support::ExpectClean;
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

}  // namespace
