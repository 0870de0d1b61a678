// What the installer engine's tests share: drive folders on the host, files
// made from a few lines of code, and a session that runs a body of engine
// calls on a fresh machine after the installer's own start-up.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/scripted.h"
#include "platform/pc/machine.h"
#include "tests/support/master_disks.h"
#include "tests/support/program_run.h"

namespace install_test {

using testing_support::MasterDisksUnchanged;

namespace fs = std::filesystem;
using platform::KeyCode;

// A fresh machine whose drives are folders below one temporary folder.
struct Machine {
  Machine();
  // A folder below the base, made when missing.
  fs::path Folder(const std::string& name) const;
  // QARV_DRIVE_<letter> := value; "{name}" in value stands for Folder(name).
  void Drive(char letter, const std::string& value);
  // The program starts in this folder (made when missing).
  void StartIn(const std::string& name);
  fs::path base;
  platform::MachineConfig config;
};

void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);
// n bytes that differ from their neighbours, so misplaced pieces show.
std::string Pattern(size_t n, unsigned seed = 1);
// Sets a host file's modification time to a local date and time.
void SetStamp(const fs::path& path, int year, int month, int day, int hour, int minute,
              int second);
// The same as DOS packs it.
uint16_t DosDate(int year, int month, int day);
uint16_t DosTime(int hour, int minute, int second);

// A printer driver of models.
std::string Driver(const std::vector<std::string>& models, const char* signature = "QPD.0001",
                   size_t body = 300);
void WriteDriver(const fs::path& path, const std::vector<std::string>& models,
                 const char* signature = "QPD.0001");

// A machine with the program master disk (folder "program") in floppy drive
// A:, started there, and C: a hard disk (folder "c").
Machine MasterInA(const std::string& driveA = "floppy:{program}");
// The program master disk: PROGRAM.TAG, the tag file, MAIN.EXE of main's
// bytes and a README. Returns its folder.
fs::path ProgramDisk(const Machine& m, const std::string& tag, const std::string& main);

// The destination as the destination dialogue leaves it: DestPath, its
// letter and its drive number (A = 1).
void SetDestination(const char* path);

// From the welcome text past the destination dialogue: destination typed
// over the proposed path, or the proposal taken when it is nullptr, and
// then the table of disks needed that a typed destination brings.
void PassDestination(testing_support::ProgramRun& run, const char* destination);

// The installer's start-up as far as the engine needs it: the screen with
// monochrome attributes and Ctrl-C ending the installation.
void InstallerStart();

// A run that waits for keys: Start returns at the body's first key wait,
// Press types a key and returns at the next. The master disks of the
// machine must be unchanged when the session ends.
class Session {
 public:
  void Start(const Machine& machine, std::function<void()> body);
  void Press(KeyCode key) { console.Press(key); }
  void Type(const std::string& text) { console.Type(text); }
  std::string Rows(int row, int count, int column = 0, int width = 80);
  std::string Attrs(int row, int count, int column = 0, int width = 80);
  bool Ended() const { return console.Ended(); }
  int ExitCode() const { return console.ExitCode(); }
  platform::Machine& machine() { return console.machine(); }

  std::unique_ptr<MasterDisksUnchanged> masters;
  platform::ScriptedConsole console;
};

// A run that never waits for a key; returns the exit code.
int RunBody(const Machine& machine, const std::function<void()>& body);

// The legend for Attrs: '.' normal 0x07, 'B' bright 0x0F, 'R' reverse 0x70.
const std::map<uint8_t, char>& MonoLegend();

}  // namespace install_test
