// DOS's own state on the emulated machine: drives, handles, memory arena,
// handlers. Private to the platform.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/disks/write_buffer.h"
#include "platform/disks/host_files.h"
#include "platform/pc/machine.h"

namespace platform {

struct FolderCache;
struct FolderEntry;
struct FolderNames;

enum class MediaType : uint8_t { None, K360, K720, M12, M144, Fixed };

// The floppy density a setting names: "360k", "720k", "1.2m" or "1.44m";
// None for any other name.
MediaType MediaTypeNamed(std::string_view name);

struct ImageDisk;  // dos_image.h
struct ImageFile;

struct DriveState {
  bool present = false;
  bool floppy = false;
  bool readOnly = false;
  MediaType media = MediaType::None;
  // The host directories of the disks of a set (one for a plain drive);
  // disk indexes the one in the drive.
  std::vector<std::string> disks;
  std::vector<bool> diskReadOnly;  // per disk: its own write protection
  size_t disk = 0;
  // The disk in the drive is write-protected: the whole drive, or that disk.
  bool DiskWriteProtected() const {
    return readOnly || (disk < diskReadOnly.size() && diskReadOnly[disk]);
  }
  // A drive that is another letter for the same physical drive (B: on a
  // machine with one floppy drive) holds the letter of the one it shares.
  int sharesWith = -1;
  // The current directory of this letter, from the root: its host names,
  // and its DOS names ("CHARTS\OLD") as they were when it was entered. The
  // host names are what counts: an alias can change when names are added
  // around it, and the directory stays the same.
  std::vector<std::string> currentHost;
  std::string currentDir;
  // The disk image in the drive, open while it is there (its FAT kept in
  // memory); nullptr for a folder, or an image not yet used.
  std::shared_ptr<ImageDisk> image;
};

struct OpenFile {
  bool open = false;
  int fd = -1;
  uint8_t mode = 0;
  uint8_t drive = 0;  // 0 = A
  std::string hostPath;
  bool makeReadOnly = false;  // created read-only: takes effect when closed
  bool stampSet = false;  // the program set the date and time on the handle
  uint16_t time = 0;
  uint16_t date = 0;
  // Where the next read or write goes, as DOS sees it: the host's own
  // offset lags behind while writes are gathered.
  off_t position = 0;
  off_t hostOffset = 0;  // the host file's own offset, which reads go from
  // The file's facts from its lookup, when opened, while nothing has been
  // written: its time and size need no host call then.
  bool factsKnown = false;
  struct stat facts {};
  WriteBuffer pending;
  // A file on a disk image: the image's file in place of fd.
  std::shared_ptr<ImageFile> onImage;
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

// An entry of a host directory as DOS sees it.
struct DirEntryInfo {
  std::string host;   // the host name
  char dosName[13];   // the 8.3 name (its capitals, or an alias)
  struct stat info;
};

// What a lookup found. Refused: the host refused the permission to look
// (DOS error 5).
enum class Scan { Found, NotFound, NoDirectory, Refused };
// A permission the host refuses, as DOS sees it: error 5.
inline bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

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
  std::vector<uint8_t> arena;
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

