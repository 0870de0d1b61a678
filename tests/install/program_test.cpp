// Whole runs of QARVINST on master disks made as folders: first
// installations onto a hard disk and onto floppies, adding printers, the
// destination dialogue, DOS 2's drive question and the ways a run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "install/driver.h"
#include "platform/dos/state.h"
#include "platform/disks/fat12.h"
#include "platform/pc/keys.h"
#include "tests/install/install_fixture.h"
#include "tests/support/disk_tools.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_expect.h"
#include "tools/colourfiles.h"
#include "tools/diskmake.h"

namespace install_test {
namespace {

// The Program, Utility and Sample Disk of a small master set, with files
// for every kind of line: conditions, a subdirectory, printer drivers (one
// with a wrong signature).
const char TagFile[] =
    "# master set of the tests\r\n"
    "@NewDisk @Removable\r\n"
    "MAIN.EXE\r\n"
    "MAIN.HLP @High\r\n"
    "EXTRA.DAT @VeryHigh\r\n"
    "SWAP.DAT @Fixed\r\n"
    "README\r\n"
    "@Select\r\n"
    "@CopyQpds\r\n"
    "@Next \"Utility Disk\" UTILITY.TAG\r\n"
    "@NewDisk @Low\r\n"
    "TOOL.EXE\r\n"
    "\\FONTS\\*.FNT\r\n"
    "@Next \"Sample Disk\" SAMPLE.TAG\r\n"
    "@Subdir SAMPLES\r\n"
    "\\*.QCD\r\n";

void MakeMasterDisks(const Machine& m, const std::string& tagFile = TagFile) {
  fs::path program = m.Folder("program"), utility = m.Folder("utility"),
           sample = m.Folder("sample");
  WriteFile(program / "PROGRAM.TAG", "");
  WriteFile(program / "FILES" / "TAGFILE.TAG", tagFile);
  WriteFile(program / "MAIN.EXE", Pattern(70000, 1));  // more than one DOS write
  WriteFile(program / "MAIN.HLP", "help");
  WriteFile(program / "EXTRA.DAT", "extra");
  WriteFile(program / "SWAP.DAT", "swap");
  WriteFile(program / "README", "Read me first.\r\nSecond line.\r\n");
  WriteDriver(program / "A.QPD", {"Beta Jet", "alpha Laser"});
  WriteDriver(program / "B.QPD", {"Alpha Dot"});
  WriteDriver(program / "BAD.QPD", {"Zeta Broken"}, "QPD.0000");
  WriteFile(utility / "UTILITY.TAG", "");
  WriteFile(utility / "TOOL.EXE", "tool");
  WriteFile(utility / "FONTS" / "ROMAN.FNT", "roman");
  WriteFile(utility / "FONTS" / "SWISS.FNT", "swiss");
  WriteFile(sample / "SAMPLE.TAG", "");
  WriteFile(sample / "ORDER.QCD", "order chart");
  SetStamp(program / "MAIN.EXE", 1991, 6, 14, 3, 0, 0);
  SetStamp(utility / "FONTS" / "ROMAN.FNT", 1990, 12, 24, 18, 30, 10);
  SetStamp(sample / "ORDER.QCD", 1991, 5, 31, 17, 45, 12);
}

// The installer started in the root of A:; the master disks are checked
// after the run has ended.
class InstallRun : public MasterDisksUnchanged, public testing_support::ProgramRun {
 public:
  explicit InstallRun(const Machine& m) : MasterDisksUnchanged(m.base) {
    config = m.config;
    Start(install::QarvInstMain);
  }
  // F12 n times: the next disk of the set in A:, n times over.
  void Swap(int n = 1) { Repeat(key::F12, n); }
  const platform::DosState& dos() { return *console.machine().dos; }
};

// A screen row of text from column 0, as Rows gives it.
std::string Pad(const std::string& text) { return text + std::string(80 - text.size(), ' ') + "|\n"; }

// The files and folders below dir, from it, sorted.
std::vector<std::string> FilesBelow(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(e.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The master disks' folders made into images of a density in the folder
// images, by the project's own tool. No run may change them: each is still
// as it was, and sound, when this goes.
class MasterImages {
 public:
  MasterImages(const Machine& m, const std::vector<std::string>& disks,
               const std::string& density) {
    for (const auto& disk : disks) {
      std::string image = (m.Folder("images") / (disk + ".img")).string(), error;
      EXPECT_TRUE(tools::MakeImage(m.Folder(disk).string(), image, density, error)) << error;
      images_.emplace_back(image, ReadFile(image));
    }
  }
  ~MasterImages() {
    for (const auto& [image, bytes] : images_) {
      EXPECT_TRUE(ReadFile(image) == bytes) << image << " was written";
      testing_support::ExpectClean(image);
    }
  }
  MasterImages(const MasterImages&) = delete;
  MasterImages& operator=(const MasterImages&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> images_;
};

#define EXPECT_SHOWS(run, text) EXPECT_TRUE((run).Shows(text)) << (run).Screen()

// Master disks in A: (one drive, a disk set), C: a hard disk.
Machine HardDiskMachine() {
  Machine m;
  m.Drive('A', "floppy:{program}|{utility}|{sample}");
  m.Drive('C', "fixed:{c}");
  m.StartIn("program");
  m.Folder("c");
  return m;
}

// From the welcome text to the printer list, accepting C:\QARV3.
void AcceptDefaultDestination(InstallRun& run) {
  EXPECT_SHOWS(run, "Welcome to the Qarvel 3 Installation Program.  This");
  run.Press(key::Enter);
  EXPECT_ROWS(" │  │  Enter the destination drive and path for Qarvel 3:                  │  │ |\n"
              " │  │  C:\\QARV3                                                            │  │ |\n",
              run.Rows(7, 2));
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "The directory, C:\\QARV3, does not exist.");
  run.Press(key::ForChar('y'));
}

// A first installation onto C:\QARV3 from the master disks in A:, every
// installed file compared with its master's.
void InstallOntoAHardDisk(const Machine& m) {
  InstallRun run(m);
  AcceptDefaultDestination(run);

  // One list of every good driver's models, without regard to case.
  EXPECT_SHOWS(run, "┌─ Select Printer ");
  EXPECT_ROWS("│ Alpha Dot                                │|\n"
              "│ alpha Laser                              │|\n"
              "│ Beta Jet                                 │|\n"
              "│                                          │|\n",
              run.Rows(12, 4, 17, 44));
  EXPECT_FALSE(run.Shows("Zeta"));
  run.Press(key::Down);
  run.Press(key::Enter);  // alpha Laser
  EXPECT_SHOWS(run, "Would you like to select additional printers? (Y/N):");
  run.Press(key::ForChar('y'));
  EXPECT_SHOWS(run, "┌─ Select Additional Printers ");
  run.Press(key::Down);  // the highlight stayed on alpha Laser
  run.Press(key::Enter);  // Beta Jet, the same driver
  run.Press(key::ForChar('n'));

  EXPECT_SHOWS(run, "Place Utility Disk in drive A: and press  Enter :");
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "Incorrect disk!  Place the correct disk in the drive.");
  run.Swap();
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "charts copied to your hard disk.");
  run.Press(key::ForChar('y'));
  EXPECT_SHOWS(run, "Place Sample Disk in drive A:");
  run.Swap();
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "┌─ View Readme ");
  EXPECT_SHOWS(run, "│ Read me first.");
  run.Press(key::Esc);
  run.ExpectEnd(0);
  EXPECT_ROWS(Pad("--- Installation complete. ---") + Pad("") +
                  Pad("Qarvel 3 has been successfully installed.  The only task"),
              run.Rows(0, 3));
  EXPECT_ROWS(Pad("To run Qarvel now, type:") + Pad("") + Pad("     QARV"), run.Rows(7, 3));

