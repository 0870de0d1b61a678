// The master disks of a test as they were: no run may write them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// The master disks below a folder as they are when it is made: every folder
// whose root holds a disk's volume file (a .TAG file) with all it holds.
// When it goes, it checks that each of those files is still there with the
// same bytes and the same time, and that none was added: the master disks
// are the one thing a user cannot replace, and no run may write them.
class MasterDisksUnchanged {
 public:
  explicit MasterDisksUnchanged(const fs::path& base);
  ~MasterDisksUnchanged();
  MasterDisksUnchanged(const MasterDisksUnchanged&) = delete;
  MasterDisksUnchanged& operator=(const MasterDisksUnchanged&) = delete;

 private:
  struct FileState {
    std::string bytes;
    fs::file_time_type time;
  };
  std::map<fs::path, FileState> files_;
  std::vector<fs::path> disks_;
};

}  // namespace testing_support
