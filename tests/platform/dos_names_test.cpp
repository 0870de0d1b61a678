// DOS names and paths on a real folder: 8.3 names, aliases, lookup, "." and
// "..", drive- and root-relative paths.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <deque>
#include <set>

#include "platform/disks/folder_cache.h"
#include "platform/disks/host_names.h"
#include "platform/pc/bios.h"
#include "platform/dos/dos.h"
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
  dir.Write("price\xE2\x82\xAC.txt", "euro");  // a letter code page 437 has not
  dir.Write("bad\xFF.txt", "not utf8");
  dir.MakeDir("sub");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    // In sorted host order; the first of two names that differ only in case
    // keeps its name, the dot-file is hidden.
    const char* listing =
        "PROFIL~1 LONGNA~1.DOC README.TXT A_B~1.TXT AB~1.C BAD_~1.TXT CAF\x82.TXT PRICE_~1.TXT "
        "README~1.TXT SUB";
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrHidden | dos::AttrDirectory), listing);
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrHidden | dos::AttrDirectory), listing)
        << "an unchanged directory keeps its aliases";
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0),
              "LONGNA~1.DOC README.TXT A_B~1.TXT AB~1.C BAD_~1.TXT CAF\x82.TXT PRICE_~1.TXT "
              "README~1.TXT");

    struct Case {
      const char* path;
      const char* content;
    };
    const Case cases[] = {
        {"D:\\LONGNA~1.DOC", "long"}, {"D:\\longna~1.doc", "long"}, {"D:\\AB~1.C", "dots"},
        {"D:\\A_B~1.TXT", "plus"},    {"D:\\PROFIL~1", "hidden"},   {"D:\\README~1.TXT", "lower"},
        {"D:\\readme.txt", "upper"},  {"D:\\ReadMe.Txt  ", "upper"}, {"D:\\README.TXT.", "upper"},
        {"D:\\CAF\x82.TXT", "utf8"},  {"D:\\caf\x82.txt", "utf8"},   {"D:\\PRICE_~1.TXT", "euro"},
        {"D:\\BAD_~1.TXT", "not utf8"}, {"D:\\sub\\..\\readme.txt", "upper"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(c.path), c.content) << c.path;
  }, config);
}

// The index of a folder's DOS names finds each entry added and none
// removed, whatever slots the names share, as a folder's creates and
// deletes change it one entry at a time.
TEST(DosNames, TheIndexOfDosNamesAfterAddsAndRemoves) {
  std::deque<platform::FolderEntry> entries;
  platform::DosNameIndex index;
  for (int i = 0; i < 3000; ++i) {
    platform::FolderEntry e{};
    std::snprintf(e.dosName, sizeof e.dosName, "F%07d.%c", i * 7 % 3000, 'A' + i % 26);
    entries.push_back(e);
    index.Add(&entries.back());
  }
  auto check = [&](auto present) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const platform::FolderEntry* found = index.Find(entries[i].dosName);
      ASSERT_EQ(found, present(i) ? &entries[i] : nullptr) << entries[i].dosName;
    }
    EXPECT_EQ(index.Find("F0000000"), nullptr);
    EXPECT_EQ(index.Find("F0000000.AB"), nullptr);
  };
  check([](size_t) { return true; });
  for (size_t i = 0; i < entries.size(); i += 3) index.Remove(&entries[i]);
  check([](size_t i) { return i % 3 != 0; });
  for (size_t i = 0; i < entries.size(); i += 3) index.Add(&entries[i]);
  for (size_t i = 1; i < entries.size(); i += 2) index.Remove(&entries[i]);
  check([](size_t i) { return i % 2 == 0; });
  index.Clear();
  check([](size_t) { return false; });
}

