// Real temporary folders for the DOS tests, and machines whose drives are
// mapped onto them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/console/scripted.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "tests/support/screen_expect.h"

namespace dos_test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // The host path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file (making its folders), returns its host path.
  std::string Write(const std::string& name, const std::string& content = "") const;
  std::string MakeDir(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadHostFile(const std::string& path);

// n bytes of every value, in an order that shifts with seed: the content of
// test files whose every byte must come back in its place.
std::string Pattern(size_t n, unsigned seed);

// A machine started in startDir with these environment settings.
platform::MachineConfig Config(const std::string& startDir,
                               std::map<std::string, std::string> environment = {});

// Runs body as the program; the exit code of the run.
int RunForExitCode(const std::function<void()>& body, const platform::MachineConfig& config);

// The names a find-first/next over pattern returns, blank-separated.
std::string FindAll(const std::string& pattern, uint8_t attributes);

}  // namespace dos_test
