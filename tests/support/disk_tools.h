// Debian's mtools and dosfstools as the tests' independent check of disk
// images: shell commands and their output, and fsck.fat's verdict.
#pragma once

#include <string>

namespace testing_support {

// A shell command's output (stdout and stderr) and exit status. mtools runs
// without its check of the disk's geometry against a real drive's, in UTC.
struct ShellResult {
  int status;
  std::string output;
};
ShellResult Sh(const std::string& command);
// The same, failing the test when the command fails.
std::string MustSh(const std::string& command);

// fsck.fat -n finds nothing to mend: it says only its name and the summary.
void ExpectClean(const std::string& image);

}  // namespace testing_support
