// The scripted console: a program runs on its own thread, and a test (or a
// benchmark) plays the person at the keyboard. Control passes in turn: while
// the test looks at the screen the program is stopped at a key wait, and
// while the program runs the test waits. So nothing is ever half drawn.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace platform {

class ScriptedConsole final : public Console {
 public:
  using Condition = std::function<bool(const Machine&)>;

  ScriptedConsole();
  ~ScriptedConsole() override;  // a program still running is ended

  // Starts entry on a fresh machine; returns once it first waits for a key
  // or ends.
  void Start(const MachineConfig& config, ProgramEntry entry);

  // Types key and lets the program run until it waits for a key again with
  // nothing left to type, or ends.
  void Press(KeyCode key);
  // Queues a key without running the program; Run() or Press() go on.
  void Queue(KeyCode key);
  // The key is typed only once condition holds at one of the program's key
  // waits or polls (Esc once the progress box shows the second file).
  void QueueWhen(KeyCode key, Condition condition, std::string what);
  // Lets the program run until it waits with nothing left to type.
  void Run();
  // Types each character with the scan code of its key, one Press each.
  void Type(const std::string& text);

  bool Ended() const { return ended_; }
  int ExitCode() const { return exitCode_; }
  // Set when a queued key could not be typed (its condition never held
  // while the program waited): the reason and the screen at that moment.
  const std::string& Failure() const { return failure_; }
  // The machine as the program left it at its wait (or at its end).
  Machine& machine() { return *machine_; }
  const std::string& StartError() const { return startError_; }

  void Begin(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void Poll(Machine& machine) override;
  void Bell(Machine& machine) override;
  void End(Machine& machine, int code) override;

 private:
  struct Scripted {
    KeyCode key;
    Condition condition;
    std::string what;
  };
  bool DeliverNext(Machine& machine);
  void Resume();
  void YieldToTest(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable turn_;
  bool programTurn_ = false;
  bool abandon_ = false;
  bool ended_ = false;
  bool started_ = false;
  int exitCode_ = -1;
  std::string failure_;
  std::string startError_;
  std::deque<Scripted> script_;
  Machine* machine_ = nullptr;
  std::thread thread_;
};

// Screen rows as text: each row in Unicode glyphs ended by '|' and a newline.
std::string ScreenRows(const Machine& machine, int firstRow, int count, int firstColumn = 0,
                       int width = 80);
// The attribute of each cell as a letter: legend maps attribute bytes to
// letters, any other attribute shows as '?'. Rows end like ScreenRows'.
std::string AttrRows(const Machine& machine, int firstRow, int count,
                     const std::map<uint8_t, char>& legend, int firstColumn = 0,
                     int width = 80);

}  // namespace platform
