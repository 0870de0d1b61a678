// A file written anew is its old content or its complete new one at every
// moment: while it is written, after a write that lost bytes, after the
// program was killed; and the file-size limit and a small full file system
// are full disks.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/host_faults.h"

namespace {

namespace fs = std::filesystem;
using dos_test::Pattern;
using dos_test::ReadHostFile;
using dos_test::TempDir;
using testing_support::HostFaults;
using testing_support::RunOnMachine;

// The names in a host folder, blank-separated, sorted.
std::string HostNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

// The two ways the programs write a file anew: created over the old one,
// or opened and cut to nothing.
struct Way {
  const char* what;
  std::function<uint16_t(const std::string& path, uint16_t& handle)> open;
};
const Way Ways[] = {
    {"created over it",
     [](const std::string& path, uint16_t& handle) { return dos::Create(path, 0, handle); }},
    {"opened and cut",
     [](const std::string& path, uint16_t& handle) {
       uint16_t error = dos::Open(path, dos::OpenReadWrite, handle), done;
       return error != dos::Success ? error : dos::Write(handle, "", 0, done);
     }},
};

struct Drive {
  const char* what;
  const char* variable;
  const char* options;
  const char* letter;
};
const Drive Drives[] = {
    {"fixed folder", "QARV_DRIVE_D", "", "D:"},
    {"floppy folder", "QARV_DRIVE_A", "floppy,1.44m:", "A:"},
};

TEST(DosReplace, WhileAFileIsWrittenAnewItsNameHoldsTheOldContent) {
  for (const Drive& drive : Drives) {
    for (const Way& way : Ways) {
      TempDir dir;
      dir.Write("OLD.TXT", "the old content");
      auto config = dos_test::Config(
          dir.path(), {{drive.variable, std::string(drive.options) + dir.path()}});
      const std::string path = std::string(drive.letter) + "\\OLD.TXT";
      RunOnMachine([&] {
        uint16_t handle, done;
        ASSERT_EQ(way.open(path, handle), dos::Success) << drive.what << ", " << way.what;
        ASSERT_EQ(dos::Write(handle, "new", 3, done), dos::Success);
        EXPECT_EQ(ReadHostFile(dir / "OLD.TXT"), "the old content") << drive.what << ", " << way.what;
        EXPECT_EQ(dos_test::FindAll(std::string(drive.letter) + "\\*.*", 0x16), "OLD.TXT")
            << "the new content is not listed";
        // Its own handle reads what it wrote.
        uint32_t at;
        char back[3];
        ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 0, at), dos::Success);
        ASSERT_EQ(dos::Read(handle, back, 3, done), dos::Success);
        EXPECT_EQ(std::string(back, done), "new");
        ASSERT_EQ(dos::Write(handle, " content", 8, done), dos::Success);
        ASSERT_EQ(dos::Close(handle), dos::Success);
      }, config);
      EXPECT_EQ(ReadHostFile(dir / "OLD.TXT"), "new content") << drive.what << ", " << way.what;
      EXPECT_EQ(HostNames(dir.path()), "OLD.TXT") << "nothing is left beside it";
    }
  }
}

// The host's own calls, counting the permissions set on open files.
class ModeLog : public platform::PosixFiles {
 public:
  ModeLog() : previous_(platform::SetHostFiles(this)) {}
  ~ModeLog() override { platform::SetHostFiles(previous_); }
  int SetMode(int fd, mode_t mode) override {
    ++sets;
    return PosixFiles::SetMode(fd, mode);
  }
  int sets = 0;

 private:
  platform::HostFiles* previous_;
};

