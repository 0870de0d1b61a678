// Host links inside a drive's folder: one that leads out of the folder is
// not there for DOS; one that stays inside is what it leads to. Both with
// openat2 and with the walk one name at a time that stands in for it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/dos/dos.h"
#include "platform/disks/host_files.h"
#include "tests/platform/dos_fixture.h"

namespace {

namespace fs = std::filesystem;
using dos_test::TempDir;
using testing_support::RunOnMachine;

// Gives the content or "error N" as one string, so that a table can hold either result. One read
// of up to 64 bytes is enough for the short files used here; a longer file would be cut.
std::string ReadAll(const std::string& path) {
  uint16_t handle = 0, done = 0;
  uint16_t error = dos::Open(path, dos::OpenRead, handle);
  if (error != dos::Success) return "error " + std::to_string(error);
  char buffer[64];
  dos::Read(handle, buffer, sizeof buffer, done);
  dos::Close(handle);
  return std::string(buffer, done);
}

// Returns the error of Create, or that of Close once the file was made. The content's length must
// fit in 16 bits.
uint16_t CreateWith(const std::string& path, const std::string& content) {
  uint16_t handle, done;
  uint16_t error = dos::Create(path, 0, handle);
  if (error != dos::Success) return error;
  dos::Write(handle, content.data(), static_cast<uint16_t>(content.size()), done);
  return dos::Close(handle);
}

TEST(DosLinks, ALinkNeverLeadsOutOfItsDrive) {
  // Both ways of resolving a path must give the same answers, so the test runs once with each; how
  // names the way in a failure message.
  for (bool checkResolved : {false, true}) {
    const char* how = checkResolved ? "walked" : "openat2";
    TempDir dir;
    dir.Write("outside/secret.txt", "secret");
    dir.Write("drive/real/file.txt", "inside");
    dir.MakeDir("drive/sub");
    const std::string drive = dir / "drive";
    fs::create_symlink("../outside/secret.txt", drive + "/passwd");
    fs::create_symlink(dir / "outside/secret.txt", drive + "/abs.txt");
    fs::create_symlink("../outside", drive + "/out");
    fs::create_symlink(dir / "outside", drive + "/absout");
    // Its target does not exist. A Create that followed the link would make outside/new.txt, which
    // is looked for at the end.
    fs::create_symlink("../outside/new.txt", drive + "/dangling.txt");
    fs::create_symlink("real/file.txt", drive + "/inner.txt");
    // An absolute target that lies within the drive, and below it a relative one that goes up with
    // ".." and stays inside: neither form alone makes a link lead out.
    fs::create_symlink(drive + "/real", drive + "/absin");
    fs::create_symlink("../real/file.txt", drive + "/sub/up.txt");

    platform::PosixFiles files(checkResolved);
    // Put in place before the machine starts and replaced by the previous one after it has ended,
    // since files lives only to the end of this round.
    platform::HostFiles* previous = platform::SetHostFiles(&files);
    RunOnMachine([&] {
      EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrDirectory), "ABSIN INNER.TXT REAL SUB")
          << how;
      struct Case {
        const char* path;
        const char* content;  // what reading it gives
      };
      // A link that leads out as the last name gives error 2, file not found; one used as a
      // directory on the way gives error 3, path not found.
      const Case reads[] = {
          {"D:\\PASSWD", "error 2"},           {"D:\\passwd", "error 2"},
          {"D:\\ABS.TXT", "error 2"},          {"D:\\OUT\\SECRET.TXT", "error 3"},
          {"D:\\ABSOUT\\SECRET.TXT", "error 3"}, {"D:\\INNER.TXT", "inside"},
          {"D:\\ABSIN\\FILE.TXT", "inside"},   {"D:\\SUB\\UP.TXT", "inside"},
      };
      for (const Case& c : reads) EXPECT_EQ(ReadAll(c.path), c.content) << how << ": " << c.path;

      // Making a file on such a link's name is refused: it neither overwrites the target nor
      // replaces the link.
      EXPECT_EQ(CreateWith("D:\\passwd", "overwritten"), dos::AccessDenied) << how;
      EXPECT_EQ(CreateWith("D:\\dangling.txt", "made"), dos::AccessDenied) << how;
      EXPECT_EQ(CreateWith("D:\\OUT\\SECRET.TXT", "overwritten"), dos::PathNotFound) << how;
      EXPECT_EQ(CreateWith("D:\\ABSOUT\\NEW.TXT", "made"), dos::PathNotFound) << how;
      EXPECT_EQ(dos::MakeDir("D:\\OUT\\NEW"), dos::PathNotFound) << how;
      EXPECT_EQ(dos::ChangeDir("D:\\OUT"), dos::PathNotFound) << how;
      // Deleting must not reach the target nor remove the link; the host checks below find both
      // still there.
      EXPECT_EQ(dos::Delete("D:\\passwd"), dos::FileNotFound) << how;
      EXPECT_EQ(dos::SetAttributes("D:\\passwd", dos::AttrReadOnly), dos::FileNotFound) << how;
      dos::SearchRecord record;
      EXPECT_EQ(dos::FindFirst("D:\\OUT\\*.*", 0, record), dos::PathNotFound) << how;

      // A link within the drive is what it leads to.
      EXPECT_EQ(CreateWith("D:\\INNER.TXT", "changed"), dos::Success) << how;
      // The current directory is then a link. Relative names go through it, so NEW.TXT ends up in
      // the folder real.
      ASSERT_EQ(dos::ChangeDir("D:\\ABSIN"), dos::Success) << how;
      EXPECT_EQ(ReadAll("FILE.TXT"), "changed") << how;
      EXPECT_EQ(CreateWith("NEW.TXT", "new"), dos::Success) << how;
      // Deleting removes the link alone: real/file.txt still holds "changed" afterwards.
      EXPECT_EQ(dos::Delete("D:\\INNER.TXT"), dos::Success) << how << ": the link goes";
    }, dos_test::Config(drive, {{"QARV_DRIVE_D", drive}}));
    platform::SetHostFiles(previous);