  fs::path dest = m.Folder("c/QARV3");
  // Every condition passes on a hard disk; the bad driver and the one no
  // model of which was chosen stay behind.
  EXPECT_EQ(FilesBelow(dest),
            (std::vector<std::string>{"A.QPD", "EXTRA.DAT", "MAIN.EXE", "MAIN.HLP", "README",
                                      "ROMAN.FNT", "SAMPLES", "SAMPLES/ORDER.QCD", "SWAP.DAT",
                                      "SWISS.FNT", "TOOL.EXE"}));
  const std::pair<const char*, const char*> sources[] = {
      {"A.QPD", "program/A.QPD"},
      {"EXTRA.DAT", "program/EXTRA.DAT"},
      {"MAIN.EXE", "program/MAIN.EXE"},
      {"MAIN.HLP", "program/MAIN.HLP"},
      {"README", "program/README"},
      {"SWAP.DAT", "program/SWAP.DAT"},
      {"TOOL.EXE", "utility/TOOL.EXE"},
      {"ROMAN.FNT", "utility/FONTS/ROMAN.FNT"},
      {"SWISS.FNT", "utility/FONTS/SWISS.FNT"},
      {"SAMPLES/ORDER.QCD", "sample/ORDER.QCD"},
  };
  for (const auto& [file, source] : sources) {
    EXPECT_EQ(ReadFile(dest / file), ReadFile(m.base / source)) << file;
  }
  for (const char* file : {"MAIN.EXE", "ROMAN.FNT", "SAMPLES/ORDER.QCD"}) {
    fs::path source = file == std::string("MAIN.EXE")    ? m.Folder("program") / file
                      : file == std::string("ROMAN.FNT") ? m.Folder("utility/FONTS") / file
                                                         : m.Folder("sample") / "ORDER.QCD";
    EXPECT_EQ(fs::last_write_time(dest / file), fs::last_write_time(source)) << file;
  }
  // Left in the installed directory, and told where that is on the host.
  EXPECT_EQ(run.dos().currentDrive, 2);
  EXPECT_EQ(run.dos().drives[2].currentDir, "QARV3");
  EXPECT_EQ(platform::ClosingNotes(run.console.machine()),
            (std::vector<std::string>{"The current directory C:\\QARV3 is this machine's folder",
                                      dest.string()}));
}

TEST(QarvInst, FirstInstallationOntoAHardDisk) {
  Machine m = HardDiskMachine();
  MakeMasterDisks(m);
  InstallOntoAHardDisk(m);
}

// The master disks as 1.44M images, write-protected, the installer started
// on the first of them with QARV_START: the same installation.
TEST(QarvInst, FirstInstallationFromImagesOntoAHardDisk) {
  Machine m;
  MakeMasterDisks(m);
  const MasterImages masters(m, {"program", "utility", "sample"}, "1.44m");
  m.Drive('A', "floppy:ro:{images}/program.img|ro:{images}/utility.img|ro:{images}/sample.img");
  m.Drive('C', "fixed:{c}");
  m.config.environment["QARV_START"] = "A:\\";
  m.StartIn("c");
  InstallOntoAHardDisk(m);
}

// A 360K floppy in B: of a machine with one floppy drive: masters and new
// disks share drive A, and every swap is asked for. Disks 0-2 of A: are the
// masters, 3 and 4 the blank disks.
void InstallOntoFloppies(const Machine& m) {
  int disk = 0;
  InstallRun run(m);
  auto insert = [&](int wanted) {
    run.Swap((wanted - disk + 5) % 5);
    disk = wanted;
  };
  auto box = [&run] { return run.Rows(20, 1); };

  run.Press(key::Enter);
  run.Press(key::CtrlHome);
  run.Press(key::CtrlEnd);
  run.Type("B:\\ANYWHERE");
  run.Press(key::Enter);
  EXPECT_ROWS(" │  │  You must have blank, freshly formatted disk(s) available to         │  │ |\n"
              " │  │  complete this installation.  Refer to the table below to see        │  │ |\n"
              " │  │  how many disks you will need based on the type of floppy you        │  │ |\n"
              " │  │  will be using.                                                      │  │ |\n"
              " │  │                                                                      │  │ |\n"
              " │  │                  Floppy type   disks needed                          │  │ |\n"
              " │  │                  ---------------------------                         │  │ |\n"
              " │  │                  5-1/4  360K        2                                │  │ |\n"
              " │  │                  5-1/4  1.2M        1                                │  │ |\n"
              " │  │                  3-1/2  720K        1                                │  │ |\n"
              " │  │                  3-1/2  1.4M        1                                │  │ |\n"
              " │  │                                                                      │  │ |\n"
              " │  │  If you do not have these disks ready now, press  Ctrl-C             │  │ |\n"
              " │  │  to exit this program, and then use the DOS format command to        │  │ |\n"
              " │  │  prepare them.  Otherwise, press  Enter  to continue:                │  │ |\n",
              run.Rows(7, 15));
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "┌─ Select Printer ");
  run.Press(key::Enter);  // Alpha Dot
  run.Press(key::ForChar('n'));

