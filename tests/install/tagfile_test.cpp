// The tag file's lines as commands, the file read into the list, the
// interpreter's conditions, and the printer catalogue built from drivers.
#include <gtest/gtest.h>

#include <cstring>

#include "install/abort.h"
#include "install/catalogue.h"
#include "install/copy.h"
#include "install/state.h"
#include "install/tagfile.h"
#include "platform/pc/keys.h"
#include "tests/install/install_fixture.h"
#include "tests/support/screen_expect.h"

namespace install_test {
namespace {

using namespace install;

// A null pointer becomes "(none)", so commands without a text or prompt can be compared as
// strings; building a std::string from null would be undefined.
std::string Text(const char* s) { return s ? s : "(none)"; }

TEST(TagFileTest, LinesBecomeCommands) {
  // One tag file line and the fields parse must leave in a fresh command. A 0 in drive or level
  // means the line set no such condition, and nullptr means no text or prompt was stored.
  struct Case {
    const char* line;
    uint16_t kind, drive, level;
    const char* text;
    const char* prompt;
  };
  // Among the edge cases: the last plain word of a copy line wins, unknown @ words are dropped,
  // and a leading tab stays in the text. The tag of "@Next" is the 11 characters after the prompt,
  // so "VOLUMENAME.TAG" loses "TAG" and "SAMPLE.TAG @Fixed" keeps a trailing blank while @Fixed
  // still counts. "@Subdir" takes the next word as its folder even when it begins with @.
  const Case cases[] = {
      {"QARV.EXE", CopyFiles, 0, 0, "QARV.EXE", nullptr},
      {"\\FONTS\\*.FNT  @high   @FIXED", CopyFiles, Fixed, High, "\\FONTS\\*.FNT", nullptr},
      {"A.EXE B.EXE", CopyFiles, 0, 0, "B.EXE", nullptr},
      {"X.DAT @Unknown @VeryHigh", CopyFiles, 0, VeryHigh, "X.DAT", nullptr},
      {"\tTAB.DAT", CopyFiles, 0, 0, "\tTAB.DAT", nullptr},
      {"@NEXT \"Program Disk\" program.tag", NextDisk, 0, 0, "program.tag", "Program Disk"},
      {"@Next \"Sample Disk\" SAMPLE.TAG @Fixed", NextDisk, Fixed, 0, "SAMPLE.TAG ", "Sample Disk"},
      {"@Next \"Long\" VOLUMENAME.TAG", NextDisk, 0, 0, "VOLUMENAME.", "Long"},
      {"@newdisk @Low", NewDisk, 0, Low, nullptr, nullptr},
      {"@NewDisk @Removable", NewDisk, Removable, 0, nullptr, nullptr},
      {"@Subdir FONTS", Subdir, 0, 0, "FONTS", nullptr},
      {"@Subdir @High", Subdir, 0, 0, "@High", nullptr},
      {"@SUBDIR", Subdir, 0, 0, nullptr, nullptr},
      {"@select", SelectPrinters, 0, 0, nullptr, nullptr},
      {"@CopyQPDs", CopyQpds, 0, 0, nullptr, nullptr},
  };
  Machine m;
  RunBody(m, [&] {
    for (const Case& c : cases) {
      Command* command = NewCmd(nullptr);
      parse(command, c.line);
      EXPECT_EQ(command->kind, c.kind) << c.line;
      EXPECT_EQ(command->drive, c.drive) << c.line;
      EXPECT_EQ(command->level, c.level) << c.line;
      EXPECT_EQ(Text(command->text), Text(c.text)) << c.line;
      EXPECT_EQ(Text(command->prompt), Text(c.prompt)) << c.line;
    }
  });
}

// The texts of the commands ReadTagFile made, one per line.
std::string ReadCommands(const std::string& file) {
  Machine m;
  m.Drive('A', "floppy:{a}");
  // ReadTagFile is passed no path: it finds FILES\TAGFILE.TAG from the folder the machine starts
  // in.
  WriteFile(m.Folder("a/FILES") / "TAGFILE.TAG", file);
  m.StartIn("a");
  std::string out;
  RunBody(m, [&] {
    ReadTagFile();
    // Each line is the number of the kind, a colon and the text, so a copy line gives "0:A.EXE"
    // and "@NewDisk", which has no text, gives "1:(none)".
    for (Command* c = TagFile.CommandList; c; c = c->next) out += std::to_string(c->kind) + ":" + Text(c->text) + "\n";
  });
  return out;
}

TEST(TagFileTest, CommentsAndWhiteSpaceMakeNoCommands) {
  // Lines may end in CR LF or in LF alone, and the 0x1A byte ends the file, so D.EXE makes no
  // command. The literal is split after \x1A because the D would otherwise be read as another hex
  // digit.
  EXPECT_EQ(ReadCommands("# first\r\nA.EXE\r\n\r\n   \r\n\t  # indented comment\r\n"
                         "  B.EXE @High\r\n@NewDisk\n\nC.EXE\x1A" "D.EXE\r\n"),
            "0:A.EXE\n0:B.EXE\n1:(none)\n0:C.EXE\n");
  EXPECT_EQ(ReadCommands("\r\nA.EXE\r\n"), "");  // an empty first line ends the file
  EXPECT_EQ(ReadCommands(""), "");
}

// A machine with master disks in A: and a destination to run commands on.
struct Interpreter {
  Machine m;
  Interpreter() {
    m.Drive('A', "floppy:{a}|{sample}");
    m.Drive('B', "floppy,360k:{b}");
    m.Drive('C', "fixed:{c}");
    m.StartIn("a");
    m.Folder("c/DEST");
    m.Folder("b");
    m.Folder("sample");
  }
  // Reads tag and carries it out onto destination (a hard disk or B:).
  void Start(Session& s, const std::string& tag, char destination) {
    WriteFile(m.Folder("a/FILES") / "TAGFILE.TAG", tag);
    // The body can still be waiting at a prompt when Start returns, so destination is captured by
    // value; a reference to the parameter would dangle.
    s.Start(m, [destination] {
      std::strcpy(Installer.StartupDir, "A:\\");
      std::strcpy(Installer.SourcePath, "A:\\");
      if (destination == 'C') {
        SetDestination("C:\\DEST");
        // The hard disk is given level 3 outright, which lets even @VeryHigh lines through. For B:
        // no level is set here, so it has to come from the 360K drive.
        Installer.LevelKnown = 1;
        Installer.TargetLevel = 3;
      } else {
        SetDestination("B:\\");
        Installer.FloppyTarget = 1;
      }
      ReadTagFile();
      RunCommands(TagFile.CommandList);
    });
  }
};

// The files and folders below dir, by their paths from it, sorted.
std::vector<std::string> NamesBelow(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(e.path(), dir).string());
  }
  // The directory iterator gives its entries in no fixed order; without the sort, comparing with a
  // literal list would depend on the file system.
  std::sort(names.begin(), names.end());
  return names;
}