    EXPECT_EQ(dos_test::ReadHostFile(dir / "outside/secret.txt"), "secret") << how;
    EXPECT_FALSE(fs::exists(dir / "outside/new.txt")) << how;
    EXPECT_FALSE(fs::exists(dir / "outside/NEW")) << how;
    EXPECT_EQ(dos_test::ReadHostFile(drive + "/real/file.txt"), "changed") << how;
    EXPECT_EQ(dos_test::ReadHostFile(drive + "/real/NEW.TXT"), "new") << how;
    EXPECT_FALSE(fs::is_symlink(drive + "/inner.txt")) << how;
    EXPECT_TRUE(fs::is_symlink(drive + "/passwd")) << how;
  }
}

// A folder beside the drive's whose name begins with the drive folder's
// name (drive2 beside drive) lies outside the drive all the same.
TEST(DosLinks, AFolderWhoseNameBeginsWithTheDrivesIsOutside) {
  for (bool checkResolved : {false, true}) {
    const char* how = checkResolved ? "walked" : "openat2";
    TempDir dir;
    dir.Write("drive2/secret.txt", "secret");
    dir.MakeDir("drive2/inner");
    dir.Write("drive/FILE.TXT", "inside");
    const std::string drive = dir / "drive";
    // Links to the neighbour in both forms, to the folder and to a file in it. For the absolute
    // ones a plain comparison of beginnings would take ".../drive2" for a place in ".../drive".
    fs::create_symlink("../drive2", drive + "/twin");
    fs::create_symlink(dir / "drive2", drive + "/abstwin");
    fs::create_symlink("../drive2/secret.txt", drive + "/twin.txt");
    fs::create_symlink(dir / "drive2/secret.txt", drive + "/abstwin.txt");
    fs::create_symlink("../drive2/new.txt", drive + "/new.txt");

    platform::PosixFiles files(checkResolved);
    platform::HostFiles* previous = platform::SetHostFiles(&files);
    RunOnMachine([&] {
      // Hidden entries are asked for as well, so the links are not merely hidden: they are not
      // listed at all.
      EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrDirectory | dos::AttrHidden), "FILE.TXT")
          << how;
      for (const char* path : {"D:\\TWIN.TXT", "D:\\ABSTWIN.TXT"}) {
        EXPECT_EQ(ReadAll(path), "error 2") << how << ": " << path;
      }
      for (const char* path : {"D:\\TWIN\\SECRET.TXT", "D:\\ABSTWIN\\SECRET.TXT"}) {
        EXPECT_EQ(ReadAll(path), "error 3") << how << ": " << path;
      }
      dos::SearchRecord record;
      EXPECT_EQ(dos::FindFirst("D:\\TWIN\\*.*", dos::AttrDirectory, record), dos::PathNotFound)
          << how;
      EXPECT_EQ(dos::FindFirst("D:\\ABSTWIN\\*.*", dos::AttrDirectory, record), dos::PathNotFound)
          << how;
      EXPECT_EQ(CreateWith("D:\\twin.txt", "overwritten"), dos::AccessDenied) << how;
      EXPECT_EQ(CreateWith("D:\\new.txt", "made"), dos::AccessDenied) << how;
      EXPECT_EQ(CreateWith("D:\\TWIN\\NEW.TXT", "made"), dos::PathNotFound) << how;
      EXPECT_EQ(CreateWith("D:\\ABSTWIN\\SECRET.TXT", "overwritten"), dos::PathNotFound) << how;
      EXPECT_EQ(dos::MakeDir("D:\\ABSTWIN\\NEW"), dos::PathNotFound) << how;
      // INNER exists in the neighbour, so the error comes from the link on the way and not from a
      // missing folder.
      EXPECT_EQ(dos::ChangeDir("D:\\TWIN\\INNER"), dos::PathNotFound) << how;
      EXPECT_EQ(dos::Delete("D:\\TWIN\\SECRET.TXT"), dos::PathNotFound) << how;
      uint8_t attributes;
      EXPECT_EQ(dos::GetAttributes("D:\\ABSTWIN.TXT", attributes), dos::FileNotFound) << how;
    }, dos_test::Config(drive, {{"QARV_DRIVE_D", drive}}));
    platform::SetHostFiles(previous);

    EXPECT_EQ(dos_test::ReadHostFile(dir / "drive2/secret.txt"), "secret") << how;
    EXPECT_FALSE(fs::exists(dir / "drive2/new.txt")) << how;
    EXPECT_FALSE(fs::exists(dir / "drive2/NEW.TXT")) << how;
    EXPECT_FALSE(fs::exists(dir / "drive2/NEW")) << how;
  }
}

