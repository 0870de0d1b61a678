// Bad master disks and failing destinations against the whole QARVINST, one
// table: what the user sees at the end, and what holds on disk. The master
// disk is never changed, every file in the destination is a whole copy of
// its master, and a failed installation never says it is complete.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "install/driver.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "tests/install/install_fixture.h"
#include "tests/support/host_faults.h"
#include "tests/support/program_run.h"

namespace install_test {
namespace {

const char TagFile[] =
    "@NewDisk @Removable\r\n"
    "MAIN.EXE\r\n"
    "README\r\n"
    "@Select\r\n"
    "@CopyQpds\r\n";

// The one master disk in A:, C: a hard disk.
Machine OneMasterDisk(const std::string& tag) {
  Machine m = MasterInA();
  fs::path program = ProgramDisk(m, tag, Pattern(70000, 1));
  WriteFile(program / "A.QPD", Driver({"Alpha Dot"}));
  return m;
}

std::map<fs::path, std::string> Files(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files[fs::relative(it->path(), folder)] = ReadFile(it->path());
  }
  return files;
}

const char Complete[] = "--- Installation complete. ---";

struct Case {
  const char* what;
  std::string tag;
  std::function<void(Machine&)> setup;  // may be empty
  const char* destination;             // typed over C:\QARV3; nullptr keeps it
  const char* dest;                    // the destination's folder below the base
  int code;
  const char* message;                 // the first row at the end
  std::set<std::string> copied;        // the destination's files afterwards
  std::vector<const char*> shown = {};  // on the way, in this order
  // The file the end message names may stay behind cut short, as DOS left
  // it when the disk filled: the start of its master, and nothing else.
  const char* cut = nullptr;
};

// QARVINST from the start, every screen after a key kept; the master disks
// are checked once the run has ended.
class FaultRun : public MasterDisksUnchanged, public testing_support::ProgramRun {
 public:
  explicit FaultRun(const Machine& m) : MasterDisksUnchanged(m.base) {
    config = m.config;
    Start(install::QarvInstMain);
    keepScreens = true;
  }
};

// The destination typed when the row names one, then every question
// answered the plain way and Abort in the Retry box, to the end.
void Install(FaultRun& run, const Case& c) {
  PassDestination(run, c.destination);
  for (int i = 0; i < 10 && !run.console.Ended(); ++i) {
    if (run.Shows("Retry or Abort")) {
      run.Press('a');
    } else if (run.Shows("does not exist.")) {
      run.Press('y');
    } else if (run.Shows("Select Printer")) {
      run.Press(key::Enter);
    } else if (run.Shows("select additional printers")) {
      run.Press('n');
    } else if (run.Shows("View Readme")) {
      run.Press(key::Esc);
    } else {
      break;
    }
  }
}

void ExpectEnding(FaultRun& run, const Case& c) {
  EXPECT_TRUE(run.console.Ended()) << run.Screen();
  EXPECT_EQ(run.console.ExitCode(), c.code);
  // Abort in the Retry box, and only that, is named after the last screen.
  const std::vector<std::string> notes = platform::ClosingNotes(run.console.machine());
  if (c.code == dos::AbortExitCode) {
    EXPECT_EQ(notes, std::vector<std::string>{
                         "The run was ended by Abort in a disk error box (exit code 255)."});
  } else if (c.code != 0) {
    EXPECT_TRUE(notes.empty()) << c.what << ": " << notes.front();
  }
  if (c.message) {
    EXPECT_EQ(run.Rows(0, 1).find(c.message), 0u) << run.Screen();
  }
  if (c.code != 0) {
    EXPECT_EQ(run.seen.find(Complete), std::string::npos);
  }
  run.ExpectShownInOrder(c.shown);
}

using FileMap = std::map<fs::path, std::string>;

// Each file of the destination is its master whole, or was there before
// and is as it was; the names are those the row gives.
void ExpectDestination(const Case& c, const FileMap& master, const FileMap& before,
                       const FileMap& after) {
  std::set<std::string> names;
  for (const auto& [path, bytes] : after) {
    names.insert(path.string());
    // A copy is its master whole; what was there before and is not the
    // set's stays as it was.
    auto from = master.find(path);
    if (c.cut && path == c.cut) {
      EXPECT_TRUE(bytes.size() < from->second.size() &&
                  from->second.compare(0, bytes.size(), bytes) == 0)
          << path << ": " << bytes.size() << " bytes";
    } else if (from != master.end()) {
      EXPECT_TRUE(bytes == from->second) << path << ": " << bytes.size() << " bytes, not "
                                         << from->second.size();
    } else {
      // Not the set's: as it was, or a disk's own marker the row names.
      auto old = before.find(path);
      if (old != before.end()) {
        EXPECT_TRUE(old->second == bytes) << path;
      }
    }
  }
  EXPECT_EQ(names, c.copied);
}

void RunAndCheck(const Case& c) {
  Machine m = OneMasterDisk(c.tag);
  if (c.setup) c.setup(m);
  const auto master = Files(m.Folder("program"));
  const auto before = Files(m.base / c.dest);
  FaultRun run(m);
  Install(run, c);
  ExpectEnding(run, c);
  EXPECT_EQ(Files(m.Folder("program")), master) << "the master disk changed";
  ExpectDestination(c, master, before, Files(m.base / c.dest));
}

TEST(QarvInstFaults, BadMasterDisksAndFailingDestinations) {
  const char* complete = Complete;
  const Case cases[] = {
      {"a whole set", TagFile, nullptr, nullptr, "c/QARV3", 0, complete,
       {"MAIN.EXE", "README", "A.QPD"}},
      {"a driver with a wrong signature and one cut short are left out", TagFile,
       [](Machine& m) {
         WriteFile(m.Folder("program") / "BAD.QPD", Driver({"Zeta Broken"}, "QPD.0000"));
         WriteFile(m.Folder("program") / "CUT.QPD", Driver({"Omega Cut"}).substr(0, 20));
       },
       nullptr, "c/QARV3", 0, complete, {"MAIN.EXE", "README", "A.QPD"}},
      {"a tag file with unknown words, comments, blank and indented lines",
       "@NewDisk @Removable @Bogus\r\n# a comment\r\n\r\n   \r\n   MAIN.EXE\r\n@Nothing\r\n"
       "  # indented\r\nREADME\r\n@Select\r\n@CopyQpds\r\n",
       nullptr, nullptr, "c/QARV3", 0, complete, {"MAIN.EXE", "README", "A.QPD"}},
      // A name that matches nothing copies nothing, and says nothing.
      {"a file the tag file names is not on the master disk",
       "@NewDisk @Removable\r\nMAIN.EXE\r\nEXTRA.DAT\r\nREADME\r\n@Select\r\n@CopyQpds\r\n",
       nullptr, nullptr, "c/QARV3", 0, complete, {"MAIN.EXE", "README", "A.QPD"}},
      {"a destination floppy too small", TagFile,
       [](Machine& m) {
         m.Drive('B', "floppy,360k:{b}");
         m.Folder("b");
         WriteFile(m.Folder("program") / "MAIN.EXE", Pattern(400000));
       },
       "B:", "b", 4, "Cannot copy file (MAIN.EXE) -- out of disk space.", {"MAIN.EXE", "QARV1"}, {},
       "MAIN.EXE"},
      {"a write-protected destination: Abort in the Retry box", TagFile,
       [](Machine& m) {
         m.Drive('C', "fixed,ro:{c}");
         m.Folder("c/QARV3");
       },
       nullptr, "c/QARV3", dos::AbortExitCode, nullptr, {},
       {"Write-protected disk. Drive C:"}},
      {"a destination that holds files: the set's are replaced, the others stay", TagFile,
       [](Machine& m) {
         WriteFile(m.Folder("c/QARV3") / "MAIN.EXE", "old main");
         WriteFile(m.Folder("c/QARV3") / "MINE.DOC", "mine");
       },
       nullptr, "c/QARV3", 0, complete, {"MAIN.EXE", "README", "A.QPD", "MINE.DOC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunAndCheck(c);
  }
}

// A destination disk that fills while a file of an older installation is
// written over: the file is still the older one, the copy is named as the
// one that failed, and the installation is not called complete. On a real
// small file system, where the tests may mount one.
TEST(QarvInstFaults, AFullDiskKeepsTheOlderInstallationsFile) {
  Machine m = OneMasterDisk(TagFile);
  const fs::path small = m.Folder("d");
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  }
  m.Drive('D', "fixed:{d}");
  WriteFile(small / "MAIN.EXE", Pattern(100000, 2));
  const Case c{"a full destination", TagFile, nullptr, "D:", "d", 4,
               "Cannot copy file (MAIN.EXE) -- out of disk space.", {"MAIN.EXE"}};
  const auto master = Files(m.Folder("program"));
  const auto before = Files(small);
  {
    FaultRun run(m);
    Install(run, c);
    ExpectEnding(run, c);
  }
  EXPECT_EQ(Files(small), before) << "the older installation's file changed";
  umount(small.c_str());
}

// The host's limit on open files reached: the installation ends saying so,
// rather than taking the master disk for no installation disk.
TEST(QarvInstFaults, TooManyOpenFilesIsSaidAsSuch) {
  Machine m = OneMasterDisk(TagFile);
  testing_support::HostFaults faults;
  faults.Fail(testing_support::HostCall::Open, EMFILE);
  FaultRun run(m);
  EXPECT_TRUE(run.console.Ended()) << run.Screen();
  EXPECT_EQ(run.console.ExitCode(), 6);
  EXPECT_NE(run.Rows(0, 1).find("-- too many files are open."), std::string::npos) << run.Screen();
  EXPECT_EQ(run.seen.find(Complete), std::string::npos);
}

}  // namespace
}  // namespace install_test