// The same tag file runs on both destinations, and each skipped condition shows in the resulting
// names. On B: the "@Subdir" is skipped, so SUB.DAT lands in the root. On C: the subdirectory
// outlasts the "@Next", so LAST.DAT lands in SUB.
TEST(TagFileTest, ConditionsOnAHardDiskAndOnAFloppy) {
  const char tag[] =
      "@NewDisk @Removable\r\n"
      "ANY.DAT\r\n"
      "FIXED.DAT @Fixed\r\n"
      "VERY.DAT @VeryHigh\r\n"
      "@Subdir SUB @High\r\n"
      "SUB.DAT\r\n"
      "@Next \"Hard Disk Extras\" EXTRAS.TAG @Fixed\r\n"
      "LAST.DAT\r\n";
  for (char destination : {'C', 'B'}) {
    // A new machine for each destination, so nothing copied in the first pass can be found in the
    // second.
    Interpreter t;
    for (const char* name : {"ANY.DAT", "FIXED.DAT", "VERY.DAT", "SUB.DAT", "LAST.DAT", "EXTRAS.TAG"}) {
      WriteFile(t.m.Folder("a") / name, name);
    }
    Session s;
    t.Start(s, tag, destination);
    if (destination == 'C') {
      EXPECT_NE(s.Rows(17, 1).find("Place Hard Disk Extras in drive A:"), std::string::npos);
      // EXTRAS.TAG lies in the same folder as the other files, so Enter alone satisfies the prompt
      // and no disk is changed.
      s.Press(key::Enter);
    }
    ASSERT_TRUE(s.Ended()) << s.Rows(0, 25);
    fs::path dest = destination == 'C' ? t.m.Folder("c/DEST") : t.m.Folder("b");
    std::vector<std::string> names = NamesBelow(dest);
    if (destination == 'C') {
      // Every level passes; "@Subdir SUB @High" holds on a hard disk.
      EXPECT_EQ(names, (std::vector<std::string>{"ANY.DAT", "FIXED.DAT", "SUB", "SUB/LAST.DAT",
                                                 "SUB/SUB.DAT", "VERY.DAT"}));
    } else {
      // 360K: level 1; the @Fixed disk is not asked for, and the level of
      // the @Subdir is above the floppy's.
      EXPECT_EQ(names, (std::vector<std::string>{"ANY.DAT", "LAST.DAT", "QARV1", "SUB.DAT"}));
    }
  }
}