  // The Program Disk's files wait for the first new disk.
  EXPECT_NE(box().find("Put a new, formatted disk in drive A:"), std::string::npos) << box();
  insert(3);
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "Place Utility Disk in drive A:");
  insert(1);
  run.Press(key::Enter);
  // @NewDisk @Low: on 360K the utilities start a second disk.
  EXPECT_NE(box().find("Put a new, formatted disk in drive A:"), std::string::npos) << box();
  insert(4);
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "charts copied to a floppy.");
  run.Press(key::ForChar('y'));
  EXPECT_SHOWS(run, "Place Sample Disk in drive A:");
  insert(2);
  run.Press(key::Enter);
  // The samples are read, then written onto the disk filled last; the
  // master disk left in the drive is not that disk.
  EXPECT_NE(box().find("Put the previous copy disk in drive A:"), std::string::npos) << box();
  run.Press(key::Enter);
  EXPECT_NE(box().find("Incorrect disk!  Place the correct disk in the drive."), std::string::npos)
      << box();
  EXPECT_ROWS(" │  │     The disk wanted is copy disk 2, the one that holds QARV2.        │  │ |\n",
              run.Rows(17, 1));
  insert(4);
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "Place your new Program Disk in drive A: and press  Enter :");
  insert(3);
  run.Press(key::Enter);
  run.Press(key::Esc);
  run.ExpectEnd(0);
  EXPECT_ROWS(Pad("To run Qarvel now, place the new program disk in drive A:") + Pad("and type:"),
              run.Rows(7, 2));
}

