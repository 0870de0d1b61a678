/*
 * Builds host folders of empty files and runs the browser driver on them under a scripted console.
 * Start returns with the program waiting for a key; Names then reads the browser's global list
 * directly, not the screen.
 */
#include "tests/common/browser_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/common/browser_driver.h"

namespace browser_test {

namespace fs = std::filesystem;

Disk::Disk() : root(testing_support::TestConfig().hostWorkingDir) {}

void Disk::Files(const std::vector<std::string>& names) const {
  for (const auto& n : names) {
    // A stream does not create missing folders, so they are made before the file is opened.
    fs::create_directories((fs::path(root) / n).parent_path());
    std::ofstream(fs::path(root) / n);
  }
}

void Disk::Dirs(const std::vector<std::string>& names) const {
  for (const auto& n : names) fs::create_directories(fs::path(root) / n);
}

void Disk::Numbered(int n, const std::string& extension) const {
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.%s", i, extension.c_str());
    std::ofstream(fs::path(root) / name);
  }
}


void Browse::Start(const common::BrowserParams& params, const Disk& disk,
                   const std::string& startDir,
                   const std::vector<std::pair<std::string, std::string>>& more) {
  platform::MachineConfig config;
  config.environment["QARV_DRIVE_D"] = disk.root;
  for (const auto& [letter, host] : more) config.environment["QARV_DRIVE_" + letter] = host;
  config.hostWorkingDir = (fs::path(disk.root) / startDir).string();
  config.programName = "TEST.EXE";
  // The program runs on after Start returns, with params held by reference: it and this object
  // must outlive the run.
  console.Start(config, [this, &params] {
    RunBrowser(params, &endDir);
    return 0;
  });
  ASSERT_EQ(console.StartError(), "");
  ASSERT_FALSE(console.Ended());
}

std::string Browse::Names() const {
  std::string out;
  for (int i = 0; i < common::Directories.DirList.entryCount; ++i) {
    if (i) out += "|";
    out += common::Directories.DirList.entries[i]->name;
  }
  return out;
}

}  // namespace browser_test
