// One table of DOS behaviour, run against every kind of disk the DOS layer
// serves: a host folder as a fixed drive, a floppy folder whose capacity is
// counted, and a FAT12 image in a floppy drive. Each kind starts with the
// same files, put there by the host (folders) or by mtools (the image).
// Where the kinds differ, the row names the kinds it holds for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/state.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/disk_tools.h"
#include "tests/support/host_faults.h"

namespace {

using dos_test::TempDir;
using testing_support::HostFaults;
using testing_support::MustSh;
using testing_support::RunOnMachine;

enum class Kind { HostFolder, FloppyFolder, FloppyImage };

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::HostFolder:
      return "HostFolder";
    case Kind::FloppyFolder:
      return "FloppyFolder";
    case Kind::FloppyImage:
      return "FloppyImage";
  }
  return "?";
}

// The kinds a row holds for.
enum Kinds : unsigned {
  OnHostFolder = 1,
  OnFloppyFolder = 2,
  OnImage = 4,
  OnFolders = OnHostFolder | OnFloppyFolder,
  OnFloppies = OnFloppyFolder | OnImage,
  OnAll = OnFolders | OnImage,
};

// The kind as the test's name carries it.
std::string KindName(const ::testing::TestParamInfo<Kind>& param) { return NameOf(param.param); }

unsigned BitOf(Kind kind) {
  switch (kind) {
    case Kind::HostFolder:
      return OnHostFolder;
    case Kind::FloppyFolder:
      return OnFloppyFolder;
    case Kind::FloppyImage:
      return OnImage;
  }
  return 0;
}

// Kinds print as their names.
void PrintTo(Kind kind, std::ostream* out) { *out << NameOf(kind); }

// The outcomes of steps taken in order, blank-separated.
std::string Seq(std::initializer_list<std::string> steps) {
  std::string out;
  for (const std::string& step : steps) out += (out.empty() ? "" : " ") + step;
  return out;
}

std::string ErrorText(uint16_t error) { return "error " + std::to_string(error); }
std::string Outcome(uint16_t error) { return error == dos::Success ? "ok" : ErrorText(error); }

// What reading the file gives: its bytes, or the error of the open.
std::string Content(const std::string& path) {
  uint16_t handle, done = 0;
  uint16_t error = dos::Open(path, dos::OpenRead, handle);
  if (error != dos::Success) return ErrorText(error);
  char buffer[256];
  error = dos::Read(handle, buffer, sizeof buffer, done);
  dos::Close(handle);
  return error != dos::Success ? ErrorText(error) : std::string(buffer, done);
}

std::string OpenFor(const std::string& path, uint8_t mode) {
  uint16_t handle;
  uint16_t error = dos::Open(path, mode, handle);
  if (error == dos::Success) dos::Close(handle);
  return Outcome(error);
}

// Creates the file (as create-new where asked) holding content.
std::string CreateWith(const std::string& path, const std::string& content,
                       bool mustBeNew = false) {
  uint16_t handle, done;
  uint16_t error = mustBeNew ? dos::CreateNew(path, 0, handle) : dos::Create(path, 0, handle);
  if (error != dos::Success) return ErrorText(error);
  dos::Write(handle, content.data(), static_cast<uint16_t>(content.size()), done);
  return Outcome(dos::Close(handle));
}

// The attribute byte as letters, "R H S V D A" in that order.
std::string Letters(uint8_t attributes) {
  std::string out;
  const std::pair<uint8_t, char> bits[] = {{dos::AttrReadOnly, 'R'},  {dos::AttrHidden, 'H'},
                                           {dos::AttrSystem, 'S'},    {dos::AttrVolume, 'V'},
                                           {dos::AttrDirectory, 'D'}, {dos::AttrArchive, 'A'}};
  for (auto [bit, letter] : bits) {
    if (!(attributes & bit)) continue;
    if (!out.empty()) out += ' ';
    out += letter;
  }
  return out;
}

std::string AttributesOf(const std::string& path) {
  uint8_t attributes = 0;
  uint16_t error = dos::GetAttributes(path, attributes);
  return error != dos::Success ? ErrorText(error) : Letters(attributes);
}