// Names alike in their first eight bytes are listed in host order too, a
// shorter one before those it begins.
TEST(DosNames, HostOrderBeyondTheFirstEightBytes) {
  TempDir dir;
  for (const char* name : {"abcdefgh.2", "abcdefgh1.txt", "abcdefgh.1", "abcdefg", "ABCDEFGH.1",
                           "abcdefgh", "abcdefgi"}) {
    dir.Write(name, name);
  }
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0),
              "ABCDEFGH.1 ABCDEFG ABCDEFGH ABCDEF~1.1 ABCDEFGH.2 ABCDEF~1.TXT ABCDEFGI");
    EXPECT_EQ(ReadAll("D:\\ABCDEF~1.1"), "abcdefgh.1");
    EXPECT_EQ(ReadAll("D:\\ABCDEF~1.TXT"), "abcdefgh1.txt");
  }, config);
}

// Names in capitals (their own DOS names) that differ at every position of
// their first eight bytes and past them: listed in the host's byte order.
TEST(DosNames, HostOrderOfNamesDifferingAnywhere) {
  TempDir dir;
  std::set<std::string> names;
  // "MMMMMMMM.MMM" and its beginnings, one position at a time another letter.
  for (size_t length = 1; length <= 11; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char c : std::string("0A_Z-")) {
        std::string name(length, 'M');
        name[at] = c;
        if (length > 8) name.insert(8, ".");
        names.insert(name);
      }
    }
  }
  for (const std::string& name : names) dir.Write(name, name);
  std::string sorted;
  for (const std::string& name : names) sorted += (sorted.empty() ? "" : " ") + name;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] { EXPECT_EQ(dos_test::FindAll("D:\\*.*", 0), sorted); }, config);
}

// A name with letters of code page 437 is the same name on the host, in
// UTF-8: created, listed, opened and created again under it.
TEST(DosNames, CodePage437LettersAreUtf8OnTheHost) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    uint16_t handle, done;
    ASSERT_EQ(dos::MakeDir("D:\\\x8EPFEL"), dos::Success);  // \x8E: A with diaeresis
    ASSERT_EQ(dos::Create("D:\\\x8EPFEL\\CAF\x90.TXT", 0, handle), dos::Success);  // \x90: E acute
    dos::Write(handle, "first", 5, done);
    dos::Close(handle);
    EXPECT_EQ(dos_test::ReadHostFile(dir / "\xC3\x84PFEL/CAF\xC3\x89.TXT"), "first");
    EXPECT_EQ(dos_test::FindAll("D:\\*.*", dos::AttrDirectory), "\x8EPFEL");
    ASSERT_EQ(dos::ChangeDir("D:\\\x8EPFEL"), dos::Success);
    EXPECT_EQ(dos_test::FindAll("*.*", 0), "CAF\x90.TXT");
    EXPECT_EQ(ReadAll("CAF\x90.TXT"), "first");
    ASSERT_EQ(dos::Create("caf\x90.txt", 0, handle), dos::Success);
    dos::Write(handle, "again", 5, done);
    dos::Close(handle);
    EXPECT_EQ(dos_test::FindAll("*.*", 0), "CAF\x90.TXT") << "the same file, truncated";
    EXPECT_EQ(ReadAll("D:\\\x8EPFEL\\CAF\x90.TXT"), "again");
    EXPECT_EQ(dos::CreateNew("CAF\x90.TXT", 0, handle), dos::FileExists);
    EXPECT_EQ(dos::Delete("CAF\x90.TXT"), dos::Success);
  }, config);
  EXPECT_FALSE(std::filesystem::exists(dir / "\xC3\x84PFEL/CAF\xC3\x89.TXT"));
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

