// QARVINST itself in tmux: the sample master disks (folders or images) in floppy drive A:
// installed onto a scratch folder as C:\QARV3, as a person would do it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/master_disks.h"
#include "tests/support/screen_expect.h"
#include "tests/support/tmux.h"
#include "tools/diskmake.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The whole installation of the sample disks onto the folder scratch as
// C:\QARV3, the disks given as suffix says (the folders, or ".img" for
// their images), started with start before the command in the folder
// startIn. Every file is compared with the folder it came from.
void InstallTheSampleDisks(const std::string& suffix, const std::string& start,
                           const fs::path& startIn) {
  const fs::path disks = QARV_SAMPLE_DISKS;
  fs::path scratch = testing_support::TestConfig().hostWorkingDir;
  std::string set;
  for (const char* disk : {"program", "utility", "sample", "printer"}) {
    if (!set.empty()) set += "|";
    set += (disks / disk).string() + suffix;
  }

  testing_support::MasterDisksUnchanged masters(disks);
  const std::string programImage = ReadFile(disks / "program.img");
  testing_support::Tmux tmux;
  // The master disks write-protected, as ./run-qarvinst has them.
  ASSERT_TRUE(tmux.Start(start + "QARV_DRIVE_A='ro:" + set + "' QARV_DRIVE_C=" +
                             scratch.string() + " " + QARV_QARVINST,
                         startIn.string()));
  ASSERT_TRUE(tmux.WaitFor("Welcome to the Qarvel 3 Installation Program.")) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("C:\\QARV3 ")) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Would you like to create it? (Y/N):")) << tmux.Screen();
  tmux.Send("y");
  ASSERT_TRUE(tmux.WaitFor("│ Dotline 24 Narrow")) << tmux.Screen();
  tmux.Send("l Enter");  // Laserline 4
  ASSERT_TRUE(tmux.WaitFor("Would you like to select additional printers? (Y/N):")) << tmux.Screen();
  tmux.Send("n");
  ASSERT_TRUE(tmux.WaitFor("Place Utility Disk in drive A:")) << tmux.Screen();
  tmux.Send("F12 Enter");
  ASSERT_TRUE(tmux.WaitFor("Would you like these sample files copied? (Y/N):")) << tmux.Screen();
  tmux.Send("y");
  ASSERT_TRUE(tmux.WaitFor("Place Sample Disk in drive A:")) << tmux.Screen();
  tmux.Send("F12 Enter");
  ASSERT_TRUE(tmux.WaitFor("Qarvel 3 -- README")) << tmux.Screen();
  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitFor("exit 0")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("--- Installation complete. ---"), std::string::npos);
  // The shell stays where it was: the last line names the installed folder.
  EXPECT_NE(tmux.Screen().find("     QARV\n\nThe current directory C:\\QARV3 is this "
                               "machine's folder\n" +
                               (scratch / "QARV3").string() + "\nexit 0"),
            std::string::npos)
      << tmux.Screen();

  // Every file the tag file copies, from the disk it is on.
  const char* const copied[][2] = {
      {"program", "QARV.EXE"},     {"program", "QARV.OVL"},      {"program", "QARV.HLP"},
      {"program", "QARVSWAP.DAT"}, {"program", "README"},        {"program", "LASERLN.QPD"},
      {"utility", "CHT2QCD.EXE"},  {"utility", "QARVTXT.EXE"},   {"utility", "FONTS/ROMAN.FNT"},
      {"utility", "FONTS/SWISS.FNT"}, {"utility", "FONTS/BLOCK.FNT"}, {"sample", "ORDER.QCD"},
      {"sample", "REVIEW.QCD"},    {"sample", "LOGO.IMG"},
  };
  fs::path dest = scratch / "QARV3";
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(dest)) files += e.is_regular_file();
  EXPECT_EQ(files, std::size(copied));
  for (const auto& [disk, file] : copied) {
    fs::path source = disks / disk / file;
    std::string name = fs::path(file).filename();
    fs::path installed = dest / (std::string(disk) == "sample" ? "SAMPLES/" + name : name);
    ASSERT_TRUE(fs::exists(installed)) << installed;
    EXPECT_EQ(ReadFile(installed), ReadFile(source)) << file;
    EXPECT_EQ(fs::last_write_time(installed), fs::last_write_time(source)) << file;
  }
  EXPECT_TRUE(ReadFile(disks / "program.img") == programImage);
}