  // Counts the services and the console's turns (a key wait or poll). A
  // find-next that comes right after the previous step of a search in the
  // same directory, with nothing between, takes that step's listing: nothing
  // can have changed that the program could tell from a fresh one, and a
  // directory read then costs one listing instead of one per entry.
  uint64_t steps = 0;
  struct Listing {
    uint64_t step = 0;  // the step that read it; 0 for none
    std::string search;  // the search's directory in DOS ("D:\CHARTS\")
    std::string root;    // and its drive's disk and folder on the host
    std::string hostDir;
    std::shared_ptr<const FolderNames> names;
  } lastListing;
  // Folders under their DOS names while they are unchanged (dos_folders.h).
  std::shared_ptr<FolderCache> folders;
  // The canonical paths of the drives' folders (realpath), each kept while
  // a stat of its path finds the same folder.
  struct CanonicalFolder {
    std::string path;
    dev_t dev;
    ino_t ino;
    std::string canonical;
  };
  std::vector<CanonicalFolder> canonicalFolders;
  // The free clusters of a floppy as its last write left them: a write
  // right after it (a step later, with nothing between) takes them in
  // place of counting the whole disk again.
  struct FloppyCount {
    uint64_t step = 0;  // the write's step; 0 for none
    std::string root;
    uint32_t clusterBytes = 0;
    uint16_t freeClusters = 0;
  } floppyCount;
};

// Builds DOS for a new machine from its configuration; false, with the
// reason in error, when a setting is malformed.
bool InitDos(Machine& machine, std::string& error);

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
// The errno of a failed host call as DOS sees it: an error code, or a
// critical error raised on drive.
uint16_t HostError(int error, uint8_t drive, bool write);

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
    // A disk may have changed since the last try.
    Host().RecheckRoots();
    uint16_t result = op();
    if (result != CriticalPending) return result;
    uint16_t answer = AnswerCritical();
    if (answer != dos::Success) return answer;
  }
}

// The host path of name in the host directory dir.
std::string JoinHost(const std::string& dir, const std::string& name);

// Parts of InitDos: drives and the start directory; the memory arena.
bool InitDrives(DosState& dos, const MachineConfig& config, std::string& error);
bool InitMemory(DosState& dos, const MachineConfig& config, std::string& error);
// QARV_START, a DOS path ("A:\\", "C:\\QARV3"): the start drive and
// directory in place of the working directory's, entered once DOS runs
// on the machine. False, with the reason in one line, when it cannot be.
bool EnterStartPath(const MachineConfig& config, std::string& error);
// A write to the drive's disk is refused: a `ro` drive.
bool WriteProtected(int letter);

// Closes a handle's host file, giving it the stamps and the read-only
// attribute set on the handle. Where those cannot be given, the handle
// stays open, so that Retry repeats them.
uint16_t FinishFile(OpenFile& file);
// The same for a file the program left open, at its end: no one is told
// of a failure.
void CloseAtEnd(OpenFile& file);

// The drive state that holds the disk of letter (0 = A): itself, or the
// drive it shares. nullptr for a drive that does not exist.
DriveState* DriveOf(int letter);
// The host directory of the disk in the drive; CriticalPending (not ready)
// when the disk's directory does not exist.
uint16_t DiskRoot(int letter, std::string& root);

// A DOS path taken apart and found on its drive's disk.
struct ResolvedPath {
  uint8_t drive = 0;        // 0 = A
  std::string root;         // the host directory of the drive's disk
  std::string dosDir;       // the directory, in DOS names from the root
  std::string hostDir;      // the same on the host
  std::vector<std::string> hostParts;  // hostDir below root, part by part
  std::string name;         // the last part as given (blanks and a final
                            // full stop dropped); empty for a directory path
  // Where the walk looked up the last part with the directory, in the same
  // host calls: its DOS name and what the lookup found (LookUpName).
  std::string lookedUp;
  bool found = false;
  bool refused = false;  // the host refused the lookup
  DirEntryInfo entry{};
};

// Finds the directory part of path on its drive: 3 when it does not exist,
// 15 for an invalid drive, CriticalPending when the drive has no disk.
uint16_t ResolvePath(std::string_view path, ResolvedPath& out);

// The drive a DOS path names (0 = A), its "L:" taken off the path; the
// current drive without one; -1 for a letter that is no drive letter.
int TakeDrive(std::string_view& path);

// DOS takes both '\\' and '/' between the parts of a path.
bool IsSeparator(char c);
// The parts of a path between its separators, empty ones included: one
// before a separator at the start, one after a separator at the end.
std::vector<std::string_view> SplitPath(std::string_view path);

