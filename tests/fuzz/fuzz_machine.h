// What the fuzz targets share: the emulated machine the real code runs on,
// keys and numbers taken from the fuzzer's input, and the scratch folder
// that is drive C: of every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace fuzz {

using platform::KeyCode;

// The fuzzer's input, taken from the front; past its end every byte is 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  // Up to n bytes, fewer when the input ends.
  std::string Bytes(size_t n);
  std::string Rest() { return Bytes(size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One input byte as a key: below 0x30 one of the keys the programs act on
// (Enter, Esc, the cursor and function keys, Ins, Del, Ctrl-C, F12 for the
// next disk of a set, ...), above it the key that types that character.
KeyCode KeyFor(uint8_t byte);
std::vector<KeyCode> KeysFor(const std::string& bytes);

// The scratch folder of this process, emptied: drive C: of the next run.
std::string FreshScratch();
// Host files in the scratch folder, by their host names.
std::string ScratchFile(const std::string& name);
void WriteScratch(const std::string& name, const std::string& bytes);
std::string ReadScratch(const std::string& name);

// The exit code of a run that waited for a key when none was left.
inline constexpr int OutOfKeys = -2;

// Runs body as the program of a fresh machine whose C: is the scratch
// folder, started in its root. Keys are typed one at each key wait (none at
// polls); a wait with no key left ends the run. extraEnv adds to the
// environment (or maps C: elsewhere); startIn, a folder below the scratch
// folder, is where the program starts instead. Returns the exit code (0 when
// body returns); lastScreen, when given, receives the screen's rows as the
// run left them.
int RunFuzzed(const std::function<void()>& body, const std::vector<KeyCode>& keys,
              const std::map<std::string, std::string>& extraEnv = {},
              std::string* lastScreen = nullptr, const std::string& startIn = "");

// A property that must hold: otherwise the message goes to stderr and the
// process aborts, which the fuzzer reports as a finding.
void Check(bool holds, const char* what);

}  // namespace fuzz