// "SUB2\*.COM" after "\UTIL\*.*" means \UTIL\SUB2, once: not
// \UTIL\SUB2\SUB2, where a file of the same kind stands as a decoy.
TEST(TagFileTest, ARelativeDirectoryCountsOnceFromWhereTheLastSpecLeftTheDisk) {
  Interpreter t;
  WriteFile(t.m.Folder("a") / "PROGRAM.TAG", "");
  WriteFile(t.m.Folder("a/UTIL") / "UTIL.DAT", "util");
  WriteFile(t.m.Folder("a/UTIL/SUB2") / "RIGHT.COM", "right");
  WriteFile(t.m.Folder("a/UTIL/SUB2/SUB2") / "DECOY.COM", "decoy");
  WriteFile(t.m.Folder("a") / "TOP.DAT", "top");
  Session s;
  // The first spec takes UTIL.DAT and leaves the disk in \UTIL, from where SUB2 leads to
  // RIGHT.COM. The leading backslash of the last spec goes back to the root for TOP.DAT. Applying
  // SUB2 twice would bring in DECOY.COM instead.
  t.Start(s, "\\UTIL\\*.*\r\nSUB2\\*.COM\r\n\\*.DAT\r\n", 'C');
  ASSERT_TRUE(s.Ended()) << s.Rows(0, 25);
  EXPECT_EQ(s.ExitCode(), 0) << s.Rows(0, 25);
  EXPECT_EQ(NamesBelow(t.m.Folder("c/DEST")),
            (std::vector<std::string>{"RIGHT.COM", "TOP.DAT", "UTIL.DAT"}));
}

TEST(TagFileTest, TheProgramDiskTextAndDeclinedSamples) {
  Interpreter t;
  WriteFile(t.m.Folder("a") / "PROGRAM.TAG", "");
  WriteFile(t.m.Folder("a") / "FIRST.DAT", "first");
  WriteFile(t.m.Folder("sample") / "SAMPLE.TAG", "");
  // The file does lie on the sample disk, so its absence from the destination at the end comes
  // from the answer N and not from a missing source.
  WriteFile(t.m.Folder("sample") / "NEVER.DAT", "never");
  Session s;
  t.Start(s,
          "FIRST.DAT\r\n@Next \"Program Disk\" PROGRAM.TAG\r\n"
          "@Next \"Sample Disk\" sample.tag\r\nNEVER.DAT\r\n",
          'C');
  EXPECT_NE(s.Rows(7, 1).find("Qarvel supports many popular printers with special"), std::string::npos)
      << s.Rows(0, 25);
  EXPECT_NE(s.Rows(17, 1).find("Place Program Disk in drive A: and press  Enter :"), std::string::npos)
      << s.Rows(0, 25);
  EXPECT_TRUE(fs::exists(t.m.Folder("c/DEST") / "FIRST.DAT"));  // flushed before the prompt
  s.Press(key::Enter);
  s.Press(key::F12);  // sample disk
  EXPECT_NE(s.Rows(0, 25).find("Would you like these sample files copied? (Y/N):"), std::string::npos);
  s.Press(key::ForChar('n'));
  ASSERT_TRUE(s.Ended()) << s.Rows(0, 25);
  EXPECT_EQ(s.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(t.m.Folder("c/DEST") / "NEVER.DAT"));
}

