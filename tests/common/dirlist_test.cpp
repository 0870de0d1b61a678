// Reading, filtering and sorting the directory, and changing directory and
// drive, on real folders.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/common/browser_fixture.h"

namespace {

auto& DirList = common::Directories.DirList;

using browser_test::Browse;
using browser_test::Disk;
using common::ChartBrowser;
using common::Directories;
using common::TextBrowser;
namespace fs = std::filesystem;

TEST(CompareNames, SignedBytesAndTheShorterName) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"a", "b", 0},
      {"b", "a", 1},
      {"a        cht", "ab       cht", 0},  // padding sorts a short base name first
      {"ab", "a", 2},                        // equal up to the shorter one
      {"", "a", 2},
      {"\x80", "a", 0},  // bytes from 0x80 are negative
      {"a", "\xFF", 1},
      {"..", "0DIR", 0},
      {"chart001 cht", "chart002 cht", 0},
      {"chart00x cht", "chart00x chu", 0},  // decided past the eighth byte
      {"chart00x", "chart00x cht", 2},
      {"chart00\x80", "chart00a", 0},
      {"abcdefg", "abcdefgh", 2},
      {"abc", "abc", 2},  // what follows the ends differs
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::CompareNames(c.a, c.b), c.result) << c.a << " vs " << c.b;
    // Entries' names the same way, whatever their slots hold past the end.
    for (char fill : {'\0', 'z', '\x80'}) {
      common::DirEntry a, b;
      std::memset(a.name, fill, sizeof a.name);
      std::memset(b.name, fill == 'z' ? '\x80' : fill, sizeof b.name);
      std::memcpy(a.name, c.a, std::strlen(c.a) + 1);
      std::memcpy(b.name, c.b, std::strlen(c.b) + 1);
      EXPECT_EQ(common::CompareNames(a, b), c.result) << c.a << " vs " << c.b << ", " << int{fill};
      EXPECT_EQ(common::CompareNames(b, a), common::CompareNames(c.b, c.a)) << c.b << " vs " << c.a;
    }
  }
}

TEST(SortEntries, NamesThatCompareEqualKeepTheirOrder) {
  common::DirEntry ab{"AB", 0x10}, a{"A", 0x10}, b{"B", 0x10}, dots{"..", 0x10};
  common::DirEntry* table[] = {&b, &ab, &dots, &a};
  common::SortEntries(table, 4);
  // AB and A compare equal, so they stay in the order they came in.
  EXPECT_STREQ(table[0]->name, "..");
  EXPECT_STREQ(table[1]->name, "AB");
  EXPECT_STREQ(table[2]->name, "A");
  EXPECT_STREQ(table[3]->name, "B");
}

// The order of the exchange sort asking CompareNames of every pair: names
// told apart in their first eight bytes, past them, by signed bytes, and
// names shorter than eight that tie with longer ones; and a table of names
// of eight bytes or more alone.
TEST(SortEntries, TheOrderOfTheExchangeSortOfCompareNames) {
  auto check = [](std::vector<const char*> names) {
    const int n = static_cast<int>(names.size());
    std::vector<common::DirEntry> entries(names.size());
    std::vector<common::DirEntry*> table(names.size());
    std::vector<int> expected(names.size());
    for (int i = 0; i < n; ++i) {
      std::memset(entries[i].name, 'q', sizeof entries[i].name);  // past the end: no part of it
      std::memcpy(entries[i].name, names[i], std::strlen(names[i]) + 1);
      table[i] = &entries[i];
      expected[i] = i;
    }
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        if (common::CompareNames(names[expected[j]], names[expected[i]]) == 0) {
          std::swap(expected[i], expected[j]);
        }
      }
    }
    common::SortEntries(table.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(table[i], &entries[expected[i]]) << names[expected[i]];
  };
  std::vector<const char*> longNames = {
      "chart002 cht", "chart001 cht", "chart00x chu", "chart00x cht", "chart00\x80" " cht",
      "chart001",     "zzzzzzzz",     "\xFF" "abcdefg",  "abcdefgh",     "abcdefgh",
      "chart001 cht"};
  check(longNames);
  longNames.insert(longNames.end(), {"B", "..", "A", "AB", "abcdefg", "0DIR"});
  check(longNames);
}

