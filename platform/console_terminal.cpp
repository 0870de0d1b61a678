/*
 * Starts no program: entry is never called, and callers get exit code 1.
 */
#include "platform/console_terminal.h"

#include <cstdio>

namespace platform {

int RunOnTerminal(int, char**, const char*, ProgramEntry) {
  std::fprintf(stderr, "the terminal console is not built yet\n");
  return 1;
}

}  // namespace platform