TEST(CatalogueTest, OneSortedListOfEveryGoodDriversModels) {
  Machine m;
  m.Drive('A', "floppy:{a}");
  fs::path a = m.Folder("a");
  WriteDriver(a / "ONE.QPD", {"beta", "Same Name", "Alpha"});
  WriteDriver(a / "TWO.QPD", {"Same Name", "alphabet", std::string(45, 'W')});
  WriteDriver(a / "OLD.QPD", {"Old"}, "QPD.0000");
  // Neither this file, too short for a driver, nor OLD.QPD with its other signature may add a
  // model or a driver entry.
  WriteFile(a / "SHORT.QPD", std::string(182, 'x'));
  RunBody(m, [] {
    BuildCatalogue("A:");
    std::string names;
    // The order ignores case: "Alpha", "alphabet", "beta". The 45-character name is kept whole
    // here, since only the screen cuts it.
    for (ListItem* p = Catalogue.PrinterModels; p; p = p->next) {
      names += std::string(p->text) + "/" + static_cast<PrinterModel*>(p)->driver->fileName + " ";
    }
    // Of the two equal names the one read later stands first.
    const std::string first = Catalogue.DriverFiles->fileName;
    const std::string later = first == "ONE.QPD" ? "TWO.QPD" : "ONE.QPD";
    EXPECT_EQ(names, "Alpha/ONE.QPD alphabet/TWO.QPD beta/ONE.QPD Same Name/" + first +
                         " Same Name/" + later + " " + std::string(45, 'W') + "/TWO.QPD ");
    int drivers = 0;
    for (DriverFile* d = Catalogue.DriverFiles; d; d = d->next) ++drivers;
    EXPECT_EQ(drivers, 2);
  });
}

TEST(CatalogueTest, ChosenDriversAreCopiedOnceEach) {
  Machine m;
  m.Drive('A', "floppy:{a}");
  m.Drive('C', "fixed:{c}");
  m.Folder("c/DEST");
  fs::path a = m.Folder("a");
  WriteDriver(a / "ONE.QPD", {"One A", "One B"});
  WriteDriver(a / "TWO.QPD", {"Two A", std::string(45, 'W')});
  Session s;
  s.Start(m, [] {
    std::strcpy(Installer.SourcePath, "A:\\");
    SetDestination("C:\\DEST");
    Installer.FirstInstall = 1;
    ResetCopyBuffer();
    BuildCatalogue(Installer.SourcePath);
    ChoosePrinter("Select Printer");
    PrinterDialogue();
    CopyDrivers();
    // Counted between CopyDrivers and FlushCopyBuffer, while the chosen drivers are queued but not
    // yet written. The catalogue lists are already empty at this point, so the queue must not
    // depend on them.
    int pending = 0;
    for (CopyEntry* e = PendingFiles.first; e; e = e->next) ++pending;
    EXPECT_EQ(pending, 1);  // ONE.QPD, though three choices named it
    EXPECT_EQ(Catalogue.PrinterModels, nullptr);
    EXPECT_EQ(Catalogue.DriverFiles, nullptr);
    FlushCopyBuffer();
  });
  // A name longer than the list is cut to its 40 columns.
  EXPECT_ROWS("│ " + std::string(40, 'W') + " │|\n", s.Rows(15, 1, 17, 44));
  // The list is One A, One B, Two A and the long name. Y asks for another printer and N ends the
  // choice. After One B is chosen the bar stays on it, so the next Enter picks it again.
  s.Press(key::Enter);          // One A
  s.Press(key::ForChar('y'));
  s.Press(key::Esc);            // Esc: back to the first model, the list stays
  s.Press(key::Down);
  s.Press(key::Enter);          // One B
  s.Press(key::ForChar('y'));
  s.Press(key::Enter);          // One B again
  s.Press(key::ForChar('n'));
  ASSERT_TRUE(s.Ended()) << s.Rows(0, 25);
  EXPECT_TRUE(fs::exists(m.Folder("c/DEST") / "ONE.QPD"));
  // TWO.QPD was in the catalogue with two models, but none of them was chosen.
  EXPECT_FALSE(fs::exists(m.Folder("c/DEST") / "TWO.QPD"));
}

}  // namespace
}  // namespace install_test
