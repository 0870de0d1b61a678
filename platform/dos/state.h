// DOS's own state on the emulated machine: drives and the disks in them,
// handles, the memory arena, the process and its handlers. Private to the
// platform.
#pragma once

#include <array>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disks/disk.h"
#include "platform/disks/host_names.h"
#include "platform/disks/media.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace platform {

struct DriveState {
  bool present = false;
  bool floppy = false;
  bool readOnly = false;
  MediaType media = MediaType::None;
  // The host paths of the disks of a set (one for a plain drive), each
  // disk made once at the start; disk indexes the one in the drive. One
  // image file named by two drives is one disk of both.
  std::vector<std::string> disks;
  std::vector<bool> diskReadOnly;  // per disk: its own write protection
  std::vector<std::shared_ptr<Disk>> diskSet;
  size_t disk = 0;
  // The disk in the drive is write-protected: the whole drive, or that disk.
  bool DiskWriteProtected() const {
    return readOnly || (disk < diskReadOnly.size() && diskReadOnly[disk]);
  }
  // A drive that is another letter for the same physical drive (B: on a
  // machine with one floppy drive) holds the letter of the one it shares.
  int sharesWith = -1;
  // The current directory of this letter: where it is on the disk, as the
  // disk names it, and its DOS names ("CHARTS\OLD") as they were when it
  // was entered. The disk's place is what counts: an alias can change when
  // names are added around it, and the directory stays the same.
  DiskPlace currentPlace;
  std::string currentDir;
};

struct OpenFile {
  bool open = false;
  uint8_t mode = 0;
  uint8_t drive = 0;  // 0 = A
  // The disk it was opened on, whichever is in the drive now: its write
  // protection counts.
  Disk* disk = nullptr;
  bool diskProtected = false;
  std::unique_ptr<DiskFile> file;
};

// One block of the memory arena, at segment, with its paragraphs.
struct MemoryBlock {
  uint16_t segment;
  uint16_t paragraphs;
};

// A critical error met inside a service: what DOS passes to INT 24h.
struct CriticalError {
  uint8_t errorClass = 0;
  uint8_t drive = 0;
  uint8_t code = 0;
};

inline constexpr size_t MaxHandles = 20;  // FILES=20; 0-4 are the standard devices
inline constexpr int DriveCount = 26;

struct DosState {
  DosState();
  ~DosState();  // closes the files left open, as DOS does at the program's end
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;

  std::array<DriveState, DriveCount> drives;
  uint8_t currentDrive = 2;  // 0 = A
  uint8_t lastDrive = 5;
  std::array<OpenFile, MaxHandles> files;

  // Free conventional memory: the arena's bytes, from segment arenaBase.
  // From calloc, so that its zero pages are the system's own until a
  // program writes them: a start does not touch 560 KiB it may never use.
  struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], FreeBytes> arena;
  size_t arenaSize = 0;
  uint16_t arenaBase = 0x1000;
  std::vector<MemoryBlock> blocks;  // allocated blocks, by segment

  dos::Version version{5, 0};
  std::string programPath;
  // The DOS directory the program started in ("C:\CHARTS"), and whether
  // the run was ended by Abort in a critical-error box: the closing notes.
  std::string startDir;
  bool endedByAbort = false;
  dos::BreakHandler breakHandler = nullptr;
  bool breakChecking = false;  // BREAK ON
  uint32_t movedSinceTurn = 0;  // bytes read and written since the console's last turn
  dos::CriticalErrorHandler criticalHandler = nullptr;
  CriticalError pendingCritical;

  // Counts the services and the console's turns (a key wait or poll): a
  // disk that served the step before knows that nothing came between.
  uint64_t steps = 0;
  // The disks the try of the service under way has begun.
  std::vector<Disk*> begun;
};

// Builds DOS for a new machine from its configuration; false, with the
// reason in error, when a setting is malformed.
bool InitDos(Machine& machine, std::string& error);
// The program has ended: what DOS lets go of then is let go before the
// machine is looked at or closed.
void EndDos(Machine& machine);

