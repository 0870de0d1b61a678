// Placeholder DOS until the services on host directories land.
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_state.h"

namespace platform {
bool InitDos(Machine& machine, std::string&) {
  machine.dos = std::make_unique<DosState>();
  return true;
}
void InsertNextDisk(Machine&) {}
}  // namespace platform

namespace dos {
void PutChar(uint8_t character) {
  auto& m = platform::pc();
  if (character == 7) {
    ++m.beeps;
    m.console->Bell(m);
  }
}
bool InputStatus() {
  auto& m = platform::pc();
  m.console->Poll(m);
  return !m.keyboard.buffer.empty();
}
void Exit(uint8_t code) { platform::EndProgram(code); }
}  // namespace dos