// The two new disks, as folders: low density, so no @High or @VeryHigh
// files and no @Fixed ones; every file as on its master.
void ExpectNewFloppies(const Machine& m, const fs::path& new1, const fs::path& new2) {
  EXPECT_EQ(FilesBelow(new1), (std::vector<std::string>{"B.QPD", "MAIN.EXE", "QARV1", "README"}));
  EXPECT_EQ(FilesBelow(new2),
            (std::vector<std::string>{"QARV2", "ROMAN.FNT", "SAMPLES", "SAMPLES/ORDER.QCD",
                                      "SWISS.FNT", "TOOL.EXE"}));
  const std::pair<fs::path, const char*> copies[] = {
      {new1 / "B.QPD", "program/B.QPD"},
      {new1 / "MAIN.EXE", "program/MAIN.EXE"},
      {new1 / "README", "program/README"},
      {new2 / "TOOL.EXE", "utility/TOOL.EXE"},
      {new2 / "ROMAN.FNT", "utility/FONTS/ROMAN.FNT"},
      {new2 / "SWISS.FNT", "utility/FONTS/SWISS.FNT"},
      {new2 / "SAMPLES/ORDER.QCD", "sample/ORDER.QCD"},
  };
  for (const auto& [copy, source] : copies) {
    EXPECT_EQ(ReadFile(copy), ReadFile(m.base / source)) << copy;
  }
}

TEST(QarvInst, FirstInstallationOntoFloppiesWithOneFloppyDrive) {
  Machine m;
  m.Drive('A', "floppy,360k:{program}|{utility}|{sample}|{new1}|{new2}");
  m.Drive('C', "fixed:{c}");
  m.StartIn("program");
  m.Folder("c");
  MakeMasterDisks(m);
  m.Folder("new1");
  m.Folder("new2");
  InstallOntoFloppies(m);
  ExpectNewFloppies(m, m.Folder("new1"), m.Folder("new2"));
}

// The same from write-protected 360K master images onto blank images that
// do not exist yet: each is made when it is first written, and is a sound
// disk.
TEST(QarvInst, FirstInstallationFromImagesOntoBlankImages) {
  Machine m;
  MakeMasterDisks(m);
  const MasterImages masters(m, {"program", "utility", "sample"}, "360k");
  m.Drive('A', "floppy,360k:ro:{images}/program.img|ro:{images}/utility.img|"
               "ro:{images}/sample.img|{images}/new1.img|{images}/new2.img");
  m.Drive('C', "fixed:{c}");
  m.config.environment["QARV_START"] = "A:\\";
  m.StartIn("c");
  InstallOntoFloppies(m);
  const fs::path images = m.Folder("images");
  for (const char* disk : {"new1", "new2"}) {
    const std::string image = (images / (std::string(disk) + ".img")).string();
    ASSERT_TRUE(fs::exists(image)) << image;
    EXPECT_EQ(fs::file_size(image), 368640u);
    testing_support::ExpectClean(image);
    const fs::path out = m.base / "out" / disk;
    fs::create_directories(out);
    testing_support::MustSh("mcopy -s -m -i " + image + " '::/*' " + out.string());
  }
  ExpectNewFloppies(m, m.base / "out/new1", m.base / "out/new2");
}

// A master image whose MAIN.EXE's chain loops: reading it is the general
// failure a drive gives, in the critical-error box; Retry meets it again,
// Abort ends the installation. Nothing is written to the image.
TEST(QarvInst, DamagedMasterImageGivesTheCriticalErrorBox) {
  Machine m;
  MakeMasterDisks(m);
  const std::string image = (m.Folder("images") / "program.img").string();
  std::string error;
  ASSERT_TRUE(tools::MakeImage(m.Folder("program").string(), image, "1.44m", error)) << error;
  {
    platform::fat::Image disk;
    ASSERT_TRUE(platform::fat::OpenImage(image, platform::MediaType::M144, false, disk, error));
    platform::fat::Entry entry;
    ASSERT_EQ(platform::fat::LookUp(disk, "MAIN.EXE", entry), platform::fat::Status::Ok);
    // Its second cluster leads back to its first, in both FATs.
    std::string bytes = ReadFile(image);
    const uint16_t cluster = static_cast<uint16_t>(entry.firstCluster + 1);
    for (size_t copy = 0; copy < disk.fatCount; ++copy) {
      size_t at = (disk.reservedSectors + copy * disk.sectorsPerFat) * 512 + cluster +
                  cluster / 2;
      uint16_t pair = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
      pair = (cluster & 1) ? static_cast<uint16_t>((pair & 0xF) | entry.firstCluster << 4)
                           : static_cast<uint16_t>((pair & 0xF000) | entry.firstCluster);
      bytes[at] = static_cast<char>(pair);
      bytes[at + 1] = static_cast<char>(pair >> 8);
    }
    WriteFile(image, bytes);
  }
  const std::string damaged = ReadFile(image);
  m.Drive('A', "floppy:" + image);
  m.Drive('C', "fixed:{c}");
  m.config.environment["QARV_START"] = "A:\\";
  m.StartIn("c");
  InstallRun run(m);
  AcceptDefaultDestination(run);
  EXPECT_SHOWS(run, "General failure. Drive A:");
  EXPECT_SHOWS(run, "Retry or Abort:");
  run.Press(key::ForChar('r'));
  EXPECT_SHOWS(run, "General failure. Drive A:");
  run.Press(key::ForChar('a'));
  run.ExpectEnd(255);
  EXPECT_TRUE(ReadFile(image) == damaged);
}