// The current directory of the current drive, in DOS ("C:\QARV3") and on
// the host (the folder of the disk in the drive, "" for none or an image).
std::string CurrentDosDir(const DosState& dos);
std::string CurrentHostDir(const DosState& dos);

// F12 (A:) or Shift-F12 (B:) at the console: the next disk of the set of the
// drive of letter (0 = A) goes into it; one drive with both letters turns
// once.
void InsertNextDisk(Machine& machine, int letter);

// --- Inside the services ---

DosState& Dos();

// The console has had a turn: a person may have changed a disk meanwhile.
inline void NoteConsoleTurn(Machine& m) {
  if (m.dos) ++m.dos->steps;
}

// What an inner operation returns when it met a critical error, recorded in
// pendingCritical.
inline constexpr uint16_t CriticalPending = 0xFFFF;
uint16_t RaiseCritical(uint8_t drive, uint8_t code, bool write);
// A disk's answer as DOS gives it: an error code, or a critical error raised
// on drive (write: the service writes).
uint16_t Answer(DiskStatus status, uint8_t drive, bool write);
// The critical error's code of a status that stands for one.
bool CriticalCodeOf(DiskStatus status, uint8_t& code);

// Runs the operation of a service: first acts on a pending break, then runs
// op until it does not meet a critical error, asking the handler each time.
template <class Op>
uint16_t Service(Op op);
void CheckBreak();
// With BREAK ON, a read or write of count bytes gives the console a turn
// once enough has been moved since its last, so that keys typed meanwhile
// (Ctrl-C) reach the keyboard buffer, where CheckBreak finds them.
void LookForBreak(uint32_t count);
uint16_t AnswerCritical();  // Success to retry; else the error to return

template <class Op>
uint16_t Service(Op op) {
  ++Dos().steps;
  CheckBreak();
  for (;;) {
    // A disk may have changed since the last try: each disk is begun anew.
    Dos().begun.clear();
    uint16_t result = op();
    if (result != CriticalPending) return result;
    uint16_t answer = AnswerCritical();
    if (answer != dos::Success) return answer;
  }
}

// The drive state that holds the disk of letter (0 = A): itself, or the
// drive it shares. nullptr for a drive that does not exist.
DriveState* DriveOf(int letter);
// The disk in the drive of letter, begun for this try of the service: 15
// for a drive that does not exist.
uint16_t DiskIn(int letter, Disk*& disk);
// The disk was begun for this try (the disk of an open file).
void Begin(Disk& disk);

// Parts of InitDos: drives and the start directory; the memory arena.
bool InitDrives(DosState& dos, const MachineConfig& config, std::string& error);
bool InitMemory(DosState& dos, const MachineConfig& config, std::string& error);
// QARV_START, a DOS path ("A:\\", "C:\\QARV3"): the start drive and
// directory in place of the working directory's, entered once DOS runs
// on the machine. False, with the reason in one line, when it cannot be.
bool EnterStartPath(const MachineConfig& config, std::string& error);
// A write to the drive's disk is refused: a `ro` drive.
bool WriteProtected(int letter);

// --- Paths ---

// The drive a DOS path names (0 = A), its "L:" taken off the path; the
// current drive without one; -1 for a letter that is no drive letter.
int TakeDrive(std::string_view& path);
// DOS takes both '\\' and '/' between the parts of a path.
bool IsSeparator(char c);
// The parts of a path between its separators, empty ones included: one
// before a separator at the start, one after a separator at the end.
std::vector<std::string_view> SplitPath(std::string_view path);
// Takes path apart (its last part may hold wildcards when allowed): 15 for
// an invalid drive.
uint16_t ParsePath(std::string_view path, bool wildcards, DosPath& out);
// Takes path apart and finds it on its drive's disk.
uint16_t LocatePath(std::string_view path, bool wildcards, Disk*& disk, Located& out);

// --- Names ---

// A name's trailing blanks and a trailing full stop are not part of it.
std::string_view TrimName(std::string_view part);
// DOS's form of one path part: upper case, base cut to 8 and extension to 3
// characters. False when it holds a character DOS refuses (wildcards are
// refused unless allowed).
bool NormalizeName(std::string_view part, std::string& dosName, bool allowWildcards);

}  // namespace platform