TEST(ReadDirectory, ChartFilesSortedWithTheirBaseNamesPadded) {
  Disk disk;
  disk.Files({"b.cht", "a.cht", "ab.cht", "chart1.cht", "notes.txt", "x.ch"});
  Browse run;
  run.Start(ChartBrowser, disk);
  EXPECT_EQ(run.Names(), "a        cht|ab       cht|b        cht|chart1   cht");
  EXPECT_EQ(DirList.fileCount, 4);
  EXPECT_EQ(DirList.dirCount, 0);
  EXPECT_EQ(DirList.entries[DirList.entryCount], nullptr);
  EXPECT_EQ(DirList.entries[0]->mark, common::MarkFile);
}

TEST(ReadDirectory, TextFilesLeaveOutTheExcludedExtensions) {
  Disk disk;
  disk.Files({"notes.txt", "readme", "prog.exe", "chart.cht", "a.com", "b.img", "c.pdr", "d.obj",
              "e.lib", "f.qcd", "g.qpd", "h.qpf", "i.qef", "j.qcg", "k.qhp", "m.c", "n.ex"});
  Browse run;
  run.Start(TextBrowser, disk);
  EXPECT_EQ(run.Names(), "m        c|n        ex|notes    txt|readme   ");
  EXPECT_EQ(DirList.entries[0]->mark, common::MarkTextFile);
}

TEST(ReadDirectory, AttributesDecideWhatIsListed) {
  Disk disk;
  disk.Dirs({"sub/keep", "sub/9lives", "sub/.hidden", "sub/-dash", "sub/old.cht"});
  disk.Files({"sub/locked.cht", "sub/.secret.cht", "sub/plain.cht", "sub/plain.txt"});
  fs::permissions(disk.root + "/sub/locked.cht", fs::perms::owner_write, fs::perm_options::remove);
  Browse run;
  run.Start(ChartBrowser, disk, "sub");
  // "." is passed over, ".." is listed and sorts before letters and digits;
  // a hidden directory and a hidden file are not listed, a read-only file is;
  // a directory named like a chart is a subdirectory.
  EXPECT_EQ(run.Names(), "-DASH|..|9LIVES|KEEP|OLD.CHT|locked   cht|plain    cht");
  EXPECT_EQ(DirList.dirCount, 5);
  EXPECT_EQ(DirList.entries[1]->mark, common::MarkDirectory);
}

TEST(ReadDirectory, TheRootHasNoParentEntry) {
  Disk disk;
  disk.Dirs({"charts"});
  Browse run;
  run.Start(ChartBrowser, disk);
  EXPECT_EQ(run.Names(), "CHARTS");
}

TEST(ReadDirectory, NineteenSubdirectoriesAtMost) {
  Disk disk;
  for (int i = 24; i >= 0; --i) disk.Dirs({"sub/d" + std::to_string(100 + i)});
  Browse run;
  run.Start(ChartBrowser, disk, "sub");
  // The search returns them in name order after "." and "..": ".." and the
  // first 18 are taken.
  ASSERT_EQ(DirList.dirCount, 19);
  EXPECT_STREQ(DirList.entries[0]->name, "..");
  EXPECT_STREQ(DirList.entries[1]->name, "D100");
  EXPECT_STREQ(DirList.entries[18]->name, "D117");
}