// The names a search finds, or its error when it finds none.
std::string Names(const std::string& pattern, uint8_t attributes) {
  dos::SearchRecord record;
  uint16_t error = dos::FindFirst(pattern, attributes, record);
  if (error != dos::Success) return ErrorText(error);
  std::string names = record.name;
  while (dos::FindNext(record) == dos::Success) names += std::string(" ") + record.name;
  return names;
}

// A row of the table: what it shows, the kinds it holds for, and what
// running it on the drive ("A:" or "D:") gives.
struct Row {
  const char* what;
  unsigned kinds;
  std::function<std::string(const std::string& drive)> run;
  const char* expected;
};

// What the critical-error handler was asked; it answers Fail.
struct CriticalLog {
  int calls = 0;
  uint8_t errorClass = 0, drive = 0xFF, code = 0xFF;
};
CriticalLog criticalLog;

uint8_t LogAndFail(uint8_t errorClass, uint8_t drive, uint8_t code) {
  ++criticalLog.calls;
  criticalLog.errorClass = errorClass;
  criticalLog.drive = drive;
  criticalLog.code = code;
  return 3;
}

// A drive of one kind holding the starting files, on a fresh machine for
// each run:
//   SECRET~1      hidden ("secret"; a dot-file ".secret" on a folder)
//   LOCKED.TXT    read-only ("keep")
//   LONGNA~1.TEX  "Long name.text" ("long"; an alias on a folder, the
//                 short name mtools gave it on the image)
//   README.TXT    "readme"
//   NAMES\        README.TXT ("upper"); on a folder also readme.txt
//                 ("lower") and a.b.c ("dots"), which take aliases
//   SUB\          INNERFIL.TXT ("inner")
// and the image's volume label QARVDISK. A second disk, OTHER.TXT alone,
// makes the drive's set where a row asks for one.
class DiskKinds : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    disk_ = MakeDisk("disk", true);
    other_ = MakeDisk("other", false);
  }

  Kind kind() const { return GetParam(); }
  bool HoldsFor(unsigned kinds) const { return (kinds & BitOf(kind())) != 0; }
  std::string drive() const { return kind() == Kind::HostFolder ? "D:" : "A:"; }
  uint8_t driveNumber() const { return kind() == Kind::HostFolder ? 4 : 1; }  // 1 = A
  const std::string& disk() const { return disk_; }

  // Runs body on a machine whose drive holds the disk (or, with set, the
  // disk and the other one after it), write-protected where asked.
  void Run(const std::function<void()>& body, bool readOnly = false, bool set = false) {
    std::string options = kind() == Kind::HostFolder     ? ""
                          : kind() == Kind::FloppyFolder ? "floppy,720k"
                                                         : "floppy,1.44m";
    if (readOnly) options += options.empty() ? "ro" : ",ro";
    std::string setting = (options.empty() ? "" : options + ":") + disk_;
    if (set) setting += "|" + other_;
    const std::string variable = kind() == Kind::HostFolder ? "QARV_DRIVE_D" : "QARV_DRIVE_A";
    RunOnMachine(
        body, dos_test::Config(dir_.path(), {{variable, setting}, {"QARV_START", drive() + "\\"}}));
  }

  // Runs each row that holds for this kind, on one machine, in order.
  void RunRows(const std::vector<Row>& rows) {
    Run([&] {
      for (const Row& row : rows) {
        if (HoldsFor(row.kinds)) {
          EXPECT_EQ(row.run(drive()), row.expected) << row.what;
        }
      }
    });
  }

 private:
  std::string MakeDisk(const std::string& name, bool starting) {
    if (kind() != Kind::FloppyImage) {
      const std::string root = dir_.MakeDir(name);
      if (!starting) {
        dir_.Write(name + "/OTHER.TXT", "other");
        return root;
      }
      dir_.Write(name + "/.secret", "secret");
      chmod(dir_.Write(name + "/LOCKED.TXT", "keep").c_str(), 0444);
      dir_.Write(name + "/Long name.text", "long");
      dir_.Write(name + "/README.TXT", "readme");
      dir_.Write(name + "/NAMES/README.TXT", "upper");
      dir_.Write(name + "/NAMES/readme.txt", "lower");
      dir_.Write(name + "/NAMES/a.b.c", "dots");
      dir_.Write(name + "/SUB/INNERFIL.TXT", "inner");
      return root;
    }
    const std::string image = dir_ / (name + ".img");
    const std::string in = dir_ / ("in-" + name);
    if (!starting) {
      dir_.Write("in-" + name + "/OTHER.TXT", "other");
      MustSh("mformat -C -f 1440 -i " + image + " ::");
      MustSh("mcopy -i " + image + " " + in + "/OTHER.TXT ::/");
      return image;
    }
    dir_.Write("in-" + name + "/SECRET~1", "secret");
    dir_.Write("in-" + name + "/LOCKED.TXT", "keep");
    dir_.Write("in-" + name + "/Long name.text", "long");
    dir_.Write("in-" + name + "/README.TXT", "readme");
    dir_.Write("in-" + name + "/NAMES/README.TXT", "upper");
    dir_.Write("in-" + name + "/SUB/INNERFIL.TXT", "inner");
    // The entries in the order a folder lists them: by host name.
    MustSh("mformat -C -f 1440 -v QARVDISK -i " + image + " ::");
    MustSh("mcopy -i " + image + " " + in + "/SECRET~1 " + in + "/LOCKED.TXT '" + in +
           "/Long name.text' ::/");
    MustSh("mmd -i " + image + " ::/NAMES");
    MustSh("mcopy -i " + image + " " + in + "/README.TXT ::/");
    MustSh("mmd -i " + image + " ::/SUB");
    MustSh("mcopy -i " + image + " " + in + "/NAMES/README.TXT ::/NAMES/");
    MustSh("mcopy -i " + image + " " + in + "/SUB/INNERFIL.TXT ::/SUB/");
    MustSh("mattrib -i " + image + " +h ::/SECRET~1");
    MustSh("mattrib -i " + image + " +r ::/LOCKED.TXT");
    return image;
  }

  TempDir dir_;
  std::string disk_, other_;
};