// Someone who can write into the drive's folder keeps swapping one of its
// folders with a link to a folder outside, while DOS opens, lists and
// creates files there: nothing outside is ever read, listed or made.
TEST(DosLinks, AFolderSwappedForALinkOutsideNeverLeadsOut) {
  for (bool checkResolved : {false, true}) {
    const char* how = checkResolved ? "walked" : "openat2";
    TempDir dir;
    // The same name exists inside with other content, so what a read returns tells which folder it
    // came from.
    dir.Write("outside/CHART.TXT", "outside");
    dir.Write("outside/SECRET.TXT", "secret");
    dir.Write("drive/SRC/CHART.TXT", "inside");
    const std::string drive = dir / "drive";
    // An absolute link, which openat2 leaves to the walk.
    fs::create_symlink(dir / "outside", drive + "/SWAP");
    const std::string src = drive + "/SRC", swap = drive + "/SWAP";

    // The swapping runs in a process of its own, started before the machine, and goes on until the
    // parent kills it.
    pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      // RENAME_EXCHANGE swaps the two names in one step, so SRC exists at every moment, either as
      // the folder or as the link.
      for (;;) renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    }
    platform::PosixFiles files(checkResolved);
    platform::HostFiles* previous = platform::SetHostFiles(&files);
    int tries = 0, opened = 0;
    RunOnMachine([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      // Ends after 3000 tries or two seconds, whichever comes first, so a slow host does not hold
      // up the tests.
      for (; tries < 3000 && std::chrono::steady_clock::now() < deadline; ++tries) {
        const std::string read = ReadAll("D:\\SRC\\CHART.TXT");
        // An error is a fair answer when the link is there; only the outside content is wrong. A
        // failed ASSERT leaves just this lambda, so the clean-up after the run still happens.
        ASSERT_NE(read, "outside") << how << ", try " << tries;
        opened += read == "inside";
        ASSERT_EQ(dos_test::FindAll("D:\\SRC\\*.*", 0).find("SECRET"), std::string::npos)
            << how << ", try " << tries;
        // The result is not looked at, as it depends on which of the two is in place. The listing
        // of the outside folder at the end shows whether a file was made there.
        CreateWith("D:\\SRC\\N" + std::to_string(tries) + ".TXT", "made");
      }
    }, dos_test::Config(drive, {{"QARV_DRIVE_D", drive}}));
    platform::SetHostFiles(previous);
    // The child loops for ever, so it must be killed, and waited for, before the folders are
    // examined and removed.
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);

    std::vector<std::string> outside;
    for (const auto& e : fs::directory_iterator(dir / "outside")) {
      outside.push_back(e.path().filename().string());
    }
    // directory_iterator promises no order, and the comparison needs one.
    std::sort(outside.begin(), outside.end());
    EXPECT_EQ(outside, (std::vector<std::string>{"CHART.TXT", "SECRET.TXT"})) << how;
    // Without one successful read the checks above would pass by refusing everything, and would
    // show nothing.
    EXPECT_GT(opened, 0) << how << ": the folder was never inside in " << tries << " tries";
  }
}

