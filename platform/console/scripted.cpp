/*
 * Runs a program and its test on two threads that take turns, handed over through programTurn_
 * under mutex_ and announced on turn_. Start or Resume gives the program the turn and sleeps until
 * it comes back. Keys go from script_ into the machine at the program's own waits and polls.
 * script_ needs no lock of its own, as only the side whose turn it is uses it.
 */
#include "platform/console/scripted.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

namespace platform {

ScriptedConsole::ScriptedConsole() = default;

// A thread parked in YieldToTest wakes with abandon_ set and ends the program; one parked in End
// just returns. Without the wake-up, join would block.
ScriptedConsole::~ScriptedConsole() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    abandon_ = true;
    programTurn_ = true;
  }
  turn_.notify_all();
  thread_.join();
}

void ScriptedConsole::Start(const MachineConfig& config, ProgramEntry entry) {
  started_ = true;
  programTurn_ = true;
  // config and entry are copied, since the thread outlives this call and its references.
  thread_ = std::thread([this, config, entry] {
    int code = RunProgram(config, *this, entry, &startError_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ended_) {  // the program never started: its configuration was refused
      ended_ = true;
      exitCode_ = code;
    }
    programTurn_ = false;
    turn_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  turn_.wait(lock, [this] { return !programTurn_; });
}

void ScriptedConsole::Resume() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ended_ || !started_) return;
  programTurn_ = true;
  turn_.notify_all();
  turn_.wait(lock, [this] { return !programTurn_; });
}

void ScriptedConsole::Queue(KeyCode key) { script_.push_back({key, nullptr, ""}); }

void ScriptedConsole::QueueWhen(KeyCode key, Condition condition, std::string what) {
  script_.push_back({key, std::move(condition), std::move(what)});
}

void ScriptedConsole::Press(KeyCode key) {
  Queue(key);
  Resume();
}

void ScriptedConsole::Run() { Resume(); }

void ScriptedConsole::Type(const std::string& text) {
  for (unsigned char c : text) Press(key::ForChar(c));
}

void ScriptedConsole::YieldToTest(std::unique_lock<std::mutex>& lock) {
  programTurn_ = false;
  turn_.notify_all();
  turn_.wait(lock, [this] { return programTurn_; });
  if (abandon_) EndProgram(-1);
}

// Looks at the front key alone, so a condition that does not hold also keeps back the keys queued
// behind it.
bool ScriptedConsole::DeliverNext(Machine& machine) {
  if (script_.empty()) return false;
  Scripted& next = script_.front();
  if (next.condition && !next.condition(machine)) return false;
  KeyCode key = next.key;
  script_.pop_front();
  machine.TypeKey(key);
  return true;
}

void ScriptedConsole::Begin(Machine& machine) { machine_ = &machine; }

void ScriptedConsole::WaitForKey(Machine& machine) {
  if (DeliverNext(machine)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // Keys are left although none was typed, so the front key's condition failed; more waiting would
  // not change the machine.
  if (!script_.empty()) {
    failure_ = "the program waits for a key, but the key's condition does not hold: " +
               script_.front().what + "\n" + ScreenRows(machine, 0, 25);
    script_.clear();
    EndProgram(-1);
  }
  YieldToTest(lock);
}

void ScriptedConsole::Poll(Machine& machine) { DeliverNext(machine); }

void ScriptedConsole::Bell(Machine&) {}

void ScriptedConsole::End(Machine& machine, int code) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_ = true;
  exitCode_ = code;
  // The destructor gives the turn only once and then joins, so waiting below would hang both
  // threads.
  if (abandon_) return;
  // Keep the machine as the program left it until the test is done with it.
  programTurn_ = false;
  turn_.notify_all();
  // Resume does nothing once ended_ is set, so only the destructor ends this wait.
  turn_.wait(lock, [this] { return programTurn_; });
  (void)machine;
}

std::string ScreenRows(const Machine& machine, int firstRow, int count, int firstColumn,
                       int width) {
  std::string out;
  for (int r = firstRow; r < firstRow + count; ++r) {
    for (int c = firstColumn; c < firstColumn + width; ++c) {
      AppendUtf8(out, Cp437ToUnicode(machine.ScreenChar(c, r)));
    }
    out += "|\n";
  }
  return out;
}

std::string AttrRows(const Machine& machine, int firstRow, int count,
                     const std::map<uint8_t, char>& legend, int firstColumn, int width) {
  std::string out;
  for (int r = firstRow; r < firstRow + count; ++r) {
    for (int c = firstColumn; c < firstColumn + width; ++c) {
      auto it = legend.find(machine.ScreenAttr(c, r));
      // With a legend of just 0x07 to 'n', the attributes 07 07 1F give "nn?".
      out += it == legend.end() ? '?' : it->second;
    }
    out += "|\n";
  }
  return out;
}

}  // namespace platform