TEST_P(DiskKinds, Names) {
  RunRows({
      {"lookup ignores case", OnAll, [](auto d) { return Content(d + "\\readme.TXT"); }, "readme"},
      {"in a subdirectory too", OnAll, [](auto d) { return Content(d + "\\sub\\InnerFil.txt"); },
       "inner"},
      {"a base past 8 is cut", OnAll, [](auto d) { return Content(d + "\\SUB\\INNERFILE.TXT"); },
       "inner"},
      {"an extension past 3 is cut", OnAll, [](auto d) { return Content(d + "\\README.TXTS"); },
       "readme"},
      {"a trailing dot is no part", OnAll, [](auto d) { return Content(d + "\\README.TXT."); },
       "readme"},
      {"trailing blanks are no part", OnAll, [](auto d) { return Content(d + "\\README.TXT  "); },
       "readme"},
      {"a directory's trailing dot", OnAll,
       [](auto d) { return Content(d + "\\SUB.\\INNERFIL.TXT"); }, "inner"},
      {"a name DOS refuses, opened", OnAll, [](auto d) { return Content(d + "\\A<B.TXT"); },
       "error 2"},
      {"a name DOS refuses, created", OnAll,
       [](auto d) { return CreateWith(d + "\\A|B.TXT", "x"); }, "error 3"},
      {"a long name by its 8.3 name: the folder's alias, the image's short name", OnAll,
       [](auto d) { return Content(d + "\\longna~1.tex"); }, "long"},
      {"a created name is cut to 8.3", OnAll,
       [](auto d) {
         return Seq({CreateWith(d + "\\NEWFILENAME.TEXT", "new"), Names(d + "\\NEW*.*", 0),
                     Content(d + "\\NEWFILEN.TEX")});
       },
       "ok NEWFILEN.TEX new"},
      // Aliases are the folders' own: an image holds 8.3 names.
      {"names that differ in case only: the first keeps it", OnFolders,
       [](auto d) { return Content(d + "\\NAMES\\README.TXT"); }, "upper"},
      {"and the other takes an alias", OnFolders,
       [](auto d) { return Content(d + "\\NAMES\\README~1.TXT"); }, "lower"},
      {"several dots take an alias", OnFolders,
       [](auto d) { return Content(d + "\\NAMES\\ab~1.c"); }, "dots"},
      {"the aliases listed", OnFolders, [](auto d) { return Names(d + "\\NAMES\\*.*", 0); },
       "README.TXT AB~1.C README~1.TXT"},
      {"no aliases on the image", OnImage, [](auto d) { return Names(d + "\\NAMES\\*.*", 0); },
       "README.TXT"},
  });
}