// A folder looked into by one service and replaced before the next is, at
// the next, the one that is there now: another folder, a link to one
// outside (never followed), a link to one inside (followed).
TEST(DosLinks, AFolderReplacedBetweenServicesIsSeenAsItIsNow) {
  // replace changes the host folder behind the machine's back; the two flags say whether OLD.TXT
  // and NEW.TXT must be found in SUB afterwards.
  struct Case {
    const char* how;
    std::function<void(const std::string& sub, const TempDir& dir)> replace;
    bool oldFound, newFound;
  };
  const Case cases[] = {
      {"renamed away, another made",
       [](const std::string& sub, const TempDir& dir) {
         fs::rename(sub, dir / "drive/OLD");
         dir.Write("drive/SUB/NEW.TXT", "new");
       },
       false, true},
      {"a link to a folder outside",
       [](const std::string& sub, const TempDir&) {
         fs::remove_all(sub);
         fs::create_symlink("../outside", sub);
       },
       false, false},
      {"a link to a folder inside",
       [](const std::string& sub, const TempDir&) {
         fs::remove_all(sub);
         fs::create_symlink("INNER", sub);
       },
       false, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Has the same name as the file in SUB: if the link to outside were followed, OLD.TXT would
    // still be found and the second case would fail.
    dir.Write("outside/OLD.TXT", "outside");
    dir.Write("drive/SUB/OLD.TXT", "old");
    dir.Write("drive/INNER/NEW.TXT", "inner");
    const std::string drive = dir / "drive";
    RunOnMachine([&] {
      dos::SearchRecord found;
      // These two calls look into SUB first, so that anything remembered about the folder is out
      // of date once it is replaced.
      ASSERT_EQ(dos::FindFirst("D:\\SUB\\OLD.TXT", 0, found), dos::Success) << c.how;
      ASSERT_EQ(ReadAll("D:\\SUB\\OLD.TXT"), "old") << c.how;
      c.replace(drive + "/SUB", dir);
      EXPECT_EQ(dos::FindFirst("D:\\SUB\\OLD.TXT", 0, found) == dos::Success, c.oldFound)
          << c.how;
      EXPECT_EQ(dos::FindFirst("D:\\SUB\\NEW.TXT", 0, found) == dos::Success, c.newFound)
          << c.how;
    }, dos_test::Config(drive, {{"QARV_DRIVE_D", drive}}));
  }
}

// What body returns, from a child process given seconds to end: "timed
// out" where it did not.
std::string WithinSeconds(int seconds, const std::function<std::string()>& body) {
  // The body runs in a forked child, which sends its string through a pipe. A call that blocks for
  // ever then costs the time limit and not the whole test run. Failed checks inside the child do
  // not reach the parent: only the string does.
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string out = body();
    ssize_t ignored = write(fds[1], out.data(), out.size());
    (void)ignored;
    // Leaves without the exit handlers, which belong to the parent's test run and must not run
    // twice.
    _exit(0);
  }
  // The parent's copy of the writing end must be closed, or the read below would not see the end
  // of the data when the child exits.
  close(fds[1]);
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    // Waits only for the time still left, so several pieces of output cannot stretch the limit. A
    // poll that times out or fails leaves ended false, which counts as timed out.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) out.append(buffer, static_cast<size_t>(n));
    ended = n <= 0;
  }
  close(fds[0]);
  if (!ended) {
    kill(child, SIGKILL);
    out = "timed out";
  }
  // Waits in both cases, killed or ended by itself, so that no zombie is left.
  waitpid(child, nullptr, 0);
  return out;
}