// The list holds the first 500 files by name, whatever order the search
// returns them in: ZZZ.CHT comes first among the host's names (capitals sort
// before small letters) and last by name. The user is told once that the
// list was cut.
TEST(ReadDirectory, TheFirstFiveHundredFilesByName) {
  const char* notice = "only the first 500 by name are listed.";
  {
    SCOPED_TRACE("501 files");
    Disk disk;
    disk.Numbered(500);
    disk.Files({"ZZZ.CHT"});
    disk.Dirs({"zdir"});
    Browse run;
    run.Start(ChartBrowser, disk);
    ASSERT_EQ(DirList.fileCount, 500);
    EXPECT_EQ(DirList.entryCount, 501);
    EXPECT_STREQ(DirList.entries[0]->name, "ZDIR");
    EXPECT_STREQ(DirList.entries[1]->name, "f000     cht");
    EXPECT_STREQ(DirList.entries[500]->name, "f499     cht");
    EXPECT_EQ(DirList.entries[501], nullptr);
    EXPECT_NE(run.Rows(0, 25).find(notice), std::string::npos) << run.Rows(0, 25);
    run.Press(key::Enter);
    EXPECT_EQ(run.Rows(0, 25).find(notice), std::string::npos);
    run.Press(key::PgDn);
    run.Press(key::CtrlPgDn);
    EXPECT_EQ(run.Rows(0, 25).find(notice), std::string::npos);
    EXPECT_NE(run.Rows(0, 25).find("f480     cht"), std::string::npos) << run.Rows(0, 25);
  }
  {
    SCOPED_TRACE("500 files");
    Disk disk;
    disk.Numbered(499);
    disk.Files({"ZZZ.CHT"});
    Browse run;
    run.Start(ChartBrowser, disk);
    ASSERT_EQ(DirList.fileCount, 500);
    EXPECT_STREQ(DirList.entries[499]->name, "zzz      cht");
    EXPECT_EQ(run.Rows(0, 25).find(notice), std::string::npos);
  }
}

TEST(EnterSubdirectory, ChangesDirectoryAndReadsTheListAgain) {
  Disk disk;
  disk.Files({"top.cht", "charts/inner.cht"});
  Browse run;
  run.Start(ChartBrowser, disk);
  run.Press(key::Enter);
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\CHARTS");
  EXPECT_EQ(run.Names(), "..|inner    cht");
  EXPECT_EQ(common::Directories.DirChanged, 1);
  EXPECT_ROWS(" F6  Source Directory  D:\\CHARTS |\n", run.Rows(6, 1, 8, 33));
  run.Press(key::Enter);  // ".."
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\");
  EXPECT_EQ(run.Names(), "CHARTS|top      cht");
}

// Clears the F6 field and types a path into it.
void TypePath(Browse& run, const std::string& path) {
  run.Press(key::F6);
  run.Press(key::Home);
  run.Press(key::CtrlEnd);
  run.console.Type(path);
  run.Press(key::Enter);
}

TEST(EnterSubdirectory, ADirectoryGoneShowsError1AndNothingChanges) {
  Disk disk;
  disk.Dirs({"gone"});
  disk.Files({"a.cht"});
  Browse run;
  run.Start(ChartBrowser, disk);
  fs::remove(disk.root + "/gone");
  run.Press(key::Enter);
  EXPECT_ROWS("There was an error in changing to that directory.|\n", run.Rows(12, 1, 10, 49));
  run.Press(key::Enter);
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\");
  EXPECT_EQ(common::Directories.DirChanged, 0);
  EXPECT_EQ(run.Names(), "GONE|a        cht");
}

TEST(PromptDirectory, RelativePathsDrivesAndPathsOnOtherDrives) {
  Disk d, e;
  d.Files({"charts/in.cht", "top.cht"});
  e.Files({"sub/deep.cht", "e1.cht"});
  Browse run;
  run.Start(ChartBrowser, d, "", {{"E", e.root}});
  struct Step {
    const char* typed;
    const char* sourceDir;
    const char* names;
  } steps[] = {
      {"charts", "D:\\CHARTS", "..|in       cht"},
      {"e:", "E:\\", "SUB|e1       cht"},
      {"d:", "D:\\CHARTS", "..|in       cht"},  // the drive's own current directory
      {"e:\\sub", "E:\\SUB", "..|deep     cht"},
      {"..", "E:\\", "SUB|e1       cht"},
  };
  for (const auto& step : steps) {
    TypePath(run, step.typed);
    EXPECT_STREQ(common::Directories.SourceDir, step.sourceDir) << step.typed;
    EXPECT_EQ(run.Names(), step.names) << step.typed;
    EXPECT_EQ(common::Directories.CurrentDrive, step.sourceDir[0] - 'A' + 1) << step.typed;
    EXPECT_EQ(common::ListView.ListCursor.index, 0);
  }
  EXPECT_EQ(common::Directories.DirChanged, 1);
  run.Press(key::F10);
  ASSERT_TRUE(run.console.Ended());
  EXPECT_EQ(run.endDir, "D:\\");
}