TEST_P(DiskKinds, OpenCreateDelete) {
  RunRows({
      {"open to read", OnAll, [](auto d) { return OpenFor(d + "\\README.TXT", dos::OpenRead); },
       "ok"},
      {"open to write", OnAll, [](auto d) { return OpenFor(d + "\\README.TXT", dos::OpenWrite); },
       "ok"},
      {"a read-only file opened to read", OnAll,
       [](auto d) { return OpenFor(d + "\\LOCKED.TXT", dos::OpenRead); }, "ok"},
      {"a read-only file opened to write", OnAll,
       [](auto d) { return OpenFor(d + "\\LOCKED.TXT", dos::OpenReadWrite); }, "error 5"},
      {"a directory opened", OnAll, [](auto d) { return OpenFor(d + "\\SUB", dos::OpenRead); },
       "error 5"},
      {"a missing file", OnAll, [](auto d) { return OpenFor(d + "\\NONE.TXT", dos::OpenRead); },
       "error 2"},
      {"a missing directory", OnAll,
       [](auto d) { return OpenFor(d + "\\NONE\\README.TXT", dos::OpenRead); }, "error 3"},
      {"a hidden file is opened by its name", OnAll,
       [](auto d) { return Content(d + "\\SECRET~1"); }, "secret"},
      {"create empties an existing file", OnAll,
       [](auto d) {
         return Seq({CreateWith(d + "\\readme.txt", "new"), Content(d + "\\README.TXT")});
       },
       "ok new"},
      {"create over a read-only file", OnAll,
       [](auto d) { return CreateWith(d + "\\LOCKED.TXT", "x"); }, "error 5"},
      {"create over a directory", OnAll, [](auto d) { return CreateWith(d + "\\SUB", "x"); },
       "error 5"},
      {"create in a missing directory", OnAll,
       [](auto d) { return CreateWith(d + "\\NONE\\NEW.TXT", "x"); }, "error 3"},
      {"create-new on an existing name", OnAll,
       [](auto d) {
         return Seq({CreateWith(d + "\\Readme.Txt", "x", true), Content(d + "\\README.TXT")});
       },
       "error 80 new"},
      {"create-new on a directory's name", OnAll,
       [](auto d) { return CreateWith(d + "\\SUB", "x", true); }, "error 80"},
      {"create-new on a new name", OnAll,
       [](auto d) {
         return Seq({CreateWith(d + "\\FRESH.TXT", "fresh", true), Content(d + "\\FRESH.TXT")});
       },
       "ok fresh"},
      {"delete", OnAll,
       [](auto d) {
         return Seq({Outcome(dos::Delete(d + "\\fresh.txt")), Content(d + "\\FRESH.TXT")});
       },
       "ok error 2"},
      {"delete a missing file", OnAll,
       [](auto d) { return Outcome(dos::Delete(d + "\\FRESH.TXT")); }, "error 2"},
      {"delete a read-only file", OnAll,
       [](auto d) {
         return Seq({Outcome(dos::Delete(d + "\\LOCKED.TXT")), Content(d + "\\LOCKED.TXT")});
       },
       "error 5 keep"},
      {"delete a directory", OnAll, [](auto d) { return Outcome(dos::Delete(d + "\\SUB")); },
       "error 5"},
  });
}

