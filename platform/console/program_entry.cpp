// The program entry of the suite's programs: --help and --version answered
// without starting, everything else run on the terminal.
#include <getopt.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/console/licence.h"
#include "platform/console/terminal.h"

namespace platform {

namespace {

// What every program reads through the machine and the terminal console.
constexpr char MachineVariables[] =
    "  QARV_DRIVE_<L>    DOS drive L (A to Z) on folders: [OPTIONS:]PATH[|PATH...]\n"
    "                    (a folder whose name holds | is written with ||)\n"
    "  QARV_START        the DOS directory to start in, with its drive (A:\\)\n"
    "  QARV_DOS_MEMORY   free conventional memory in KiB, 1 to 640 (default 560)\n"
    "  QARV_DOS_VERSION  the DOS version the program sees, 2.0 to 9.99 (default 5.0)\n"
    "  XDG_CONFIG_HOME   where the settings file is (default ~/.config)\n"
    "  TERM              the terminal's type\n"
    "  NO_COLOR          not empty: a monochrome screen\n"
    "  ESCDELAY          milliseconds to wait after Esc for a following key (25)\n"
    "  LANG, LC_ALL, LC_CTYPE  a UTF-8 locale draws the PC's glyphs as they are\n"
    "  TZ                the time zone of the files' DOS dates and times\n";

// Printed by --help right after MachineVariables, which is what makes "the variables above" true.
constexpr char SettingsNote[] =
    "Settings: the variables above (but TERM, NO_COLOR, ESCDELAY, the locale and TZ)\n"
    "may be kept in $XDG_CONFIG_HOME/qarvel3/settings or /etc/qarvel3/settings, one\n"
    "NAME=VALUE a line; the environment wins. See man qarvel3-settings.\n";

// A write that fails (a full disk, a closed pipe) makes the answer a failure.
int Answered(const std::string& command) {
  // fflush brings out an error that stdio's buffer still hides, ferror one that an earlier write
  // of the same answer met.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output\n", command.c_str());
  return 1;
}

}  // namespace

// Options are taken in the order typed and the first one decides: --version --help prints the
// version. With none left, control goes to the overload in terminal.cpp. The codes returned here
// are 0 for an answer written, 1 for one that could not be, and 2 for an unknown option.
int RunOnTerminal(int argc, char** argv, const char* programName, const ProgramHelp& help,
                  ProgramEntry entry) {
  const std::string self = InvokedName(argc > 0 ? argv[0] : nullptr, help.command);
  static const option Options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long's own message is turned off, since an unknown option is reported below with the
  // command's name and a hint.
  opterr = 0;
  optind = 1;
  for (;;) {
    // getopt_long moves optind on, so the index from before the call is kept for OptionTyped.
    const int before = optind;
    const int c = getopt_long(argc, argv, "", Options, nullptr);
    // -1 means that no options are left; operands do not keep the program from starting.
    if (c == -1) break;
    if (c == 'h') {
      std::printf("Usage: %s [--help | --version]\n%s\n"
                  "      --help     this text\n"
                  "      --version  the program's version and the suite's\n\n"
                  "Environment:\n%s%s\n%s\nThe manual: man %s\n%s",
                  self.c_str(), help.summary, help.variables, MachineVariables, SettingsNote,
                  self.c_str(), ReportBugs);
      return Answered(self);
    }
    if (c == 'V') {
      std::fputs(VersionText(help.command, help.version).c_str(), stdout);
      return Answered(self);
    }
    const std::string typed = OptionTyped(argv, before);
    std::fprintf(stderr, "%s: unknown option '%s'\nTry '%s --help'.\n", self.c_str(),
                 typed.c_str(), self.c_str());
    return 2;
  }
  // Four arguments pick the other overload, so this is no recursion.
  return RunOnTerminal(argc, argv, programName, std::move(entry));
}

}  // namespace platform
