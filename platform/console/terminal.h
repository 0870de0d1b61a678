// The terminal console: video memory drawn on a real terminal through
// ncursesw, and the terminal's keys turned into BIOS KeyCode words.
#pragma once

#include "platform/pc/machine.h"

namespace platform {

// What --help says about a program of the suite.
struct ProgramHelp {
  // The command as installed, which is also its manual page's name.
  const char* command;
  // The program's own version, as its title screen shows it ("2.00").
  const char* version;
  // What the program does, in lines each ended by '\n'.
  const char* summary;
  // The program's own environment variables, in lines "  NAME  what\n"
  // (those of the machine, the drives, memory, DOS version and the
  // terminal, are added after them); may be empty.
  const char* variables;
};

// The main routine of a program binary: builds the machine from the process
// (environment, working directory, NO_COLOR and the terminal's colours),
// runs entry on the terminal and leaves the program's last screen readable
// in it. Without a terminal it says so on stderr and returns non-zero.
int RunOnTerminal(int argc, char** argv, const char* programName, ProgramEntry entry);

// The same for a program of the suite, which answers --help with its usage
// and --version with its own version, the suite's, the copyright and the
// licence on stdout, exit code 0, without starting;
// the first of the two on the command line counts. Another argument that
// begins with '-' (before a "--") is an unknown option: a line on stderr and
// exit code 2. Any other argument is ignored, as the programs always did.
int RunOnTerminal(int argc, char** argv, const char* programName, const ProgramHelp& help,
                  ProgramEntry entry);

}  // namespace platform