TEST_P(DiskKinds, Attributes) {
  RunRows({
      {"a file", OnAll, [](auto d) { return AttributesOf(d + "\\README.TXT"); }, "A"},
      {"a read-only file", OnAll, [](auto d) { return AttributesOf(d + "\\LOCKED.TXT"); }, "R A"},
      {"a hidden file", OnAll, [](auto d) { return AttributesOf(d + "\\SECRET~1"); }, "H A"},
      {"a directory", OnAll, [](auto d) { return AttributesOf(d + "\\SUB"); }, "D"},
      {"a missing file", OnAll, [](auto d) { return AttributesOf(d + "\\NONE.TXT"); }, "error 2"},
      {"a missing directory", OnAll, [](auto d) { return AttributesOf(d + "\\NONE\\X.TXT"); },
       "error 3"},
      {"made read-only, it cannot be written", OnAll,
       [](auto d) {
         return Seq(
             {Outcome(dos::SetAttributes(d + "\\README.TXT", dos::AttrReadOnly | dos::AttrArchive)),
              AttributesOf(d + "\\README.TXT"), OpenFor(d + "\\README.TXT", dos::OpenWrite)});
       },
       "ok R A error 5"},
      {"read-only taken off, it can", OnAll,
       [](auto d) {
         return Seq({Outcome(dos::SetAttributes(d + "\\LOCKED.TXT", dos::AttrArchive)),
                     AttributesOf(d + "\\LOCKED.TXT"),
                     OpenFor(d + "\\LOCKED.TXT", dos::OpenWrite)});
       },
       "ok A ok"},
      // A folder keeps only the read-only bit (hidden is a dot-name there);
      // the image keeps hidden and system too.
      {"hidden and system set", OnFolders,
       [](auto d) {
         return Seq(
             {Outcome(dos::SetAttributes(d + "\\README.TXT", dos::AttrHidden | dos::AttrSystem)),
              AttributesOf(d + "\\README.TXT")});
       },
       "ok A"},
      {"hidden and system set", OnImage,
       [](auto d) {
         return Seq(
             {Outcome(dos::SetAttributes(d + "\\README.TXT", dos::AttrHidden | dos::AttrSystem)),
              AttributesOf(d + "\\README.TXT")});
       },
       "ok H S"},
      {"a directory's attributes", OnAll,
       [](auto d) { return Outcome(dos::SetAttributes(d + "\\SUB", dos::AttrReadOnly)); },
       "error 5"},
      {"the directory bit on a file", OnAll,
       [](auto d) { return Outcome(dos::SetAttributes(d + "\\LOCKED.TXT", dos::AttrDirectory)); },
       "error 5"},
  });
}

TEST_P(DiskKinds, FindAttributeFilters) {
  RunRows({
      {"normal and read-only files always", OnAll, [](auto d) { return Names(d + "\\*.*", 0); },
       "LOCKED.TXT LONGNA~1.TEX README.TXT"},
      {"hidden when asked", OnAll, [](auto d) { return Names(d + "\\*.*", dos::AttrHidden); },
       "SECRET~1 LOCKED.TXT LONGNA~1.TEX README.TXT"},
      {"directories when asked; no dot entries at the root", OnAll,
       [](auto d) { return Names(d + "\\*.*", dos::AttrDirectory); },
       "LOCKED.TXT LONGNA~1.TEX NAMES README.TXT SUB"},
      {"both", OnAll,
       [](auto d) { return Names(d + "\\*.*", dos::AttrHidden | dos::AttrDirectory); },
       "SECRET~1 LOCKED.TXT LONGNA~1.TEX NAMES README.TXT SUB"},
      {"a subdirectory begins with . and ..", OnAll,
       [](auto d) { return Names(d + "\\SUB\\*.*", dos::AttrDirectory); }, ". .. INNERFIL.TXT"},
      {"which a search without directories passes over", OnAll,
       [](auto d) { return Names(d + "\\SUB\\*.*", 0); }, "INNERFIL.TXT"},
      {"a pattern", OnAll, [](auto d) { return Names(d + "\\?OCKED.*", 0); }, "LOCKED.TXT"},
      {"one name, any case", OnAll, [](auto d) { return Names(d + "\\readme.txt", 0); },
       "README.TXT"},
      {"a hidden name without hidden asked", OnAll,
       [](auto d) { return Names(d + "\\SECRET~1", 0); }, "error 18"},
      {"a directory's name without directories asked", OnAll,
       [](auto d) { return Names(d + "\\SUB", 0); }, "error 18"},
      {"nothing matches", OnAll, [](auto d) { return Names(d + "\\*.XYZ", 0); }, "error 18"},
      {"a missing directory", OnAll, [](auto d) { return Names(d + "\\NONE\\*.*", 0); }, "error 3"},
      // The label alone is what a search for it finds (DOS 3 and later);
      // only an image has one.
      {"the volume label", OnImage, [](auto d) { return Names(d + "\\*.*", dos::AttrVolume); },
       "QARVDISK"},
      {"the label among the rest", OnImage,
       [](auto d) { return Names(d + "\\*.*", dos::AttrVolume | dos::AttrDirectory); },
       "QARVDISK LOCKED.TXT LONGNA~1.TEX NAMES README.TXT SUB"},
      {"the label is no file", OnImage, [](auto d) { return AttributesOf(d + "\\QARVDISK"); },
       "error 2"},
  });
}

