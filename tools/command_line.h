// What the tools' command lines share: the answer to --version, an unknown
// option or a wrong operand refused as the programs refuse them, and a status
// that fails when the output could not be written.
#pragma once

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/console/licence.h"

namespace tools {

inline int PrintVersion(const char* command) {
  std::cout << platform::VersionText(command);
  return 0;
}

// After getopt_long returned '?' (with opterr 0): names the option as typed
// (a long one whole, a short one the character getopt stopped at) and
// returns 2. before is optind as it was before that call.
inline int UnknownOption(const char* command, char** argv, int before) {
  const std::string option = platform::OptionTyped(argv, before);
  std::cerr << command << ": unknown option '" << option << "'\n"
            << "Try '" << command << " --help'.\n";
  return 2;
}

// A command line that is wrong in another way: what is wrong, in one line,
// and where to learn more; returns 2.
inline int UsageError(const char* command, const std::string& what) {
  std::cerr << command << ": " << what << "\n"
            << "Try '" << command << " --help'.\n";
  return 2;
}

// status, unless what was printed on stdout could not be written (a full
// disk, a closed pipe): then a line on stderr and 2.
inline int Answered(const char* command, int status) {
  std::cout.flush();
  if (std::cout.good() && std::fflush(stdout) == 0) return status;
  std::cerr << command << ": cannot write the output: " << std::strerror(errno) << "\n";
  return 2;
}

}  // namespace tools
