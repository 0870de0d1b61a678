/*
 * Runs a program body on an emulated machine fed only by the fuzzer's input. Input bytes become
 * keys through KeysFor, RunFuzzed maps drive C: to a scratch folder private to the process, and
 * FuzzConsole hands over one key per wait until none is left. A target empties the folder with
 * FreshScratch before it places files there. Check turns a broken property into an abort.
 */
#include "tests/fuzz/fuzz_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/console/console.h"
#include "platform/console/scripted.h"
#include "platform/pc/keys.h"

namespace fuzz {

namespace fs = std::filesystem;

std::string Input::Bytes(size_t n) {
  // Compared by subtraction because at_ + n could overflow; at_ never passes size_, so the
  // difference is valid.
  if (n > size_ - at_) n = size_ - at_;
  std::string out(reinterpret_cast<const char*>(data_ + at_), n);
  at_ += n;
  return out;
}

KeyCode KeyFor(uint8_t byte) {
  // The seed corpora name keys by their position here (1 Enter, 39 Y, 41 F12), so a key put in the
  // middle changes what they type.
  static const KeyCode Special[] = {
      key::Esc,          key::Enter,    key::Backspace, key::Tab,          key::ShiftTab,
      key::Space,        key::F1,       key::F2,        key::F3,           key::F4,
      key::F5,           key::F6,       key::F7,        key::F8,           key::F9,
      key::F10,          key::F11,      key::Home,      key::Up,           key::PgUp,
      key::Left,         key::Right,    key::End,       key::Down,         key::PgDn,
      key::Ins,          key::Del,      key::CtrlLeft,  key::CtrlRight,    key::CtrlEnd,
      key::CtrlPgDn,     key::CtrlHome, key::CtrlPgUp,  key::GreyMinus,    key::GreyPlus,
      key::AltH,         key::CtrlC,    key::CtrlT,     key::ForChar('y'), key::ForChar('Y'),
      key::ForChar('n'), key::F12,
  };
  constexpr size_t count = std::size(Special);
  // The table has 42 keys, so bytes 42 to 47 wrap round to the first six: 42 is Esc again.
  if (byte < 0x30) return Special[byte % count];
  return key::ForChar(byte);
}

std::vector<KeyCode> KeysFor(const std::string& bytes) {
  std::vector<KeyCode> keys;
  for (unsigned char b : bytes) keys.push_back(KeyFor(b));
  return keys;
}

namespace {

// Never destroyed: the handler that removes the folder at exit runs after
// the destructors of statics made before it was registered.
const fs::path& ScratchPath() {
  static const fs::path* path = [] {
    // The process id keeps fuzzers running side by side out of each other's folder.
    auto* p = new fs::path(fs::temp_directory_path() / ("qarv-fuzz-" + std::to_string(::getpid())));
    fs::create_directories(*p);
    // Runs at a normal exit only: an abort from Check skips it and leaves the folder behind. The
    // error code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ScratchPath(), ignored);
    });
    return p;
  }();
  return *path;
}

// Keys from the input, one at each wait; none left at a wait ends the run.
// There is no person, so nothing is shown.
class FuzzConsole final : public platform::Console {
 public:
  // Keeps a reference to keys, so the caller's vector must outlive the console.
  FuzzConsole(const std::vector<KeyCode>& keys, std::string* lastScreen)
      : keys_(keys), lastScreen_(lastScreen) {}
  void Begin(platform::Machine&) override {}
  void WaitForKey(platform::Machine& machine) override {
    // With two keys given, the third wait ends the run; the index below relies on EndProgram not
    // returning.
    if (next_ == keys_.size()) platform::EndProgram(OutOfKeys);
    machine.TypeKey(keys_[next_++]);
  }
  // Keys come only at waits: a program that empties the keyboard before a
  // question (polling until nothing is left) would eat them all at a poll.
  void Poll(platform::Machine&) override {}
  void Bell(platform::Machine&) override {}
  void End(platform::Machine& machine, int) override {
    if (lastScreen_) *lastScreen_ = platform::ScreenRows(machine, 0, 25);
  }

 private:
  const std::vector<KeyCode>& keys_;
  std::string* lastScreen_;
  size_t next_ = 0;
};

}  // namespace

std::string FreshScratch() {
  const fs::path& p = ScratchPath();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(p)) {
    // A run may leave an entry read-only, so the owner's rights are added back before the removal.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(entry.path(), ignored);
  }
  return p.string();
}

std::string ScratchFile(const std::string& name) { return (ScratchPath() / name).string(); }

void WriteScratch(const std::string& name, const std::string& bytes) {
  std::ofstream out(ScratchPath() / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadScratch(const std::string& name) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(ScratchPath() / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunFuzzed(const std::function<void()>& body, const std::vector<KeyCode>& keys,
              const std::map<std::string, std::string>& extraEnv, std::string* lastScreen,
              const std::string& startIn) {
  platform::MachineConfig config;
  // An empty startIn gives the scratch folder itself.
  config.hostWorkingDir = (ScratchPath() / startIn).string();
  config.programName = "FUZZ.EXE";
  config.environment["QARV_DRIVE_C"] = ScratchPath().string();
  // Set after the default, so an extraEnv value for QARV_DRIVE_C replaces the scratch folder.
  for (const auto& [name, value] : extraEnv) config.environment[name] = value;
  // QARV_FUZZ_SCREEN=1 shows each run's last screen, to follow a finding.
  std::string screen;
  // Only the variable's presence counts; its value is not read.
  const bool show = std::getenv("QARV_FUZZ_SCREEN") != nullptr;
  // The caller's string comes first, then the local one when showing; with neither, the console
  // gets null and gathers no rows.
  FuzzConsole console(keys, lastScreen ? lastScreen : show ? &screen : nullptr);
  std::string error;
  int code = platform::RunProgram(
      config, console,
      [&body] {
        body();
        return 0;
      },
      &error);
  // An error from the machine itself is a finding too, whatever the exit code.
  Check(error.empty(), error.c_str());
  if (show) {
    std::fprintf(stderr, "exit code %d\n%s", code, (lastScreen ? *lastScreen : screen).c_str());
  }
  return code;
}

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