// A search for the label alone finds no file: nothing where there is no
// label (a folder, a subdirectory).
TEST_P(DiskKinds, ASearchForTheLabelAloneFindsNoFile) {
  RunRows({
      {"no label on a folder", OnFolders,
       [](auto d) { return Names(d + "\\*.*", dos::AttrVolume); }, "error 18"},
      {"none in a subdirectory", OnAll,
       [](auto d) { return Names(d + "\\SUB\\*.*", dos::AttrVolume); }, "error 18"},
  });
}

TEST_P(DiskKinds, MakeDirectory) {
  RunRows({
      {"a new directory", OnAll,
       [](auto d) {
         return Seq({Outcome(dos::MakeDir(d + "\\NewDir")),
                     Names(d + "\\NEWDIR\\*.*", dos::AttrDirectory)});
       },
       "ok . .."},
      {"listed at the root", OnAll, [](auto d) { return Names(d + "\\N*.*", dos::AttrDirectory); },
       "NAMES NEWDIR"},
      {"in a subdirectory", OnAll,
       [](auto d) { return Outcome(dos::MakeDir(d + "\\SUB\\DEEPER")); }, "ok"},
      {"an existing directory's name", OnAll,
       [](auto d) { return Outcome(dos::MakeDir(d + "\\newdir")); }, "error 5"},
      {"an existing file's name", OnAll,
       [](auto d) { return Outcome(dos::MakeDir(d + "\\README.TXT")); }, "error 5"},
      {"the last level only", OnAll,
       [](auto d) { return Outcome(dos::MakeDir(d + "\\NONE\\DEEPER")); }, "error 3"},
      {"files go into it", OnAll,
       [](auto d) {
         return Seq({CreateWith(d + "\\NEWDIR\\IN.TXT", "in"), Content(d + "\\newdir\\in.txt")});
       },
       "ok in"},
  });
}

// Writes to a full disk take what fits, a short write and no error. A
// floppy is full at its capacity; the fixed folder, at the host's.
TEST_P(DiskKinds, DiskFull) {
  Run([&] {
    uint32_t room = 50000;
    HostFaults faults;
    if (kind() == Kind::HostFolder) {
      faults.FillAfter(room);
    } else {
      dos::DiskFree free{};
      ASSERT_EQ(dos::GetDiskFree(driveNumber(), free), dos::Success);
      room = uint32_t{free.freeClusters} * free.sectorsPerCluster * free.bytesPerSector;
      ASSERT_GT(room, 600000u);
    }
    uint16_t handle, done = 0;
    ASSERT_EQ(dos::Create(drive() + "\\FULL.DAT", 0, handle), dos::Success);
    const std::string piece(60000, 'f');
    uint32_t written = 0;
    do {
      ASSERT_EQ(dos::Write(handle, piece.data(), 60000, done), dos::Success);
      written += done;
    } while (done == 60000);
    EXPECT_EQ(written, room);
    ASSERT_EQ(dos::Write(handle, "x", 1, done), dos::Success) << "full: no error";
    EXPECT_EQ(done, 0);
    EXPECT_EQ(dos::Close(handle), dos::Success);
    dos::SearchRecord record;
    ASSERT_EQ(dos::FindFirst(drive() + "\\FULL.DAT", 0, record), dos::Success);
    EXPECT_EQ(record.size, room);
    if (kind() != Kind::HostFolder) {
      dos::DiskFree free{};
      ASSERT_EQ(dos::GetDiskFree(driveNumber(), free), dos::Success);
      EXPECT_EQ(free.freeClusters, 0);
    }
  });
}