// The new content has the old one's permissions whatever the process's
// mask: made with them where the mask leaves them whole, set again where
// it takes some away.
TEST(DosReplace, TheNewContentKeepsTheOldPermissions) {
  struct Case {
    mode_t old;
    mode_t mask;
    int sets;
  };
  for (const Case& c : {Case{0640, 022, 0}, Case{0604, 022, 0}, Case{0666, 022, 1},
                        Case{0600, 077, 0}, Case{0644, 077, 1}}) {
    for (const Way& way : Ways) {
      TempDir dir;
      const std::string host = dir.Write("OLD.TXT", "old");
      ASSERT_EQ(chmod(host.c_str(), c.old), 0);
      auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
      const mode_t was = umask(c.mask);
      RunOnMachine([&] {
        ModeLog log;
        uint16_t handle, done;
        ASSERT_EQ(way.open("D:\\OLD.TXT", handle), dos::Success);
        ASSERT_EQ(dos::Write(handle, "new", 3, done), dos::Success);
        ASSERT_EQ(dos::Close(handle), dos::Success);
        EXPECT_EQ(log.sets, c.sets) << std::oct << c.old << " under " << c.mask << ", " << way.what;
      }, config);
      umask(was);
      struct stat info;
      ASSERT_EQ(stat(host.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.old) << std::oct << c.old << " under " << c.mask;
      EXPECT_EQ(ReadHostFile(host), "new");
    }
  }
}

// The host's own calls, counting the files made and the leases asked for;
// a host without leases refuses them all.
class CreateLog : public platform::PosixFiles {
 public:
  explicit CreateLog(bool leases) : leases_(leases), previous_(platform::SetHostFiles(this)) {}
  ~CreateLog() override { platform::SetHostFiles(previous_); }
  int Open(const std::string& root, const std::string& path, int flags, mode_t mode) override {
    if (flags & O_CREAT) ++creates;
    return PosixFiles::Open(root, path, flags, mode);
  }
  int OnlyOpening(int fd) override {
    ++leaseAsks;
    if (leases_) return PosixFiles::OnlyOpening(fd);
    errno = EINVAL;
    return -1;
  }
  int creates = 0;
  int leaseAsks = 0;

 private:
  bool leases_;
  platform::HostFiles* previous_;
};

// Files written anew one after another in a folder: the old content of one,
// swapped out of its name, holds the next one's new content, so that only
// the first makes a host file. After a change of the folder from outside
// between them, an old content that another name shares, or one that
// another program still reads, it is never written into; where the host
// gives no leases, no old content is kept after the first try. Each name ends
// with its new content alone (none of the longer old bytes beneath it, a
// gap written past reads as nothing, its own handle reads back no more)
// and its own permissions, and nothing is left beside them after the run.
TEST(DosReplace, FilesWrittenAnewInTurnMakeOneHostFile) {
  struct Case {
    const char* what;
    bool changedOutside;  // a file made in the folder after the first
    bool firstShared;     // the first file has a second name outside the drive
    bool firstRead;       // the first file is open outside the program
    bool firstLabelled;   // the first file carries an extended attribute
    bool leases;          // the host gives leases
    int creates;
    int leaseAsks;
  };
  // Each file's new content is shorter than its old one, and the ones after
  // the first are written into the one before's old content.
  struct File {
    const char* name;
    mode_t mode;
    bool gap;       // 8 bytes skipped and a mark written after them
    bool readBack;  // read through its handle before the close
  };
  const File files[] = {{"FIRST.TXT", 0644, false, false},
                        {"SECOND.TXT", 0600, true, false},
                        {"THIRD.TXT", 0640, false, false},
                        {"FOURTH.TXT", 0644, false, true}};
  const std::string longOld = Pattern(200, 7);
  auto newOf = [](const File& f) {
    return "new of " + std::string(f.name) + (f.gap ? std::string(8, '\0') + "!" : "");
  };
  for (const Case& c : {Case{"one after another", false, false, false, false, true, 1, 3},
                        Case{"the folder changed between them", true, false, false, false, true, 4, 0},
                        Case{"the first one's old content shared", false, true, false, false, true, 2, 2},
                        Case{"the first one's old content still read", false, false, true, false, true, 2, 3},
                        Case{"the first one's old content labelled", false, false, false, true, true, 2, 3},
                        Case{"a host without leases", false, false, false, false, false, 4, 1}}) {
    for (const Way& way : Ways) {
      TempDir dir;
      const std::string drive = dir.MakeDir("drive");
      for (const File& f : files) {
        const std::string host = dir.Write(std::string("drive/") + f.name, longOld);
        ASSERT_EQ(chmod(host.c_str(), f.mode), 0);
      }
      if (c.firstShared) {
        ASSERT_EQ(link((drive + "/FIRST.TXT").c_str(), (dir / "outside.txt").c_str()), 0);
      }
      if (c.firstLabelled &&
          setxattr((drive + "/FIRST.TXT").c_str(), "user.origin", "first", 5, 0) != 0) {
        std::printf("no user attributes here (%s): \"%s\" not run\n", std::strerror(errno), c.what);
        continue;
      }
      const int reader = c.firstRead ? open((drive + "/FIRST.TXT").c_str(), O_RDONLY) : -1;
      // A folder's names are kept once it is older than a tick of the clock.
      usleep(30000);
      auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", drive}});
      RunOnMachine([&] {
        // Listed first, as a program lists a folder: its names are kept.
        dos::SearchRecord found;
        ASSERT_EQ(dos::FindFirst("D:\\*.*", 0, found), dos::Success);
        CreateLog log(c.leases);
        for (const File& f : files) {
          uint16_t handle, done;
          uint32_t at;
          ASSERT_EQ(way.open(std::string("D:\\") + f.name, handle), dos::Success)
              << c.what << ", " << way.what;
          const std::string text = std::string("new of ") + f.name;
          ASSERT_EQ(dos::Write(handle, text.data(), static_cast<uint16_t>(text.size()), done),
                    dos::Success);
          if (f.gap) {
            ASSERT_EQ(dos::Seek(handle, dos::SeekCurrent, 8, at), dos::Success);
            ASSERT_EQ(dos::Write(handle, "!", 1, done), dos::Success);
          }
          if (f.readBack) {
            char back[256];
            ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 0, at), dos::Success);
            ASSERT_EQ(dos::Read(handle, back, sizeof back, done), dos::Success);
            EXPECT_EQ(std::string(back, done), newOf(f)) << c.what << ", " << way.what;
          }
          ASSERT_EQ(dos::Close(handle), dos::Success);
          if (c.changedOutside && log.creates == 1) dir.Write("drive/OTHER.TXT", "other");
        }
        EXPECT_EQ(log.creates, c.creates) << c.what << ", " << way.what;
        EXPECT_EQ(log.leaseAsks, c.leaseAsks) << c.what << ", " << way.what;
      }, config);
      for (const File& f : files) {
        EXPECT_EQ(ReadHostFile(drive + "/" + f.name), newOf(f))
            << f.name << ", " << c.what << ", " << way.what;
        struct stat info;
        ASSERT_EQ(stat((drive + "/" + f.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, f.mode) << f.name << ", " << c.what;
        EXPECT_EQ(listxattr((drive + "/" + f.name).c_str(), nullptr, 0), 0) << f.name << ", " << c.what;
      }
      if (c.firstShared) {
        EXPECT_EQ(ReadHostFile(dir / "outside.txt"), longOld) << way.what;
      }
      if (reader >= 0) {
        char back[256];
        EXPECT_EQ(pread(reader, back, sizeof back, 0), 200) << way.what;
        EXPECT_EQ(std::string(back, 200), longOld) << way.what;
        close(reader);
      }
      EXPECT_EQ(HostNames(drive),
                std::string(c.changedOutside ? "FIRST.TXT FOURTH.TXT OTHER.TXT SECOND.TXT"
                                             : "FIRST.TXT FOURTH.TXT SECOND.TXT") +
                    " THIRD.TXT")
          << c.what << ", " << way.what;
    }
  }
}

// A new content that lost bytes is not put in place: on a disk that fills
// (through the fault seam, and on a real small file system) the old
// content stays, and nothing is left beside it.
TEST(DosReplace, ANewContentThatLostBytesLeavesTheOld) {
  const std::string old = Pattern(20000, 1);
  for (const Way& way : Ways) {
    TempDir dir;
    dir.Write("OLD.DAT", old);
    auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
    RunOnMachine([&] {
      uint16_t handle, done;
      ASSERT_EQ(way.open("D:\\OLD.DAT", handle), dos::Success) << way.what;
      HostFaults faults;
      faults.FillAfter(5000);
      const std::string data = Pattern(8000, 2);
      ASSERT_EQ(dos::Write(handle, data.data(), 8000, done), dos::Success) << way.what;
      EXPECT_EQ(done, 5000);
      EXPECT_EQ(dos::Close(handle), dos::Success);
    }, config);
    EXPECT_EQ(ReadHostFile(dir / "OLD.DAT"), old) << way.what;
    EXPECT_EQ(HostNames(dir.path()), "OLD.DAT") << way.what;
  }
}

TEST(DosReplace, ASmallFullFileSystemKeepsTheOldContent) {
  TempDir dir;
  const std::string small = dir.MakeDir("small");
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  }
  const std::string old = Pattern(150000, 3);
  {
    std::ofstream(small + "/OLD.DAT", std::ios::binary) << old;
  }
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", small}});
  bool shortWrite = false;
  RunOnMachine([&] {
    uint16_t handle, done = 0;
    ASSERT_EQ(dos::Create("D:\\OLD.DAT", 0, handle), dos::Success);
    const std::string data = Pattern(150000, 4);
    for (size_t at = 0; at < data.size() && !shortWrite; at += 10000) {
      ASSERT_EQ(dos::Write(handle, data.data() + at, 10000, done), dos::Success);
      shortWrite = done < 10000;
    }
    dos::Close(handle);
  }, config);
  EXPECT_TRUE(shortWrite) << "the file system did not hold both";
  EXPECT_EQ(ReadHostFile(small + "/OLD.DAT"), old);
  EXPECT_EQ(HostNames(small), "OLD.DAT");
  umount(small.c_str());
}