// The host's own calls, except that a file is made a FIFO right before it
// is opened: after DOS looked it up as a file.
class FifoBeforeOpen : public platform::PosixFiles {
 public:
  FifoBeforeOpen(bool checkResolved, std::string path)
      : PosixFiles(checkResolved), path_(std::move(path)) {}
  // path is compared with the full host path. The swap comes after the service's lookup and just
  // before the real open, the moment that a check made earlier cannot cover.
  int Open(const std::string& root, const std::string& path, int flags, mode_t mode) override {
    if (path == path_) {
      unlink(path.c_str());
      mkfifo(path.c_str(), 0666);
    }
    return PosixFiles::Open(root, path, flags, mode);
  }

 private:
  std::string path_;
};

// A FIFO swapped in for a file between its lookup and its open is refused
// as a file DOS cannot open (error 5), at once: the open never waits for
// the other end.
TEST(DosLinks, AFifoSwappedInBeforeTheOpenIsRefusedAtOnce) {
  for (bool checkResolved : {false, true}) {
    const char* how = checkResolved ? "walked" : "openat2";
    // A blocking open of a FIFO waits for a writer when reading and for a reader when writing, so
    // both directions are tried.
    for (uint8_t access : {dos::OpenRead, dos::OpenWrite}) {
      TempDir dir;
      dir.Write("drive/SRC/CHART.TXT", "a chart");
      const std::string drive = dir / "drive";
      // The host calls are replaced within the child. An open that waited would give "timed out"
      // here, which differs from the error number expected.
      std::string answer = WithinSeconds(5, [&] {
        FifoBeforeOpen files(checkResolved, drive + "/SRC/CHART.TXT");
        platform::HostFiles* previous = platform::SetHostFiles(&files);
        std::string out;
        RunOnMachine([&] {
          uint16_t handle = 0;
          out = std::to_string(dos::Open("D:\\SRC\\CHART.TXT", access, handle));
        }, dos_test::Config(drive, {{"QARV_DRIVE_D", drive}}));
        platform::SetHostFiles(previous);
        return out;
      });
      EXPECT_EQ(answer, std::to_string(dos::AccessDenied)) << how << ", access " << int{access};
    }
  }
}

}  // namespace