TEST(QarvInstInTmux, InstallsTheSampleDisksOntoAFolder) {
  InstallTheSampleDisks("", "", fs::path(QARV_SAMPLE_DISKS) / "program");
}

// The same from the disks' images, as ./run-qarvinst images does it.
TEST(QarvInstInTmux, InstallsTheSampleDiskImagesOntoAFolder) {
  InstallTheSampleDisks(".img", "QARV_START='A:\\' ", testing_support::TestConfig().hostWorkingDir);
}

// A destination typed as "@:\X" would be the current drive, the master's:
// it is refused, and the master's file, larger than the copy buffer, is
// left whole.
TEST(QarvInstInTmux, AnAtSignDriveIsNoDestination) {
  fs::path scratch = testing_support::TestConfig().hostWorkingDir;
  fs::path program = scratch / "program";
  WriteFile(program / "PROGRAM.TAG", "");
  WriteFile(program / "FILES" / "TAGFILE.TAG", "MAIN.EXE\r\nREADME\r\n");
  WriteFile(program / "MAIN.EXE", std::string(300000, 'm'));
  WriteFile(program / "README", "Read me first.\r\n");
  fs::create_directories(scratch / "c");
  testing_support::MasterDisksUnchanged masters(scratch);

  testing_support::Tmux tmux;
  ASSERT_TRUE(tmux.Start("QARV_DOS_MEMORY=64 QARV_DRIVE_A=" + program.string() +
                             " QARV_DRIVE_C=" + (scratch / "c").string() + " " + QARV_QARVINST,
                         program.string()));
  ASSERT_TRUE(tmux.WaitFor("Welcome to the Qarvel 3 Installation Program.")) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("C:\\QARV3 ")) << tmux.Screen();
  tmux.Send("BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace");
  tmux.Send("-l '@:\\X'");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("You must specify a drive letter!")) << tmux.Screen();
  tmux.Send("Enter");
  tmux.Send("BSpace BSpace BSpace BSpace");
  tmux.Send("-l 'C:\\QARV3'");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Would you like to create it? (Y/N):")) << tmux.Screen();
  tmux.Send("y");
  ASSERT_TRUE(tmux.WaitFor("Read me first.")) << tmux.Screen();
  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitFor("exit 0")) << tmux.Screen();
  EXPECT_EQ(ReadFile(scratch / "c" / "QARV3" / "MAIN.EXE"), ReadFile(program / "MAIN.EXE"));
}

// Printers added from the printer disk the installer was started on: the
// drivers are already there, and the chosen one, larger than memory, stays
// as it was.
TEST(QarvInstInTmux, PrintersAddedFromThePrinterDiskLeaveItAsItWas) {
  fs::path scratch = testing_support::TestConfig().hostWorkingDir;
  fs::path printer = scratch / "printer";
  tools::DriverSpec spec;
  spec.models = {"Laserline 4"};
  spec.body = 5000;
  auto driver = tools::MakeDriver(spec);
  WriteFile(printer / "PRINTER.TAG", "");
  WriteFile(printer / "LASER.QPD", std::string(driver.begin(), driver.end()));
  testing_support::MasterDisksUnchanged masters(scratch);

  testing_support::Tmux tmux;
  ASSERT_TRUE(tmux.Start("QARV_DOS_MEMORY=4 QARV_DRIVE_A=" + printer.string() + " " +
                             QARV_QARVINST,
                         printer.string()));
  ASSERT_TRUE(tmux.WaitFor("program will allow you to add additional printer drivers to"))
      << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Would you like to select a printer? (Y/N):")) << tmux.Screen();
  tmux.Send("y");
  ASSERT_TRUE(tmux.WaitFor("Place the Printer Disk in drive")) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("│ Laserline 4")) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Would you like to select additional printers? (Y/N):"))
      << tmux.Screen();
  tmux.Send("n");
  ASSERT_TRUE(tmux.WaitFor("Would you like to view the README file? (Y/N):")) << tmux.Screen();
  tmux.Send("n");
  ASSERT_TRUE(tmux.WaitFor("exit 0")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("--- Installation complete. ---"), std::string::npos);
}

}  // namespace