// One floppy drive: a flush in the middle of a master disk's lines (here
// for @Subdir) leaves the copy disk in the drive; the next line's files are
// still found, because the master disk is asked for again first.
TEST(QarvInst, OneFloppyDriveAsksForTheMasterDiskAgainAfterAFlush) {
  Machine m = MasterInA("floppy,1.44m:{program}|{new1}");
  ProgramDisk(m, "@NewDisk @Removable\r\nMAIN.EXE\r\n@Subdir DOCS\r\nREADME\r\n", "main");
  m.Folder("new1");
  InstallRun run(m);
  auto box = [&run] { return run.Rows(20, 1); };
  run.Press(key::Enter);
  run.Press(key::CtrlHome);
  run.Press(key::CtrlEnd);
  run.Type("A:\\");
  run.Press(key::Enter);
  run.Press(key::Enter);  // the disks table
  EXPECT_NE(box().find("Put a new, formatted disk in drive A:"), std::string::npos) << box();
  run.Swap();  // the new disk
  run.Press(key::Enter);
  EXPECT_NE(box().find("Place the"), std::string::npos) << box();
  run.Swap();  // the master disk again
  run.Press(key::Enter);
  EXPECT_NE(box().find("Put the previous copy disk in drive A:"), std::string::npos) << box();
  run.Swap();
  run.Press(key::Enter);
  for (int i = 0; i < 4 && !run.console.Ended(); ++i) {
    if (run.Shows("program disk in drive A:") || run.Shows("Program Disk in drive A:")) break;
    run.Press(key::Enter);
  }
  EXPECT_TRUE(fs::exists(m.Folder("new1") / "MAIN.EXE"));
  EXPECT_TRUE(fs::exists(m.Folder("new1") / "DOCS" / "README")) << run.Screen();
}

// Master disks in A:, blank disks of one density in B:, no hard disk
// configured beyond the start: one new disk takes everything its level
// allows.
TEST(QarvInst, DensityOfTheDestinationFloppyDecidesWhatIsWritten) {
  struct Case {
    const char* media;
    std::vector<std::string> files;
    // A hard-disk directory refused first: its level must not stay behind.
    bool refusedHardDiskFirst = false;
  };
  const std::vector<std::string> low = {"B.QPD",  "MAIN.EXE",  "MAIN.HLP",  "ORDER.QCD", "QARV1",
                                        "README", "ROMAN.FNT", "SWISS.FNT", "TOOL.EXE"};
  const Case cases[] = {
      {"720k", low},
      {"1.44m", {"B.QPD", "EXTRA.DAT", "MAIN.EXE", "MAIN.HLP", "ORDER.QCD", "QARV1", "README",
                 "ROMAN.FNT", "SWISS.FNT", "TOOL.EXE"}},
      {"720k", low, true},
  };
  for (const Case& c : cases) {
    Machine m;
    m.Drive('A', "floppy:{program}|{utility}|{sample}");
    m.Drive('B', std::string("floppy,") + c.media + ":{b}");
    m.Drive('C', "fixed:{c}");
    m.StartIn("program");
    m.Folder("b");
    m.Folder("c");
    // The samples straight into the root this time.
    std::string tag = TagFile;
    tag.replace(tag.find("@Subdir SAMPLES\r\n"), 17, "");
    MakeMasterDisks(m, tag);
    InstallRun run(m);
    run.Press(key::Enter);
    if (c.refusedHardDiskFirst) {
      run.Press(key::CtrlHome);
      run.Press(key::CtrlEnd);
      run.Type("c:\\nowhere");
      run.Press(key::Enter);
      EXPECT_SHOWS(run, "Would you like to create it? (Y/N):");
      run.Press(key::ForChar('n'));
    }
    run.Press(key::CtrlHome);
    run.Press(key::CtrlEnd);
    run.Type("b:");
    run.Press(key::Enter);
    run.Press(key::Enter);  // the disks table
    run.Press(key::Enter);  // Alpha Dot
    run.Press(key::ForChar('n'));
    run.Swap();
    run.Press(key::Enter);
    run.Press(key::ForChar('y'));
    run.Swap();
    run.Press(key::Enter);
    EXPECT_SHOWS(run, "Place your new Program Disk in drive B:");
    run.Press(key::Enter);
    run.Press(key::Esc);
    run.ExpectEnd(0);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(m.Folder("b"))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.files) << c.media << (c.refusedHardDiskFirst ? " after C:" : "");
  }
}