// Find-nexts of several searches in turn, each right after the other's
// step: every search goes on from its own record, in its own directory,
// with its own pattern and attributes.
TEST(DosNames, SearchesInTurnEachGoOnFromTheirOwnRecord) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.dat", "c.txt", "d.dat", "SUB/e.txt", "SUB/f.txt"}) {
    dir.Write(name);
  }
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    dos::SearchRecord txt, dat, sub, all;
    ASSERT_EQ(dos::FindFirst("D:\\*.TXT", 0, txt), dos::Success);
    ASSERT_EQ(dos::FindFirst("D:\\*.DAT", 0, dat), dos::Success);
    ASSERT_EQ(dos::FindFirst("D:\\SUB\\*.*", 0, sub), dos::Success);
    ASSERT_EQ(dos::FindFirst("D:\\*.*", dos::AttrDirectory, all), dos::Success);
    EXPECT_STREQ(txt.name, "A.TXT");
    EXPECT_STREQ(dat.name, "B.DAT");
    EXPECT_STREQ(sub.name, "E.TXT");
    EXPECT_STREQ(all.name, "SUB");
    std::string seen;
    for (dos::SearchRecord* r : {&txt, &sub, &dat, &all, &all, &all, &txt, &dat, &sub, &all}) {
      seen += dos::FindNext(*r) == dos::Success ? r->name : "-";
      seen += ' ';
    }
    EXPECT_EQ(seen, "C.TXT F.TXT D.DAT A.TXT B.DAT C.TXT - - - D.DAT ");
    // A copy of a record goes on where the record stood.
    dos::SearchRecord copy = txt;
    ASSERT_EQ(dos::FindFirst("D:\\*.TXT", 0, txt), dos::Success);
    EXPECT_EQ(dos::FindNext(txt), dos::Success);
    EXPECT_STREQ(txt.name, "C.TXT");
    EXPECT_EQ(dos::FindNext(copy), dos::NoMoreFiles);
  }, config);
}

// What a search for one name reports: "NAME SIZE", "NAME <DIR>" or the error.
std::string Described(uint16_t error, const dos::SearchRecord& record) {
  if (error != dos::Success) return "error " + std::to_string(error);
  bool folder = (record.attribute & dos::AttrDirectory) != 0;
  return std::string(record.name) + " " + (folder ? "<DIR>" : std::to_string(record.size));
}

// The entry of dosName in the whole listing of dir, described as a search
// for that one name would report it.
std::string Listed(const std::string& dir, const std::string& dosName) {
  dos::SearchRecord record;
  uint16_t e = dos::FindFirst(dir + "\\*.*", dos::AttrDirectory | dos::AttrHidden, record);
  for (; e == dos::Success; e = dos::FindNext(record)) {
    if (dosName == record.name) return Described(e, record);
  }
  return Described(e, record);
}