// A `ro` drive refuses every change as the critical error "write-protected":
// to the handler the test installs, else as 19 + 0. Reading goes on.
TEST_P(DiskKinds, WriteProtected) {
  const std::vector<Row> changes = {
      {"create", OnAll, [](auto d) { return CreateWith(d + "\\NEW.TXT", "x"); }, ""},
      {"create-new", OnAll, [](auto d) { return CreateWith(d + "\\NEW.TXT", "x", true); }, ""},
      {"create over a file", OnAll, [](auto d) { return CreateWith(d + "\\README.TXT", "x"); }, ""},
      {"write", OnAll,
       [](auto d) {
         uint16_t handle, done;
         uint16_t error = dos::Open(d + "\\README.TXT", dos::OpenReadWrite, handle);
         if (error != dos::Success) return "open: " + ErrorText(error);
         error = dos::Write(handle, "x", 1, done);
         dos::Close(handle);
         return Outcome(error);
       },
       ""},
      {"delete", OnAll, [](auto d) { return Outcome(dos::Delete(d + "\\README.TXT")); }, ""},
      {"make directory", OnAll, [](auto d) { return Outcome(dos::MakeDir(d + "\\NEWDIR")); }, ""},
      {"set attributes", OnAll,
       [](auto d) { return Outcome(dos::SetAttributes(d + "\\README.TXT", dos::AttrReadOnly)); },
       ""},
  };
  Run(
      [&] {
        for (bool handler : {false, true}) {
          dos::SetCriticalErrorHandler(handler ? LogAndFail : nullptr);
          for (const Row& row : changes) {
            criticalLog = CriticalLog{};
            const std::string expected = handler ? "error 83" : "error 19";
            EXPECT_EQ(row.run(drive()), expected) << row.what << (handler ? ", handled" : "");
            EXPECT_EQ(criticalLog.calls, handler ? 1 : 0) << row.what;
            if (!handler) continue;
            EXPECT_EQ(criticalLog.code, dos::CriticalWriteProtected) << row.what;
            EXPECT_EQ(criticalLog.drive, driveNumber() - 1) << row.what;
            EXPECT_EQ(criticalLog.errorClass & 0x81, 0x01)
                << row.what << ": a disk error, on a write";
          }
        }
        EXPECT_EQ(Content(drive() + "\\README.TXT"), "readme");
        EXPECT_EQ(Names(drive() + "\\*.*", dos::AttrDirectory),
                  "LOCKED.TXT LONGNA~1.TEX NAMES README.TXT SUB");
      },
      true);
  if (kind() != Kind::FloppyImage) {
    EXPECT_FALSE(std::filesystem::exists(disk() + "/NEW.TXT"));
    EXPECT_FALSE(std::filesystem::exists(disk() + "/NEWDIR"));
  }
}

// Only a floppy drive takes a set of disks.
class FloppyKinds : public DiskKinds {};

// Another disk of the drive's set goes in: the drive's current directory
// is its root again, and the drive shows the new disk.
TEST_P(FloppyKinds, DiskChange) {
  Run(
      [&] {
        char current[dos::CurrentDirSize];
        ASSERT_EQ(dos::ChangeDir("A:\\SUB"), dos::Success);
        ASSERT_EQ(dos::GetCurrentDir(1, current), dos::Success);
        EXPECT_STREQ(current, "SUB");
        platform::InsertNextDisk(platform::pc(), 0);
        ASSERT_EQ(dos::GetCurrentDir(1, current), dos::Success);
        EXPECT_STREQ(current, "") << "a new disk starts at its root";
        EXPECT_EQ(Names("*.*", dos::AttrDirectory), "OTHER.TXT");
        EXPECT_EQ(Content("A:\\README.TXT"), "error 2");
        EXPECT_EQ(dos::ChangeDir("A:\\SUB"), dos::PathNotFound);
        EXPECT_EQ(CreateWith("A:\\NEW.TXT", "on the other"), "ok");
        platform::InsertNextDisk(platform::pc(), 0);
        ASSERT_EQ(dos::GetCurrentDir(1, current), dos::Success);
        EXPECT_STREQ(current, "");
        EXPECT_EQ(Content("SUB\\INNERFIL.TXT"), "inner");
        EXPECT_EQ(Content("A:\\NEW.TXT"), "error 2");
        platform::InsertNextDisk(platform::pc(), 0);
        EXPECT_EQ(Content("A:\\NEW.TXT"), "on the other");
      },
      false, true);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DiskKinds,
                         ::testing::Values(Kind::HostFolder, Kind::FloppyFolder, Kind::FloppyImage),
                         KindName);
INSTANTIATE_TEST_SUITE_P(EveryFloppyKind, FloppyKinds,
                         ::testing::Values(Kind::FloppyFolder, Kind::FloppyImage), KindName);

}  // namespace