TEST(QarvInst, AddingPrintersToAnInstalledCopy) {
  Machine m;
  m.Drive('A', "floppy:{wrong}|{printer}");
  m.Drive('C', "fixed:{c}");
  m.StartIn("c/QARV3");
  m.Folder("wrong");
  WriteFile(m.Folder("c/QARV3") / "README", "installed readme\r\n");
  // A tag file does not matter on a hard disk: this is an installed copy.
  WriteFile(m.Folder("c/QARV3/FILES") / "TAGFILE.TAG", "MAIN.EXE\r\n");
  WriteFile(m.Folder("printer") / "PRINTER.TAG", "");
  WriteDriver(m.Folder("printer") / "PLOT.QPD", {"Plotline A4", "Plotline A3"});
  WriteDriver(m.Folder("printer") / "THERMO.QPD", {"Thermotype 80"});
  SetStamp(m.Folder("printer") / "PLOT.QPD", 1991, 8, 2, 11, 0, 0);

  InstallRun run(m);
  EXPECT_SHOWS(run, "program will allow you to add additional printer drivers to");
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "Would you like to select a printer? (Y/N):");
  run.Press(key::ForChar('y'));
  EXPECT_ROWS(" │  │  Place the Printer Disk in drive  A: and press  Enter ,              │  │ |\n"
              " │  │  or type a different drive letter, and then press  Enter .           │  │ |\n",
              run.Rows(7, 2));
  run.Press(key::ForChar('c'));
  EXPECT_ROWS(" C: |\n", run.Rows(7, 1, 39, 4));  // at once, in reverse video
  EXPECT_EQ(run.console.machine().ScreenAttr(40, 7), 0x70);
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "You must specifiy a floppy drive!");
  run.Press(key::Enter);
  run.Press(key::ForChar('a'));
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "Incorrect disk!  Place the correct disk in the drive.");
  run.Swap();
  run.Press(key::Enter);
  run.Press(key::Enter);
  EXPECT_ROWS("│ Plotline A3                              │|\n"
              "│ Plotline A4                              │|\n"
              "│ Thermotype 80                            │|\n",
              run.Rows(12, 3, 17, 44));
  run.Press(key::ForChar('p'));  // the next one with P: Plotline A4
  run.Press(key::Enter);
  run.Press(key::ForChar('n'));
  EXPECT_SHOWS(run, "Would you like to view the README file? (Y/N):");
  run.Press(key::ForChar('y'));
  EXPECT_SHOWS(run, "│ installed readme");
  run.Press(key::Esc);
  run.ExpectEnd(0);
  EXPECT_ROWS(Pad("--- Installation complete. ---") + Pad("") +
                  Pad("If you have selected a printer, you will have to configure"),
              run.Rows(0, 3));
  fs::path dest = m.Folder("c/QARV3");
  EXPECT_TRUE(fs::exists(dest / "PLOT.QPD"));
  EXPECT_FALSE(fs::exists(dest / "THERMO.QPD"));
  EXPECT_FALSE(fs::exists(dest / "MAIN.EXE"));
  // Started in the installed copy and left there: nothing to tell.
  EXPECT_TRUE(platform::ClosingNotes(run.console.machine()).empty());
  EXPECT_EQ(fs::last_write_time(dest / "PLOT.QPD"),
            fs::last_write_time(m.Folder("printer") / "PLOT.QPD"));

  // N copies nothing and goes on to the README question.
  Machine again = m;
  InstallRun no(again);
  no.Press(key::Enter);
  no.Press(key::ForChar('n'));
  EXPECT_SHOWS(no, "Would you like to view the README file? (Y/N):");
  no.Press(key::ForChar('n'));
  no.ExpectEnd(0);
}

TEST(QarvInst, DestinationDialogueStartsAgainAfterEachRefusal) {
  Machine m = HardDiskMachine();
  MakeMasterDisks(m);
  m.Folder("c/EXISTS");
  InstallRun run(m);
  run.Press(key::Enter);
  run.Press(key::CtrlHome);
  run.Press(key::CtrlEnd);
  run.Type("QARV3");
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "You must specify a drive letter!");
  run.Press(key::Enter);
  run.Press(key::CtrlHome);
  run.Press(key::CtrlEnd);
  run.Type("C:\\NEW\\DEEP");
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "The directory, C:\\NEW\\DEEP, does not exist.");
  run.Press(key::ForChar('y'));
  EXPECT_SHOWS(run, "Cannot create that directory!");
  run.Press(key::Enter);
  // Again, with the typed path still in the field.
  EXPECT_ROWS(" │  │  C:\\NEW\\DEEP                                                         │  │ |\n",
              run.Rows(8, 1));
  run.Press(key::Enter);
  run.Press(key::ForChar('n'));
  EXPECT_SHOWS(run, "Enter the destination drive and path for Qarvel 3:");
  EXPECT_FALSE(fs::exists(m.Folder("c") / "NEW"));
  run.Press(key::CtrlC);
  run.ExpectEnd(0);
}

