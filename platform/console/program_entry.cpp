// The program entry of the suite's programs: --help and --version answered
// without starting, everything else run on the terminal.
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/console/terminal.h"
#include "platform/console/licence.h"

namespace platform {

namespace {

// What every program reads through the machine and the terminal console.
constexpr char MachineVariables[] =
    "  QARV_DRIVE_<L>    DOS drive L (A to Z) on folders: [OPTIONS:]PATH[|PATH...]\n"
    "  QARV_DOS_MEMORY   free conventional memory in KiB, 1 to 640 (default 560)\n"
    "  QARV_DOS_VERSION  the DOS version the program sees, 2.0 to 9.99 (default 5.0)\n"
    "  NO_COLOR          not empty: a monochrome screen\n"
    "  ESCDELAY          milliseconds to wait after Esc for a following key (25)\n";

// A write that fails (a full disk, a closed pipe) makes the answer a failure.
int Answered(const char* command) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output\n", command);
  return 1;
}

}  // namespace

int RunOnTerminal(int argc, char** argv, const char* programName, const ProgramHelp& help,
                  ProgramEntry entry) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("Usage: %s [--help | --version]\n%s\nEnvironment:\n%s%s\n"
                  "The manual: man %s\n",
                  help.command, help.summary, help.variables, MachineVariables, help.command);
      return Answered(help.command);
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s (Qarvel 3 utilities %s)\n%s", help.command, help.version, QARV_VERSION,
                  LicenceNotice);
      return Answered(help.command);
    }
    // A lone "-" is an ordinary argument, ignored like the others.
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "%s: unknown option '%s'\nTry '%s --help'.\n", help.command, argv[i],
                   help.command);
      return 2;
    }
  }
  return RunOnTerminal(argc, argv, programName, std::move(entry));
}

}  // namespace platform