// The entry of the host directory hostDir whose DOS name is dosName (as
// NormalizeName gives it), stated: the answer a fresh listing gives, from a
// single stat where that is the same. Never NoDirectory.
Scan LookUpEntry(const std::string& root, const std::string& hostDir, const std::string& dosName,
                 DirEntryInfo& out);
// The entry of the last part of r, whose DOS name is dosName: what the walk
// found, where it looked that name up, else looked up now.
Scan LookUpName(const ResolvedPath& r, const std::string& dosName, DirEntryInfo& out);
// A host name that a listing always shows as it is: 8.3, in capitals.
bool HostNameIsItsDosName(const std::string& host);
// Gives each entry its DOS name: its own in capitals where it is an 8.3
// name, else an alias, counted in aliases. Sorts entries by host name, over
// which aliases are numbered.
void NameEntries(std::vector<FolderEntry>& entries, size_t& aliases);
// The DOS name of a host name that DOS shows as it is, in capitals: in code
// page 437, 8.3, and without a character DOS refuses. False for one that
// takes an alias.
bool DosFormOf(const std::string& host, std::string& dosName);
// The kind of the entry name of the open folder dirFd (hostDir beneath
// root), which the folder says is of type (a DT_ value), in info.st_mode:
// false for an entry that is no file of a DOS disk (a device, a link that
// leads out of the drive).
bool ListedKind(const std::string& root, const std::string& hostDir, int dirFd, const char* name,
                unsigned char type, struct stat& info);

// The lookup of dosName in the names kept of hostDir while it is unchanged,
// with no host call but the stat of the entry found (in its open folder):
// the answer LookUpEntry gives. False, with nothing looked up, where no
// names of hostDir are kept.
bool LookUpKept(const std::string& root, const std::string& hostDir, const std::string& dosName,
                DirEntryInfo& out, Scan& scan);

// The entry of that very host name in hostDir, when it is a file or a
// directory: the listing's answer for a name that is its own DOS name.
Scan StatOwnName(const std::string& root, const std::string& hostDir, const std::string& dosName,
                 DirEntryInfo& out);
// A name in capitals without a '~', once no entry of that very name is
// there: only a name that differs from it in case can carry it, the first
// of them in sorted order.
Scan ScanOtherCase(const std::string& root, const std::string& hostDir, const std::string& dosName,
                   DirEntryInfo& out);

// A name's trailing blanks and a trailing full stop are not part of it.
std::string_view TrimName(std::string_view part);

// DOS's form of one path part: upper case, base cut to 8 and extension to 3
// characters. False when it holds a character DOS refuses (wildcards are
// refused unless allowed).
bool NormalizeName(std::string_view part, std::string& dosName, bool allowWildcards);
// The same part, case kept, cut to 8.3: the host name of a file created
// under it, its code page 437 letters in UTF-8.
std::string CreatedHostName(std::string_view part);
// FCB form of a name or pattern ("*.TXT" -> "????????TXT").
void ToFcbPattern(std::string_view dosName, char (&fcb)[11]);
bool MatchesFcb(const char (&pattern)[11], std::string_view dosName);

// The DOS attribute byte of a host entry.
uint8_t DosAttributes(const std::string& hostName, const struct stat& info);
// DOS date and time of a host time stamp, local time.
void ToDosStamp(time_t when, uint16_t& time, uint16_t& date);
time_t FromDosStamp(uint16_t time, uint16_t date);

// The geometry of a media type.
struct Geometry {
  uint8_t mediaByte;
  uint8_t sectorsPerCluster;
  uint16_t totalClusters;
};
Geometry GeometryOf(MediaType media);
// What a floppy disk of media whose files lie below root holds: each file
// in whole clusters, each directory in one.
struct FloppyRoom {
  uint32_t clusterBytes;
  uint16_t freeClusters;
};
FloppyRoom FloppyFree(MediaType media, const std::string& root);

}  // namespace platform