// A destination path longer than the content area is shown by its end in
// the question, which stays inside the frames; so does the name of a
// master disk in its prompt.
TEST(QarvInst, LongNamesStayInsideTheFrames) {
  Machine m = HardDiskMachine();
  std::string tag = TagFile;
  tag.replace(tag.find("\"Utility Disk\""), 14,
              "\"Utility Disk with the import filters and the export drivers\"");
  MakeMasterDisks(m, tag);
  InstallRun run(m);
  run.Press(key::Enter);
  run.Press(key::CtrlHome);
  run.Press(key::CtrlEnd);
  const std::string path = "C:\\QARV3\\PROGRAMS\\CHARTING\\VERSION3\\FILES\\ALL\\OF\\THEM";
  run.Type(path);
  run.Press(key::Enter);
  EXPECT_ROWS(" │  │  The directory, ..." + path.substr(path.size() - 33) +
                  ", does not exist.│  │ |\n" +
                  " │  │  Would you like to create it? (Y/N):                                 │  │ |\n",
              run.Rows(10, 2));
  run.Press(key::ForChar('n'));
  run.Press(key::CtrlHome);
  run.Press(key::CtrlEnd);
  run.Type("C:\\QARV3");
  run.Press(key::Enter);
  run.Press(key::ForChar('y'));
  run.Press(key::Enter);  // Alpha Dot
  run.Press(key::ForChar('n'));
  EXPECT_ROWS(" │  │     Place Utility Disk with the imp... in drive A: and press  Enter :│  │ |\n",
              run.Rows(17, 1));
  run.Press(key::CtrlC);
  run.ExpectEnd(0);
}

TEST(QarvInst, CtrlCAtAPromptPutsTheDirectoriesBack) {
  Machine m = HardDiskMachine();
  m.Drive('D', "fixed:{d}");
  m.Folder("d/APPS");
  MakeMasterDisks(m);
  InstallRun run(m);
  run.Press(key::Enter);
  run.Press(key::CtrlHome);
  run.Press(key::CtrlEnd);
  run.Type("D:\\APPS");
  run.Press(key::Enter);
  run.Press(key::Enter);  // Alpha Dot
  run.Press(key::ForChar('n'));
  run.Swap();
  run.Press(key::Enter);
  run.Press(key::ForChar('y'));
  EXPECT_SHOWS(run, "Place Sample Disk in drive A:");
  // The fonts left A: in \FONTS, and D: stands in \APPS.
  EXPECT_EQ(run.dos().drives[0].currentDir, "FONTS");
  EXPECT_EQ(run.dos().drives[3].currentDir, "APPS");
  run.Press(key::CtrlC);
  run.ExpectEnd(0);
  EXPECT_ROWS(Pad("") + Pad("") + Pad("--- Installation aborted. ---"), run.Rows(0, 3));
  EXPECT_TRUE(platform::ClosingNotes(run.console.machine()).empty());
  EXPECT_EQ(run.dos().currentDrive, 0);
  EXPECT_EQ(run.dos().drives[0].currentDir, "");
  EXPECT_EQ(run.dos().drives[3].currentDir, "");
  // What was written before stays.
  EXPECT_TRUE(fs::exists(m.Folder("d/APPS") / "TOOL.EXE"));
}