// A floppy that cannot hold both takes the new content in the old one's
// place when its room runs out, and goes on writing there, as DOS would.
TEST(DosReplace, AFloppyWithoutRoomForBothWritesInPlace) {
  TempDir dir;
  dir.Write("OLD.DAT", Pattern(300000, 5));
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_A", "floppy,360k:" + dir.path()}});
  const std::string data = Pattern(250000, 6);
  RunOnMachine([&] {
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("A:\\OLD.DAT", 0, handle), dos::Success);
    for (size_t at = 0; at < data.size(); at += 25000) {
      ASSERT_EQ(dos::Write(handle, data.data() + at, 25000, done), dos::Success);
      ASSERT_EQ(done, 25000) << "at " << at;
    }
    ASSERT_EQ(dos::Close(handle), dos::Success);
  }, config);
  EXPECT_EQ(ReadHostFile(dir / "OLD.DAT"), data);
  EXPECT_EQ(HostNames(dir.path()), "OLD.DAT");
}

// A file that shares its content with a name outside the drive (a hard
// link) is written anew without touching the other name's content.
TEST(DosReplace, AHardLinkOutsideTheDriveKeepsItsContent) {
  TempDir dir;
  dir.Write("outside.txt", "outside");
  dir.MakeDir("drive");
  ASSERT_EQ(link((dir / "outside.txt").c_str(), (dir / "drive/SHARED.TXT").c_str()), 0);
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir / "drive"}});
  RunOnMachine([&] {
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("D:\\SHARED.TXT", 0, handle), dos::Success);
    ASSERT_EQ(dos::Write(handle, "mine", 4, done), dos::Success);
    ASSERT_EQ(dos::Close(handle), dos::Success);
  }, config);
  EXPECT_EQ(ReadHostFile(dir / "drive/SHARED.TXT"), "mine");
  EXPECT_EQ(ReadHostFile(dir / "outside.txt"), "outside");
}

