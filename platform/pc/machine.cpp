/*
 * Carries one program run from a new machine to its exit code. RunProgram makes the machine
 * current for pc(), starts DOS, runs the registered resets, then calls the program between the
 * console's Begin and End. EndProgram's exception unwinds to it from inside the program. pc()
 * needs a run in progress.
 */
#include "platform/pc/machine.h"

#include <cstdio>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/console/console.h"
#include "platform/dos/state.h"
#include "platform/pc/keys.h"

namespace platform {

namespace {

Machine* running = nullptr;

// A local static is built at its first use, so RunReset objects in other files can register during
// static initialisation, whatever its order.
std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> resets;
  return resets;
}

void InitVideoState(Machine& m) {
  m.video.egaBios = m.config.egaBios;
  // The DOS prompt's screen: blanks in light grey, the cursor at the top.
  bios::SetAdapterMode(m.video, m.config.startMode);
}

}  // namespace

Machine::Machine() = default;
Machine::~Machine() = default;

Machine& pc() { return *running; }

namespace {
volatile EndingSignalWork atEndingSignal = nullptr;
}  // namespace

void SetAtEndingSignal(EndingSignalWork work) { atEndingSignal = work; }

void RunAtEndingSignal() {
  if (EndingSignalWork work = atEndingSignal) work();
}

void EndProgram(int code) { throw ProgramEnd{code}; }

RunReset::RunReset(void (*reset)()) { Resets().push_back(reset); }

const uint8_t* Machine::ScreenCell(int column, int row) const {
  size_t offset = (static_cast<size_t>(row) * video.columns + column) * 2;
  // The mask 0x7FFE wraps the offset into the memory and keeps it even, so the attribute byte
  // after it is inside too.
  return &video.memory[offset & (video.memory.size() - 2)];
}

void Machine::TypeKey(KeyCode key) {
  // Tested before the buffer's size, so disks can be changed while it is full.
  if (key == key::F12 || key == key::ShiftF12) {
    InsertNextDisk(*this, key == key::F12 ? 0 : 1);
    return;
  }
  if (keyboard.buffer.size() >= KeyBufferSize) {
    ++beeps;
    if (console) console->Bell(*this);
    return;
  }
  keyboard.buffer.push_back(key);
}

int RunProgram(const MachineConfig& config, Console& console, const ProgramEntry& entry,
               std::string* startError) {
  Machine machine;
  machine.config = config;
  machine.console = &console;
  InitVideoState(machine);
  // DOS's start-up runs on the machine: a start directory is entered
  // through the services.
  Machine* outer = running;
  running = &machine;
  std::string error;
  if (!InitDos(machine, error)) {
    running = outer;
    if (startError) {
      *startError = error;
    } else {
      std::fprintf(stderr, "%s\n", error.c_str());
    }
    return 1;
  }
  for (auto reset : Resets()) reset();
  console.Begin(machine);
  int code = 0;
  try {
    code = entry();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  // pc() still gives this machine during the shutdown; the outer one comes back after it.
  EndDos(machine);
  console.End(machine, code);
  running = outer;
  return code;
}

}  // namespace platform
