// The DOS services (INT 21h and the interrupts DOS owns) that the programs
// call, on host directories. Named after the service, DOS-shaped values in
// and out.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace dos {

// INT 21h AH=02h: character output (the programs write only the bell).
void PutChar(uint8_t character);

// INT 21h AH=0Bh: input status; lets DOS act on a pending Ctrl-C or
// Ctrl-Break. True when a character waits.
bool InputStatus();

// INT 21h AH=4Ch: end the program with an exit code.
[[noreturn]] void Exit(uint8_t code);

}  // namespace dos
