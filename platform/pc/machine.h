// The emulated PC that a program runs on: its video adapter, its keyboard
// buffer, its DOS, and the console through which a person (or a test) sees
// the screen and types.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The 16-bit BIOS keyboard word: scan code in the high byte, character in the
// low byte (0 for extended keys).
using KeyCode = uint16_t;

// What a machine is made of when a program run starts.
struct MachineConfig {
  // The environment the program sees through DOS, and where the drive, memory
  // and version settings (QARV_DRIVE_<L>, QARV_DOS_MEMORY, QARV_DOS_VERSION)
  // are read from.
  std::map<std::string, std::string> environment;
  // The host directory the program is started in; it gives the start drive
  // and directory.
  std::string hostWorkingDir;
  // The program file's name as DOS would see it, e.g. "CHT2QCD.EXE".
  std::string programName;
  // The video mode the machine is in before the program starts: 3 (colour
  // 80x25), 7 (monochrome), 2 (80x25 grey) or 0/1 (40 columns).
  uint8_t startMode = 3;
  // An EGA-class BIOS answers the EGA information call; a CGA does not, and
  // the library then waits for the retrace before each cell.
  bool egaBios = true;
};

struct VideoState {
  uint8_t mode = 3;
  uint8_t columns = 80;
  uint8_t page = 0;
  bool egaBios = true;
  uint8_t cursorRow = 0;
  uint8_t cursorColumn = 0;
  uint8_t cursorStart = 6;
  uint8_t cursorEnd = 7;
  uint8_t statusReads = 0;  // the retrace status port alternates on every read
  // Text memory of the adapter: the screen is its first 4000 bytes.
  std::array<uint8_t, 0x8000> memory{};
};

// The BIOS keyboard ring holds 15 words; a key typed into a full ring is lost
// with a beep, as on a PC.
inline constexpr size_t KeyBufferSize = 15;

struct KeyboardState {
  std::deque<KeyCode> buffer;
  bool breakPending = false;  // Ctrl-Break seen, not yet acted on by DOS
};

struct DosState;  // dos_state.h
class Console;

struct Machine {
  Machine();
  ~Machine();
  MachineConfig config;
  VideoState video;
  KeyboardState keyboard;
  int beeps = 0;
  Console* console = nullptr;
  std::unique_ptr<DosState> dos;

  // A key from the person at the console. Keys meant for the machine rather
  // than the program (F12 and Shift-F12 change the disk in A: and B:) are
  // acted on here.
  void TypeKey(KeyCode key);
  // The cells of the screen as the adapter holds them: ScreenCell(c, r)
  // points at the character byte, the attribute follows.
  const uint8_t* ScreenCell(int column, int row) const;
  uint8_t ScreenChar(int column, int row) const { return ScreenCell(column, row)[0]; }
  uint8_t ScreenAttr(int column, int row) const { return ScreenCell(column, row)[1]; }
  bool CursorHidden() const { return (video.cursorStart & 0x20) != 0; }
};

// Which disk of each disk set is in its drive, for the console to show:
// "A: utility (2 of 4)", the drives' in one line; empty without disk sets.
std::string DiskSetStatus(const Machine& machine);

// The machine of the program that is running now.
Machine& pc();

// Ends the program run from anywhere inside it (DOS exit, Abort, a break).
// Only the platform throws and catches it.
struct ProgramEnd {
  int code;
};
[[noreturn]] void EndProgram(int code);

using ProgramEntry = std::function<int()>;

// Runs one program on a fresh machine made from config, seen and driven
// through console. Returns the exit code. When the configuration is
// malformed the program does not start: the reason goes to *startError (or
// stderr when it is null) and the result is 1.
int RunProgram(const MachineConfig& config, Console& console, const ProgramEntry& entry,
               std::string* startError = nullptr);

// What a person should learn after the program's last screen, in lines,
// once it has ended: that Abort in a disk error box ended the run; or, when
// the program leaves DOS in another directory than it started in (the
// installer leaves you in the installed one), which folder of this machine
// that directory is, since the shell stays where it was.
std::vector<std::string> ClosingNotes(const Machine& machine);

// What must be done when a signal ends the process, before it goes (files
// half-written anew removed): set by DOS, run by the console's handler.
// Safe in a signal handler.
using EndingSignalWork = void (*)();
void SetAtEndingSignal(EndingSignalWork work);
void RunAtEndingSignal();

// Static state of the programs lives for one run. A module that keeps such
// state registers a reset here, run before each program starts, so that
// several runs fit in one process (the tests, the benchmarks).
struct RunReset {
  explicit RunReset(void (*reset)());
};

}  // namespace platform
