// INT 16h keyboard services on the BIOS key buffer, fed by the console.
#include "platform/pc/bios.h"
#include "platform/console/console.h"
#include "platform/dos/state.h"

namespace bios {

using platform::pc;

KeyCode ReadKey() {
  auto& m = pc();
  while (m.keyboard.buffer.empty()) {
    platform::NoteConsoleTurn(m);
    m.console->WaitForKey(m);
  }
  KeyCode key = m.keyboard.buffer.front();
  m.keyboard.buffer.pop_front();
  return key;
}

bool PeekKey(KeyCode& key) {
  auto& m = pc();
  platform::NoteConsoleTurn(m);
  m.console->Poll(m);
  if (m.keyboard.buffer.empty()) return false;
  key = m.keyboard.buffer.front();
  return true;
}

void RaiseBreak() { pc().keyboard.breakPending = true; }

}  // namespace bios
