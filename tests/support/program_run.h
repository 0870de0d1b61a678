// One in-process run of a whole program on a fresh machine, driven as a
// person would: keys typed, each returning once the program waits again,
// and the screen read back as text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/scripted.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "tests/support/screen_expect.h"

namespace testing_support {

class ProgramRun {
 public:
  // Starts entry on config; returns once it first waits for a key or ends.
  void Start(const platform::ProgramEntry& entry);
  void Press(platform::KeyCode key);
  // A character typed with the scan code of its key.
  void Press(char c) { Press(key::ForChar(static_cast<uint8_t>(c))); }
  void Repeat(platform::KeyCode key, int times);
  // Each character pressed on its own.
  void Type(const std::string& text);

  std::string Screen() { return Rows(0, 25); }
  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  std::string Rows(int row, int count, int column = 0, int width = 80) {
    return platform::ScreenRows(console.machine(), row, count, column, width);
  }
  int Beeps() { return console.machine().beeps; }
  // The run has ended with code.
  void ExpectEnd(int code);
  // With keepScreens: each of texts was on a screen, in this order.
  void ExpectShownInOrder(const std::vector<const char*>& texts);

  platform::MachineConfig config = TestConfig();
  platform::ScriptedConsole console;
  // With keepScreens, every screen after the start and after every key,
  // and after Saw() where a test lets the program run on its own.
  bool keepScreens = false;
  std::string seen;
  void Saw();
};

// A converter started in the root of drive D:, a fresh folder, in the
// built-in colours.
class ConverterRun : public ProgramRun {
 public:
  explicit ConverterRun(const char* programName);
  // The folder of D:.
  std::filesystem::path dir = config.hostWorkingDir;
};

}  // namespace testing_support
