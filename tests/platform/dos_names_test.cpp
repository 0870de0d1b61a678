// DOS names and paths on a real folder: 8.3 names, aliases, lookup, "." and
// "..", drive- and root-relative paths.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/bios.h"
#include "platform/dos.h"
#include "tests/platform/dos_fixture.h"

namespace {

using dos_test::TempDir;
using testing_support::RunOnMachine;

std::string ReadAll(const std::string& path) {
  uint16_t handle = 0, done = 0;
  if (dos::Open(path, dos::OpenRead, handle) != dos::Success) return "<not opened>";
  char buffer[256];
  dos::Read(handle, buffer, sizeof buffer, done);
  dos::Close(handle);
  return std::string(buffer, done);
}

TEST(DosNames, HostNamesAndTheirAliases) {
  TempDir dir;
  dir.Write("readme.txt", "lower");
  dir.Write("README.TXT", "upper");
  dir.Write("Long name.document", "long");
  dir.Write("a.b.c", "dots");
  dir.Write("a+b.txt", "plus");
  dir.Write(".profile", "hidden");
  dir.Write("caf\xC3\xA9.txt", "utf8");
  dir.MakeDir("sub");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    // In sorted host order; the first of two names that differ only in case
    // keeps its name, the dot-file is hidden.
    const char* listing =
        "PROFIL~1 LONGNA~1.DOC README.TXT A_B~1.TXT AB~1.C CAF_~1.TXT README~1.TXT SUB";
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrHidden | dos::AttrDirectory), listing);
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrHidden | dos::AttrDirectory), listing)
        << "an unchanged directory keeps its aliases";
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0),
              "LONGNA~1.DOC README.TXT A_B~1.TXT AB~1.C CAF_~1.TXT README~1.TXT");

    struct Case {
      const char* path;
      const char* content;
    };
    const Case cases[] = {
        {"D:\\LONGNA~1.DOC", "long"}, {"D:\\longna~1.doc", "long"}, {"D:\\AB~1.C", "dots"},
        {"D:\\A_B~1.TXT", "plus"},    {"D:\\PROFIL~1", "hidden"},   {"D:\\README~1.TXT", "lower"},
        {"D:\\readme.txt", "upper"},  {"D:\\ReadMe.Txt  ", "upper"}, {"D:\\README.TXT.", "upper"},
        {"D:\\CAF_~1.TXT", "utf8"},   {"D:\\sub\\..\\readme.txt", "upper"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(c.path), c.content) << c.path;
  }, config);
}

TEST(DosNames, LookupSeesTheDiskAsItIsNow) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    EXPECT_EQ(ReadAll("D:\\NEW.DAT"), "<not opened>");
    dir.Write("new.dat", "one");
    EXPECT_EQ(ReadAll("D:\\NEW.DAT"), "one");
    std::remove((dir / "new.dat").c_str());
    uint8_t attributes;
    EXPECT_EQ(dos::GetAttributes("D:\\NEW.DAT", attributes), dos::FileNotFound);
    dir.Write("New.Dat", "two");
    EXPECT_EQ(ReadAll("d:\\new.dat"), "two");

    // A name added beside the current directory moves its alias on; the
    // program stays in the same directory.
    dir.Write("long directory name/file.txt", "inside");
    ASSERT_EQ(dos::ChangeDir("D:\\LONGDI~1"), dos::Success);
    dir.MakeDir("long directory a");
    EXPECT_EQ(ReadAll("D:FILE.TXT"), "inside");
    char current[dos::CurrentDirSize];
    ASSERT_EQ(dos::GetCurrentDir(4, current), dos::Success);
    EXPECT_STREQ(current, "LONGDI~2");
  }, config);
}