// Where no new content can be made beside such a file, it is not written
// over in place either: the other name would change too.
TEST(DosReplace, AHardLinkIsNeverWrittenOverInPlace) {
  TempDir dir;
  dir.Write("outside.txt", "outside");
  const std::string drive = dir.MakeDir("drive");
  ASSERT_EQ(link((dir / "outside.txt").c_str(), (drive + "/SHARED.TXT").c_str()), 0);
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", drive}});
  RunOnMachine([&] {
    HostFaults faults;
    // The folder refuses the new content beside the file.
    faults.Fail(testing_support::HostCall::Open, EACCES, 1, drive);
    uint16_t handle;
    EXPECT_EQ(dos::Create("D:\\SHARED.TXT", 0, handle), dos::AccessDenied);
  }, config);
  EXPECT_EQ(ReadHostFile(dir / "outside.txt"), "outside");
}

// What a program killed while it wrote leaves: the old content or the
// complete new one, and a leftover beside it that no listing shows and the
// next write of the folder removes.
TEST(DosReplace, AProgramKilledMidWriteLeavesOldOrNew) {
  TempDir dir;
  const std::string old = Pattern(400000, 7), fresh = Pattern(400000, 8);
  dir.Write("OLD.DAT", old);
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  std::mt19937 random(42);
  int oldSeen = 0, newSeen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int round = 0; round < 30 && std::chrono::steady_clock::now() < deadline; ++round) {
    pid_t child = fork();
    if (child == 0) {
      RunOnMachine([&] {
        uint16_t handle, done;
        if (dos::Create("D:\\OLD.DAT", 0, handle) != dos::Success) _exit(3);
        for (size_t at = 0; at < fresh.size(); at += 4000) {
          dos::Write(handle, fresh.data() + at, 4000, done);
        }
        dos::Close(handle);
      }, config);
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string now = ReadHostFile(dir / "OLD.DAT");
    ASSERT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes";
    (now == old ? oldSeen : newSeen)++;
    // Back to the old content for the next round.
    dir.Write("OLD.DAT", old);
  }
  EXPECT_GT(oldSeen + newSeen, 0);
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0x16), "OLD.DAT");
    uint16_t handle;
    ASSERT_EQ(dos::Create("D:\\NEW.TXT", 0, handle), dos::Success);
    ASSERT_EQ(dos::Close(handle), dos::Success);
  }, config);
  EXPECT_EQ(HostNames(dir.path()), "NEW.TXT OLD.DAT") << "the leftovers are gone";
}

