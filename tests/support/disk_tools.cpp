/*
 * Runs shell commands for the disk image tests and captures their output and exit status.
 */
#include "tests/support/disk_tools.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

namespace testing_support {

ShellResult Sh(const std::string& command) {
  std::string line = "MTOOLS_SKIP_CHECK=1 TZ=UTC " + command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = pclose(pipe);
  // A command killed by a signal has no exit status and is reported as -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string MustSh(const std::string& command) {
  ShellResult r = Sh(command);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
  return r.output;
}

void ExpectClean(const std::string& image) {
  ShellResult r = Sh("fsck.fat -n " + image);
  EXPECT_EQ(r.status, 0) << image << "\n" << r.output;
  // The second line feed must be the last character, so the output is exactly two lines.
  EXPECT_EQ(r.output.find('\n', r.output.find('\n') + 1), r.output.size() - 1)
      << image << "\n" << r.output;
}

}  // namespace testing_support