// A lookup finds the entry the listing gives that name: among names that
// differ only in case the first in sorted order, a host name in capitals
// before all others, an 8.3 host name with a '~' before the alias it would
// take, and past a pipe of that very name.
TEST(DosNames, LookupFindsTheEntryTheListingNames) {
  TempDir dir;
  const char* files[] = {"Readme.txt", "rEADME.TXT", "readme.txt", "NOTES", "notes",
                         "LONGNA~1.TXT", "long name.txt", "data.bin"};
  for (const char* name : files) dir.Write(name, name);
  ASSERT_EQ(mkfifo((dir / "DATA.BIN").c_str(), 0600), 0);
  dir.Write("Sub/inner.txt", "in Sub");
  dir.Write("sub/inner.txt", "in sub");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0),
              "LONGNA~1.TXT NOTES README.TXT DATA.BIN LONGNA~2.TXT NOTES~1 README~1.TXT "
              "README~2.TXT");
    struct Case {
      const char* path;
      const char* content;
    };
    const Case cases[] = {
        {"D:\\readme.txt", "Readme.txt"},   {"D:\\README~1.TXT", "rEADME.TXT"},
        {"D:\\README~2.TXT", "readme.txt"}, {"D:\\notes", "NOTES"},
        {"D:\\NOTES~1", "notes"},           {"D:\\longna~1.txt", "LONGNA~1.TXT"},
        {"D:\\LONGNA~2.TXT", "long name.txt"}, {"D:\\DATA.BIN", "data.bin"},
        {"D:\\SUB\\INNER.TXT", "in Sub"},   {"D:\\SUB~1\\INNER.TXT", "in sub"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(c.path), c.content) << c.path;
    dos::SearchRecord record;
    ASSERT_EQ(dos::FindFirst("D:\\data.bin", 0, record), dos::Success);
    EXPECT_EQ(record.size, 8u);
    EXPECT_EQ(dos::FindNext(record), dos::NoMoreFiles);
    EXPECT_EQ(dos::FindFirst("D:\\SUB", 0, record), dos::NoMoreFiles);
    ASSERT_EQ(dos::FindFirst("D:\\SUB", dos::AttrDirectory, record), dos::Success);
    EXPECT_EQ(record.attribute, dos::AttrDirectory);
    ASSERT_EQ(dos::ChangeDir("D:\\sub"), dos::Success);
    EXPECT_EQ(ReadAll("D:INNER.TXT"), "in Sub");
    EXPECT_EQ(dos::MakeDir("D:\\SUB"), dos::AccessDenied);
  }, config);
}

// A find-next right after its search's previous step may go on from that
// step's listing; after a key poll, or any other service between, it sees
// the disk as it is then.
TEST(DosNames, FindNextSeesTheDiskAfterAKeyPollOrAnotherService) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) dir.Write(name);
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    dos::SearchRecord record;
    ASSERT_EQ(dos::FindFirst("D:\\*.TXT", 0, record), dos::Success);
    EXPECT_STREQ(record.name, "A.TXT");
    std::remove((dir / "b.txt").c_str());
    platform::KeyCode key;
    bios::PeekKey(key);
    ASSERT_EQ(dos::FindNext(record), dos::Success);
    EXPECT_STREQ(record.name, "C.TXT");
    uint8_t attributes = 0;
    dos::GetAttributes("D:\\A.TXT", attributes);
    dir.Write("c.txt", "grown");
    std::remove((dir / "d.txt").c_str());
    dir.Write("e.txt");
    ASSERT_EQ(dos::FindNext(record), dos::Success);
    EXPECT_STREQ(record.name, "E.TXT");
    EXPECT_EQ(dos::FindNext(record), dos::NoMoreFiles);
    ASSERT_EQ(dos::FindFirst("D:\\C.TXT", 0, record), dos::Success);
    EXPECT_EQ(record.size, 5u);
  }, config);
}

TEST(DosNames, DotEntriesInSubdirectoriesOnly) {
  TempDir dir;
  dir.Write("sub/file.txt");
  dir.MakeDir("sub/inner");
  dir.MakeDir("sub/.git");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrDirectory), "SUB");
    EXPECT_EQ(dos_test::FindAll("D:\\SUB\\*.*", dos::AttrDirectory), ". .. FILE.TXT INNER");
    EXPECT_EQ(dos_test::FindAll("D:\\SUB\\*.*", dos::AttrDirectory | dos::AttrHidden),
              ". .. GIT~1 FILE.TXT INNER");
    EXPECT_EQ(dos_test::FindAll("D:\\SUB\\*.*", 0), "FILE.TXT");
    dos::SearchRecord record;
    ASSERT_EQ(dos::FindFirst("D:\\SUB\\*.*", dos::AttrDirectory, record), dos::Success);
    EXPECT_EQ(record.attribute, dos::AttrDirectory);
    EXPECT_EQ(dos::FindFirst("D:\\NOPE\\*.*", 0, record), dos::PathNotFound);
    EXPECT_EQ(dos::FindFirst("D:\\SUB\\*.CHT", 0, record), dos::NoMoreFiles);
  }, config);
}