// A signal that ends the run (the console runs this work from its handler)
// leaves the old content and nothing beside it.
TEST(DosReplace, AnEndingSignalLeavesNoNewContentBehind) {
  TempDir dir;
  dir.Write("OLD.TXT", "old");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  pid_t child = fork();
  if (child == 0) {
    RunOnMachine([&] {
      uint16_t handle, done;
      if (dos::Create("D:\\OLD.TXT", 0, handle) != dos::Success) _exit(3);
      dos::Write(handle, "new", 3, done);
      platform::RunAtEndingSignal();
      signal(SIGTERM, SIG_DFL);
      raise(SIGTERM);
    }, config);
    _exit(4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(ReadHostFile(dir / "OLD.TXT"), "old");
  EXPECT_EQ(HostNames(dir.path()), "OLD.TXT");
}

// DOS counts sizes in 32 bits: a host file of 4 GiB or more is the largest
// size DOS can tell, in a search and at its end, so that no limit on a
// size is passed by a size that wrapped.
TEST(DosReplace, ASizeOver4GiBIsTheLargestDosSize) {
  TempDir dir;
  const std::string big = dir.Write("BIG.TXT");
  fs::resize_file(big, 4294967309u);
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    dos::SearchRecord record;
    ASSERT_EQ(dos::FindFirst("D:\\BIG.TXT", 0, record), dos::Success);
    EXPECT_EQ(record.size, 0xFFFFFFFFu);
    uint16_t handle;
    uint32_t end = 0;
    ASSERT_EQ(dos::Open("D:\\BIG.TXT", dos::OpenRead, handle), dos::Success);
    ASSERT_EQ(dos::Seek(handle, dos::SeekEnd, 0, end), dos::Success);
    EXPECT_EQ(end, 0xFFFFFFFFu);
    dos::Close(handle);
  }, config);
}

// A file-size limit is a full disk: the write that meets it is short, and
// the program is not killed.
TEST(DosReplace, AFileSizeLimitIsAFullDisk) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  pid_t child = fork();
  if (child == 0) {
    struct rlimit limit {50 * 1024, 50 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    uint32_t written = 0;
    RunOnMachine([&] {
      uint16_t handle, done;
      if (dos::Create("D:\\BIG.DAT", 0, handle) != dos::Success) _exit(3);
      const std::string data = Pattern(4096, 9);
      for (int i = 0; i < 15; ++i) {
        if (dos::Write(handle, data.data(), 4096, done) != dos::Success) _exit(4);
        written += done;
      }
      if (dos::Close(handle) != dos::Success) _exit(5);
    }, config);
    _exit(written == 50 * 1024 ? 0 : 6);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::file_size(dir / "BIG.DAT"), 50u * 1024);
}

}  // namespace