// Each fatal fault of a real installation, and the code it ends with.
TEST(QarvInst, FatalFaultsEndWithTheirCodes) {
  std::string longTag;
  for (int i = 0; i < 4000; ++i) longTag += "FILE" + std::to_string(i) + ".DAT\r\n";
  std::string driversLate = TagFile;
  // The drivers are fetched after the Utility Disk has gone in.
  driversLate.replace(driversLate.find("@CopyQpds\r\n"), 11, "");
  driversLate.replace(driversLate.find("TOOL.EXE\r\n"), 10, "TOOL.EXE\r\n@CopyQpds\r\n");
  struct Case {
    const char* what;
    std::string tag;
    const char* destination;  // typed over C:\QARV3
    std::function<void(Machine&)> setup;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"a tag file too long for memory", longTag, nullptr, nullptr, 2,
       "Not enough memory to complete installation! "},
      {"a destination name taken by a directory", TagFile, nullptr,
       [](Machine& m) { m.Folder("c/QARV3/MAIN.EXE"); }, 3,
       "Cannot copy file (MAIN.EXE) -- access denied."},
      {"a destination floppy too small", TagFile, "B:",
       [](Machine& m) {
         m.Drive('B', "floppy,360k:{b}");
         m.Folder("b");
         WriteFile(m.Folder("program") / "MAIN.EXE", Pattern(400000));
       },
       4, "Cannot copy file (MAIN.EXE) -- out of disk space."},
      {"a driver looked for on the wrong disk", driversLate, nullptr, nullptr, 5,
       "Cannot find file (A:\\B.QPD)."},
  };
  for (const Case& c : cases) {
    Machine m = HardDiskMachine();
    m.Folder("c/QARV3");
    MakeMasterDisks(m, c.tag);
    if (c.setup) c.setup(m);
    InstallRun run(m);
    PassDestination(run, c.destination);
    if (!run.console.Ended() && run.Shows("Select Printer")) {
      run.Press(key::Enter);  // Alpha Dot
      run.Press(key::ForChar('n'));
    }
    if (!run.console.Ended() && run.Shows("Place Utility Disk")) {
      run.Swap();
      run.Press(key::Enter);
    }
    ASSERT_TRUE(run.console.Ended()) << c.what << "\n" << run.Screen();
    EXPECT_EQ(run.console.ExitCode(), c.code) << c.what;
    EXPECT_EQ(run.Rows(0, 1).substr(0, c.message.size()), c.message) << c.what;
    EXPECT_SHOWS(run, "--- Installation aborted. ---");
  }
}

// Which mode, and which destination to propose, from where the installer
// was started (DOS 5).
TEST(QarvInst, ModeAndDefaultDestinationFromTheStart) {
  struct Case {
    const char* what;
    const char* driveC;
    const char* startIn;
    const char* shows;
  };
  const Case cases[] = {
      {"the Program Disk, with a hard disk", "fixed:{c}", "program", " C:\\QARV3  "},
      {"the Program Disk, without a hard disk", "floppy:{c}", "program", " A:\\  "},
      {"a hard-disk directory holding a tag file", "fixed:{c}", "c/QARV3",
       "Would you like to select a printer? (Y/N):"},
  };
  for (const Case& c : cases) {
    Machine m;
    m.Drive('A', "floppy:{program}");
    m.Drive('C', c.driveC);
    m.Folder("c");
    MakeMasterDisks(m);
    WriteFile(m.Folder("c/QARV3/FILES") / "TAGFILE.TAG", TagFile);
    m.StartIn(c.startIn);
    InstallRun run(m);
    run.Press(key::Enter);
    EXPECT_TRUE(run.Shows(c.shows)) << c.what << "\n" << run.Screen();
    run.Press(key::CtrlC);
    run.ExpectEnd(0);
  }
}

// DOS 2 gives no program path: the installer looks in the current
// directory, then asks for the Program Disk's drive.
TEST(QarvInst, UnderDos2TheDriveIsAskedForUntilItHoldsTheFiles) {
  Machine m;
  m.config.environment["QARV_DOS_VERSION"] = "2.11";
  m.Drive('A', "floppy:{empty}|{program}");
  m.Drive('C', "fixed:{c}");
  m.Folder("empty");
  MakeMasterDisks(m);
  m.StartIn("c/WORK");
  // A QARV.EXE without the colour block's marker is no installed copy.
  WriteFile(m.Folder("c/WORK") / "QARV.EXE", "MZ not the program");
  InstallRun run(m);
  EXPECT_ROWS(" │  │  You are preparing to install Qarvel for the First time              │  │ |\n"
              " │  │  Enter which floppy drive the \"Program\" disk is located A:           │  │ |\n",
              run.Rows(7, 2));
  EXPECT_EQ(run.console.machine().video.cursorColumn, 62);
  int beeps = run.console.machine().beeps;
  run.Press(key::ForChar('d'));
  EXPECT_SHOWS(run, "You must specifiy a floppy drive!");
  run.Press(key::Enter);
  run.Press(key::Enter);  // A:, the empty disk
  EXPECT_SHOWS(run, "That Drive does not have the needed files, please enter another");
  EXPECT_GT(run.console.machine().beeps, beeps);
  run.Swap();
  run.Press(key::Enter);
  EXPECT_SHOWS(run, "program will copy the necessary files from our master disks");
  run.Press(key::CtrlC);
  run.ExpectEnd(0);

  // An installed copy in the current directory: adding printers.
  Machine installed = m;
  auto exe = tools::MakeProgramFile(1, std::vector<uint8_t>(12, 7).data(),
                                    std::vector<uint8_t>(12, 7).data());
  WriteFile(installed.Folder("c/WORK") / "QARV.EXE", std::string(exe.begin(), exe.end()));
  InstallRun add(installed);
  EXPECT_SHOWS(add, "program will allow you to add additional printer drivers to");
  add.Press(key::CtrlC);
  add.ExpectEnd(0);
}

}  // namespace
}  // namespace install_test
