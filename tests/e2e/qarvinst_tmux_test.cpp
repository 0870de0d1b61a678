// QARVINST itself in tmux: the sample master disks in floppy drive A:
// installed onto a scratch folder as C:\QARV3, as a person would do it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/screen_expect.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(QarvInstInTmux, InstallsTheSampleDisksOntoAFolder) {
  const fs::path disks = QARV_SAMPLE_DISKS;
  fs::path scratch = testing_support::TestConfig().hostWorkingDir;
  std::string set;
  for (const char* disk : {"program", "utility", "sample", "printer"}) {
    if (!set.empty()) set += "|";
    set += (disks / disk).string();
  }

  testing_support::Tmux tmux;
  // The master disks write-protected, as ./run-qarvinst has them.
  ASSERT_TRUE(tmux.Start("QARV_DRIVE_A='ro:" + set + "' QARV_DRIVE_C=" + scratch.string() + " " +
                             QARV_QARVINST,
                         (disks / "program").string()));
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
}

}  // namespace