TEST(PromptDirectory, AnUnreachablePathShowsTheInvalidDirectoryBox) {
  Disk disk;
  disk.Files({"a.cht"});
  Browse run;
  run.Start(ChartBrowser, disk);
  TypePath(run, "nosuch\\dir");
  EXPECT_ROWS("\xE2\x94\x82 Invalid Directory: |\n"
              "\xE2\x94\x82 NOSUCH\\DIR         |\n",
              run.Rows(12, 2, 11, 21));
  EXPECT_TRUE(run.console.machine().CursorHidden());
  run.Press(key::ForChar('x'));
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\");
  EXPECT_EQ(common::Directories.DirChanged, 0);
  EXPECT_ROWS(" a        cht |\n", run.Rows(9, 1, 7, 14));
}

TEST(PromptDirectory, EscOrAnEmptyTextKeepsTheDirectory) {
  Disk disk;
  disk.Dirs({"sub"});
  Browse run;
  run.Start(ChartBrowser, disk, "sub");
  run.Press(key::F6);
  run.console.Type("X");
  run.Press(key::Esc);
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\SUB");
  TypePath(run, "");
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\SUB");
  EXPECT_EQ(common::Directories.DirChanged, 0);
  EXPECT_EQ(run.Names(), "..");
}

TEST(ChangeDrive, ADriveDosDoesNotSelectShowsError11) {
  Disk disk;
  Browse run;
  run.Start(ChartBrowser, disk);
  TypePath(run, "q:");
  EXPECT_ROWS(" Error #11 |\nError changing drives. Command unsuccessful.|\n",
              run.Rows(11, 1, 10, 11) + run.Rows(12, 1, 10, 44));
  run.Press(key::Enter);
  EXPECT_EQ(common::Directories.CurrentDrive, 4);
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\");
  EXPECT_EQ(common::Directories.DirChanged, 0);
}

TEST(ReturnToStartDirectory, OnlyAfterADirectoryChange) {
  Disk disk;
  disk.Files({"sub/in.cht", "top.cht"});
  Browse run;
  run.Start(ChartBrowser, disk);
  std::string before = run.Rows(0, 25);
  run.Press(key::F9);  // nothing at all: the cursor is not even parked
  EXPECT_NE(run.console.machine().video.cursorRow, 24);
  EXPECT_EQ(run.Rows(0, 25), before);
  run.Press(key::Enter);
  run.Press(key::Down);
  run.Press(key::F9);
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\");
  EXPECT_EQ(run.Names(), "SUB|top      cht");
  EXPECT_EQ(common::Directories.DirChanged, 0);
  EXPECT_EQ(common::ListView.ListCursor.index, 0);
  EXPECT_EQ(run.console.machine().video.cursorColumn, 79);
  EXPECT_EQ(run.console.machine().video.cursorRow, 24);
}

TEST(ReturnToStartDirectory, AStartDirectoryGoneShowsError3) {
  Disk disk;
  disk.Files({"sub/in.cht"});
  Browse run;
  run.Start(ChartBrowser, disk, "sub");
  run.Press(key::Enter);  // ".."
  fs::remove_all(disk.root + "/sub");
  run.Press(key::F9);
  EXPECT_ROWS("We could not reset to your original directory|\nthe reason is unknown.|\n",
              run.Rows(12, 1, 10, 45) + run.Rows(13, 1, 10, 22));
  run.Press(key::Enter);
  EXPECT_EQ(common::Directories.DirChanged, 1);
  EXPECT_STREQ(common::Directories.SourceDir, "D:\\");
  run.Press(key::F10);  // the return at quitting fails the same way
  EXPECT_ROWS("We could not reset to your original directory|\n", run.Rows(12, 1, 10, 45));
  run.Press(key::Enter);
  EXPECT_TRUE(run.console.Ended());
}

}  // namespace
