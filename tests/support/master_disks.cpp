/*
 * Takes a snapshot of the volume folders below a base folder when built, and compares the disk
 * with it when destroyed. The constructor first gathers the folders, then reads their files whole
 * into memory. The destructor goes through the snapshot for lost or altered files, then through
 * the folders for added ones; its checks are non-fatal, so one run can report several differences.
 */
#include "tests/support/master_disks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

MasterDisksUnchanged::MasterDisksUnchanged(const fs::path& base) {
  std::error_code ec;
  // The extension is compared in upper case, so both disk.tag and DISK.TAG mark a volume.
  auto isVolume = [](const fs::directory_entry& e) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e.is_regular_file() && ext == ".TAG";
  };
  for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory()) continue;
    std::error_code inner;
    for (const auto& e : fs::directory_iterator(it->path(), inner)) {
      if (isVolume(e)) {
        // One volume file is enough; the break keeps a folder holding two from being listed twice.
        disks_.push_back(it->path());
        break;
      }
    }
  }
  for (const fs::path& disk : disks_) {
    for (const auto& e : fs::recursive_directory_iterator(disk, ec)) {
      if (e.is_regular_file()) files_[e.path()] = {ReadFile(e.path()), e.last_write_time()};
    }
  }
}

MasterDisksUnchanged::~MasterDisksUnchanged() {
  for (const auto& [path, state] : files_) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      ADD_FAILURE() << "a master file went: " << path;
      // A missing file has no bytes or time left to compare.
      continue;
    }
    EXPECT_TRUE(ReadFile(path) == state.bytes)
        << "a master file changed: " << path << " is " << fs::file_size(path, ec) << " bytes, not "
        << state.bytes.size();
    EXPECT_EQ(fs::last_write_time(path, ec), state.time)
        << "a master file's time changed: " << path;
  }
  for (const fs::path& disk : disks_) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(disk, ec)) {
      if (e.is_regular_file()) {
        EXPECT_TRUE(files_.count(e.path())) << "written onto a master disk: " << e.path();
      }
    }
  }
}

}  // namespace testing_support