// A name as DOS takes it: capitals, without trailing blanks or a full stop.
std::string DosForm(std::string name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// A path whose steps are their own DOS names resolves from one stat, a
// missing last name from one read for names that differ in case, and a
// search for one name is a lookup of it. Each answer must be the one the
// directory's whole listing gives, before a change made on the host and
// right after it, with no other call between the two listings.
TEST(DosNames, QuickLookupsGiveTheListingsAnswer) {
  using Host = void (*)(const TempDir&);
  struct Case {
    const char* what;
    Host setup;
    Host change;
    const char* cd;  // D:'s current directory, or nullptr for the root
    const char* dir;
    const char* name;
    const char* before;  // what the search, then opening, give
    const char* after;
  };
  // A leads through a host link into sub/deep: ".." leaves A for the root,
  // where DOS has it, not for the link's host parent.
  Host linked = [](const TempDir& d) {
    d.Write("B/FILE.TXT", "in B");
    d.Write("sub/B/FILE.TXT", "sub B");
    d.MakeDir("sub/deep");
    std::filesystem::create_directory_symlink("sub/deep", d / "A");
  };
  Host subFile = [](const TempDir& d) { d.Write("SUB/FILE.TXT", "in SUB"); };
  Host subBecomesFile = [](const TempDir& d) {
    std::filesystem::remove_all(d / "SUB");
    d.Write("SUB", "now a file");
  };
  Host upper = [](const TempDir& d) { d.Write("FILE.TXT", "FILE.TXT"); };
  Host lower = [](const TempDir& d) { d.Write("file.txt", "file.txt"); };
  Host both = [](const TempDir& d) {
    d.Write("FILE.TXT", "FILE.TXT");
    d.Write("file.txt", "file.txt");
  };
  Host upperGone = [](const TempDir& d) { std::remove((d / "FILE.TXT").c_str()); };
  const Case cases[] = {
      {"'..' after a step", linked,
       [](const TempDir& d) { std::remove((d / "B/FILE.TXT").c_str()); }, nullptr,
       "D:\\A\\..\\B", "FILE.TXT", "FILE.TXT 4 | in B", "error 18 | error 2"},
      {"'..' after a missing folder", upper, [](const TempDir& d) { d.MakeDir("nope"); },
       nullptr, "D:\\NOPE\\..", "FILE.TXT", "error 3 | error 3", "FILE.TXT 8 | FILE.TXT"},
      {"folder replaced by a file", subFile, subBecomesFile, nullptr, "D:\\SUB", "FILE.TXT",
       "FILE.TXT 6 | in SUB", "error 3 | error 3"},
      {"folder replaced by a file, as the name", subFile, subBecomesFile, nullptr, "D:", "SUB",
       "SUB <DIR> | error 5", "SUB 10 | now a file"},
      {"current folder replaced by a file", subFile, subBecomesFile, "D:\\SUB", "D:.", "FILE.TXT",
       "FILE.TXT 6 | in SUB", "error 3 | error 3"},
      {"small twin added", upper, lower, nullptr, "D:", "FILE.TXT", "FILE.TXT 8 | FILE.TXT",
       "FILE.TXT 8 | FILE.TXT"},
      {"small twin added", upper, lower, nullptr, "D:", "FILE~1.TXT", "error 18 | error 2",
       "FILE~1.TXT 8 | file.txt"},
      {"capitals added", lower, upper, nullptr, "D:", "file.txt", "FILE.TXT 8 | file.txt",
       "FILE.TXT 8 | FILE.TXT"},
      {"capitals added", lower, upper, nullptr, "D:", "FILE~1.TXT", "error 18 | error 2",
       "FILE~1.TXT 8 | file.txt"},
      {"capitals removed", both, upperGone, nullptr, "D:", "FILE.TXT", "FILE.TXT 8 | FILE.TXT",
       "FILE.TXT 8 | file.txt"},
      {"capitals removed", both, upperGone, nullptr, "D:", "FILE~1.TXT",
       "FILE~1.TXT 8 | file.txt", "error 18 | error 2"},
      {"small name alone removed", lower,
       [](const TempDir& d) { std::remove((d / "file.txt").c_str()); }, nullptr, "D:", "FILE.TXT",
       "FILE.TXT 8 | file.txt", "error 18 | error 2"},
      {"folder in capitals added beside a small one",
       [](const TempDir& d) { d.Write("sub/X.TXT", "in sub"); },
       [](const TempDir& d) { d.Write("SUB/X.TXT", "in SUB"); }, nullptr, "D:\\SUB", "X.TXT",
       "X.TXT 6 | in sub", "X.TXT 6 | in SUB"},
      {"folder in capitals added beside a small one",
       [](const TempDir& d) { d.Write("sub/X.TXT", "in sub"); },
       [](const TempDir& d) { d.Write("SUB/X.TXT", "in SUB"); }, nullptr, "D:\\SUB~1", "X.TXT",
       "error 3 | error 3", "X.TXT 6 | in sub"},
      {"8.3 host name that looks like an alias added",
       [](const TempDir& d) { d.Write("long name.txt", "long name.txt"); },
       [](const TempDir& d) { d.Write("LONGNA~1.TXT", "LONGNA~1.TXT"); }, nullptr, "D:",
       "LONGNA~1.TXT", "LONGNA~1.TXT 13 | long name.txt", "LONGNA~1.TXT 12 | LONGNA~1.TXT"},
      {"8.3 host name that looks like an alias added",
       [](const TempDir& d) { d.Write("long name.txt", "long name.txt"); },
       [](const TempDir& d) { d.Write("LONGNA~1.TXT", "LONGNA~1.TXT"); }, nullptr, "D:",
       "longna~2.txt", "error 18 | error 2", "LONGNA~2.TXT 13 | long name.txt"},
      {"small 8.3 host name that looks like an alias removed",
       [](const TempDir& d) {
         d.Write("long name.txt", "long name.txt");
         d.Write("longna~1.txt", "longna~1.txt");
       },
       [](const TempDir& d) { std::remove((d / "longna~1.txt").c_str()); }, nullptr, "D:",
       "LONGNA~1.TXT", "LONGNA~1.TXT 12 | longna~1.txt", "LONGNA~1.TXT 13 | long name.txt"},
      {"step that is a file becomes a folder", upper,
       [](const TempDir& d) {
         std::remove((d / "FILE.TXT").c_str());
         d.Write("FILE.TXT/X", "x");
       },
       nullptr, "D:\\FILE.TXT", "X", "error 3 | error 3", "X 1 | x"},
      {"step that is a file beside a small folder twin",
       [](const TempDir& d) {
         d.Write("FILE.TXT", "FILE.TXT");
         d.Write("file.txt/X", "x");
       },
       upperGone, nullptr, "D:\\FILE.TXT", "X", "error 3 | error 3", "X 1 | x"},
      {"trailing blanks", lower, upper, nullptr, "D:", "file.txt  ", "FILE.TXT 8 | file.txt",
       "FILE.TXT 8 | FILE.TXT"},
      {"trailing full stop", lower, upper, nullptr, "D:", "File.Txt.", "FILE.TXT 8 | file.txt",
       "FILE.TXT 8 | FILE.TXT"},
      {"step with trailing blanks", subFile, subBecomesFile, nullptr, "D:\\SUB  ", "FILE.TXT",
       "FILE.TXT 6 | in SUB", "error 3 | error 3"},
      {"step with a trailing full stop",
       [](const TempDir& d) { d.Write("sub/file.txt", "in sub"); },
       [](const TempDir& d) { d.Write("SUB/FILE.TXT", "in SUB"); }, nullptr, "D:\\sub.",
       "file.txt ", "FILE.TXT 6 | in sub", "FILE.TXT 6 | in SUB"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.setup(dir);
    auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
    RunOnMachine([&] {
      if (c.cd) {
        ASSERT_EQ(dos::ChangeDir(c.cd), dos::Success) << c.what;
      }
      const std::string path = std::string(c.dir) + "\\" + c.name;
      auto answer = [&](std::string& searched) {
        dos::SearchRecord record;
        searched = Described(dos::FindFirst(path, dos::AttrDirectory | dos::AttrHidden, record),
                             record);
        uint16_t handle = 0, done = 0;
        uint16_t e = dos::Open(path, dos::OpenRead, handle);
        if (e != dos::Success) return searched + " | error " + std::to_string(e);
        char buffer[64];
        dos::Read(handle, buffer, sizeof buffer, done);
        dos::Close(handle);
        return searched + " | " + std::string(buffer, done);
      };
      std::string searched;
      EXPECT_EQ(answer(searched), c.before) << c.what << ": " << path;
      EXPECT_EQ(Listed(c.dir, DosForm(c.name)), searched) << c.what << ": " << path;
      c.change(dir);
      std::string listed = Listed(c.dir, DosForm(c.name));
      EXPECT_EQ(answer(searched), c.after) << c.what << ", changed: " << path;
      EXPECT_EQ(listed, searched) << c.what << ", changed: " << path;
    }, config);
  }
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
