// The terminal console: video memory drawn on a real terminal through
// ncursesw, and the terminal's keys turned into BIOS KeyCode words.
#pragma once

#include "platform/machine.h"

namespace platform {

// The main routine of a program binary: builds the machine from the process
// (environment, working directory, NO_COLOR and the terminal's colours),
// runs entry on the terminal and leaves the program's last screen readable
// in it. Without a terminal it says so on stderr and returns non-zero.
int RunOnTerminal(int argc, char** argv, const char* programName, ProgramEntry entry);

}  // namespace platform
