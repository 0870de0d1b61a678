// How video memory reaches a person and keys come back. The program never
// talks to a console directly: the BIOS calls it when the program waits for
// a key, polls the keyboard or sounds the bell.
#pragma once

#include "platform/pc/machine.h"

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  // Before the program's first instruction, on its fresh machine.
  virtual void Begin(Machine& machine) = 0;
  // The program waits for a key: show the screen, and return once a key is
  // in the machine's buffer (or end the run).
  virtual void WaitForKey(Machine& machine) = 0;
  // The program looks at the keyboard without waiting: show the screen, and
  // pass on what was typed meanwhile.
  virtual void Poll(Machine& machine) = 0;
  virtual void Bell(Machine& machine) = 0;
  // The program has ended with exit code.
  virtual void End(Machine& machine, int code) = 0;
};

}  // namespace platform