TEST(DosNames, ChangeDirectoryPaths) {
  TempDir dir;
  dir.Write("outside.txt");
  dir.Write("d/readme.txt");
  dir.MakeDir("d/sub/deep");
  auto config = dos_test::Config(dir / "d", {{"QARV_DRIVE_D", dir / "d"}});
  struct Case {
    const char* from;  // D:'s current directory before
    const char* path;
    uint16_t result;
    const char* after;
  };
  const Case cases[] = {
      {"", "SUB", dos::Success, "SUB"},
      {"", "sub\\DEEP", dos::Success, "SUB\\DEEP"},
      {"SUB", "DEEP", dos::Success, "SUB\\DEEP"},
      {"SUB\\DEEP", "..", dos::Success, "SUB"},
      {"SUB", "..\\..\\..", dos::Success, ""},
      {"", "..", dos::Success, ""},
      {"", "\\..\\..\\SUB", dos::Success, "SUB"},
      {"SUB\\DEEP", "\\", dos::Success, ""},
      {"SUB", "D:\\SUB\\.\\DEEP\\", dos::Success, "SUB\\DEEP"},
      {"", "SUB   ", dos::Success, "SUB"},
      {"", "sub.", dos::Success, "SUB"},
      {"", "NOPE", dos::PathNotFound, ""},
      {"", "README.TXT", dos::PathNotFound, ""},
      {"SUB", "X:\\", dos::InvalidDrive, "SUB"},
  };
  RunOnMachine([&] {
    char current[dos::CurrentDirSize];
    for (const auto& c : cases) {
      ASSERT_EQ(dos::ChangeDir(std::string("D:\\") + c.from), dos::Success) << c.from;
      EXPECT_EQ(dos::ChangeDir(c.path), c.result) << c.from << " + " << c.path;
      ASSERT_EQ(dos::GetCurrentDir(0, current), dos::Success);
      EXPECT_STREQ(current, c.after) << c.from << " + " << c.path;
    }
    // No DOS path reaches outside the drive's folder.
    uint16_t handle;
    EXPECT_EQ(dos::Open("D:\\..\\OUTSIDE.TXT", dos::OpenRead, handle), dos::FileNotFound);
    EXPECT_EQ(dos::Open("..\\..\\OUTSIDE.TXT", dos::OpenRead, handle), dos::FileNotFound);
  }, config);
}

TEST(DosNames, MakeDirectoryLastLevelOnly) {
  TempDir dir;
  dir.Write("file.txt");
  dir.MakeDir("Old Charts");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  struct Case {
    const char* path;
    uint16_t result;
    const char* host;  // the folder made, or nullptr
  };
  const Case cases[] = {
      {"D:\\Qarv3", dos::Success, "Qarv3"},
      {"D:\\QARV3", dos::AccessDenied, nullptr},
      {"D:\\FILE.TXT", dos::AccessDenied, nullptr},
      {"D:\\NEW\\DEEPER", dos::PathNotFound, nullptr},
      {"D:\\OLDCHA~1\\Sub", dos::Success, "Old Charts/Sub"},
      {"D:\\", dos::PathNotFound, nullptr},
      {"D:\\A<B", dos::PathNotFound, nullptr},
  };
  RunOnMachine([&] {
    for (const auto& c : cases) {
      EXPECT_EQ(dos::MakeDir(c.path), c.result) << c.path;
      if (c.host) {
        EXPECT_TRUE(std::filesystem::is_directory(dir / c.host)) << c.path;
      }
    }
  }, config);
}

TEST(DosNames, DriveRelativeAndRootRelativePaths) {
  TempDir dir;
  dir.Write("d/top.txt", "top");
  dir.Write("d/sub/file.txt", "in sub");
  dir.Write("e/file.txt", "on e");
  auto config = dos_test::Config(dir / "e", {{"QARV_DRIVE_D", dir / "d"}, {"QARV_DRIVE_E", dir / "e"}});
  RunOnMachine([&] {
    ASSERT_EQ(dos::GetDrive(), 4);
    // Changing D:'s directory changes neither the current drive nor E:'s.
    ASSERT_EQ(dos::ChangeDir("D:SUB"), dos::Success);
    EXPECT_EQ(dos::GetDrive(), 4);
    EXPECT_EQ(ReadAll("FILE.TXT"), "on e");
    EXPECT_EQ(ReadAll("D:FILE.TXT"), "in sub");
    EXPECT_EQ(ReadAll("D:\\TOP.TXT"), "top");
    EXPECT_EQ(ReadAll("D:..\\TOP.TXT"), "top");
    dos::SetDrive(3);
    EXPECT_EQ(ReadAll("FILE.TXT"), "in sub");
    EXPECT_EQ(ReadAll("\\TOP.TXT"), "top");
    EXPECT_EQ(ReadAll("/sub/file.txt"), "in sub");
    char current[dos::CurrentDirSize];
    ASSERT_EQ(dos::GetCurrentDir(5, current), dos::Success);
    EXPECT_STREQ(current, "");
    EXPECT_EQ(dos::GetCurrentDir(24, current), dos::InvalidDrive);
  }, config);
}

}  // namespace
