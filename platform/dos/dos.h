// The DOS services (INT 21h and the interrupts DOS owns) that the programs
// call, on host directories. Named after the service, DOS-shaped values in
// and out: paths are DOS paths ("A:\FILES\TAGFILE.TAG", "..", "D:NAME"),
// results are DOS error codes (0 success) with byte counts and the like in
// out parameters. Drive numbers follow each service: 0 = A where DOS counts
// from A, 0 = the default drive and 1 = A where DOS does.
//
// Every service first lets DOS act on a pending Ctrl-C or Ctrl-Break (the
// break handler runs, or the program ends). A disk that cannot be reached
// (no disk in a floppy drive, a write-protected disk, a host I/O error) is a
// critical error: the installed critical-error handler answers Retry, which
// repeats the operation, or Abort, which ends the program. Without a handler
// the service fails with the extended error 19 + the critical error's code.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/machine.h"

namespace dos {

// DOS error codes as the services return them.
enum : uint16_t {
  Success = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  InsufficientMemory = 8,
  InvalidBlock = 9,
  InvalidAccess = 12,
  InvalidDrive = 15,
  NoMoreFiles = 18,
  WriteProtect = 19,  // 19 + a critical error's code, when no handler answers
  NotReady = 21,
  WriteFault = 29,
  ReadFault = 30,
  FileExists = 80,
  FailOnInt24 = 83,
};

// The critical error codes (the low byte of DI for INT 24h), as the texts of
// the critical-error box number them.
enum : uint8_t {
  CriticalWriteProtected = 0,
  CriticalNotReady = 2,
  CriticalSectorNotFound = 8,
  CriticalWriteFault = 10,
  CriticalReadFault = 11,
  CriticalGeneralFailure = 12,
};

// The exit code of a program that DOS ends because the critical-error
// handler answered Abort.
inline constexpr uint8_t AbortExitCode = 255;

// File attributes.
enum : uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrVolume = 0x08,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
};

// Access modes of Open (AL of INT 21h AH=3Dh).
enum : uint8_t { OpenRead = 0, OpenWrite = 1, OpenReadWrite = 2 };

// Origins of Seek (AL of INT 21h AH=42h).
enum : uint8_t { SeekStart = 0, SeekCurrent = 1, SeekEnd = 2 };

// --- Files (INT 21h AH=3Ch-43h, 57h, 5Bh) ---

// AH=3Dh. A read-only file opened for writing is refused with 5.
uint16_t Open(std::string_view path, uint8_t mode, uint16_t& handle);
// AH=3Ch: creates the file, or truncates the one of that name; read and
// write. attributes: AttrReadOnly makes the new file read-only (after it is
// closed it can no longer be opened for writing); on a folder other bits are
// not kept, on a disk image hidden and system are, as DOS keeps them.
uint16_t Create(std::string_view path, uint8_t attributes, uint16_t& handle);
// AH=5Bh: as Create, but 80 when the name exists.
uint16_t CreateNew(std::string_view path, uint8_t attributes, uint16_t& handle);
// AH=3Fh. done < count at the end of the file.
uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
// AH=40h. A full disk gives done < count and no error. count 0 sets the
// file's length to the file position.
uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
// AH=42h: position := origin + offset; the new position comes back.
uint16_t Seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position);
// AH=3Eh.
uint16_t Close(uint16_t handle);
// AH=41h.
uint16_t Delete(std::string_view path);
// AX=5700h / 5701h: DOS time (hours 15-11, minutes 10-5, seconds / 2 4-0)
// and date (year - 1980 15-9, month 8-5, day 4-0), local time. Stamps set
// on a handle are what the file keeps after it is closed.
uint16_t GetFileTime(uint16_t handle, uint16_t& time, uint16_t& date);
uint16_t SetFileTime(uint16_t handle, uint16_t time, uint16_t date);
// AX=4300h / 4301h. On a folder only the read-only bit can be changed; on a
// disk image read-only, hidden, system and archive.
uint16_t GetAttributes(std::string_view path, uint8_t& attributes);
uint16_t SetAttributes(std::string_view path, uint8_t attributes);

// --- Find (INT 21h AH=4Eh, 4Fh) ---

// The disk transfer area as find-first fills it. The reserved part carries
// the search on to find-next; the caller does not touch it.
struct SearchRecord {
  struct {
    uint8_t drive;
    uint8_t attributes;
    char pattern[11];      // the name pattern in FCB form, blank-padded
    char directory[128];   // the directory searched, from its drive's root
    uint16_t next;         // entries of the directory already looked at
  } reserved;
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];  // 8.3 with its full stop, zero-terminated
};

// AH=4Eh. path's last part may hold * and ?. Normal, read-only and archive
// entries are always found; hidden, system and directories only when
// attributes ask for them. 18 when nothing matches, 3 when the directory
// does not exist.
uint16_t FindFirst(std::string_view path, uint8_t attributes, SearchRecord& record);
// AH=4Fh. 18 when there is no further entry.
uint16_t FindNext(SearchRecord& record);
// Whether find-first with pattern (a name, no path: "*.CHT") finds an
// entry of that DOS name, its attributes aside: a search of every name
// then stands for a search of the pattern too.
bool MatchesName(std::string_view pattern, std::string_view name);

// --- Directories and drives ---

// The longest current directory kept, with its zero.
inline constexpr size_t CurrentDirSize = 128;

// AH=47h: drive 0 = default, 1 = A. The path from the root, without drive
// and leading backslash ("" at the root), in a buffer of CurrentDirSize.
uint16_t GetCurrentDir(uint8_t drive, char* buffer);
// AH=3Bh: sets the current directory of the path's drive (not the current
// drive).
uint16_t ChangeDir(std::string_view path);
// AH=39h: the last level only.
uint16_t MakeDir(std::string_view path);
// AH=60h (TRUENAME): the full name of path as DOS resolves it,
// "A:\DIR\NAME" in DOS names, the last part whether or not it exists, in a
// buffer of CurrentDirSize. Letters that are other names for one place (B:
// of a single floppy drive, a drive whose host directory lies inside
// another's, as SUBST makes it) resolve to the drive that holds the place
// most closely: two paths name the same file when their true names are
// equal. 3 when the directory does not exist.
uint16_t TrueName(std::string_view path, char* buffer);
// AH=19h: 0 = A.
uint8_t GetDrive();
// AH=0Eh: 0 = A; an invalid drive leaves the current one. Returns the
// number of drive letters (LASTDRIVE).
uint8_t SetDrive(uint8_t drive);

struct DiskFree {
  uint16_t sectorsPerCluster;
  uint16_t freeClusters;
  uint16_t bytesPerSector;
  uint16_t totalClusters;
};
// AH=36h: drive 0 = default, 1 = A; 15 for an invalid drive.
uint16_t GetDiskFree(uint8_t drive, DiskFree& info);

struct AllocationInfo {
  uint8_t mediaByte;  // 0xFD 360K, 0xF9 720K and 1.2M, 0xF0 1.44M, 0xF8 fixed
  uint8_t sectorsPerCluster;
  uint16_t bytesPerSector;
  uint16_t totalClusters;
};
// AH=1Ch: drive 0 = default, 1 = A; 15 for an invalid drive.
uint16_t GetAllocationInfo(uint8_t drive, AllocationInfo& info);

// AX=4408h: drive 0 = default, 1 = A. answer 0 removable, 1 fixed; 15 for an
// invalid drive.
uint16_t IsRemovable(uint8_t drive, uint16_t& answer);

// --- Memory (INT 21h AH=48h, 49h) ---

// AH=48h: a block of paragraphs (16 bytes). Refused with 8, and largest
// holds the largest free block in paragraphs.
uint16_t Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
// AH=49h: 9 for a segment that is not an allocated block.
uint16_t Free(uint16_t segment);
// The bytes of memory from segment:0. Blocks lie one after another in one
// arena, so segment + n is segment's bytes + 16 n.
uint8_t* SegmentBytes(uint16_t segment);

// --- The process ---

struct Version {
  uint8_t major;
  uint8_t minor;
};
// AH=30h.
Version GetVersion();

// The program's environment: the value of name, or nullptr when unset.
const char* GetEnv(std::string_view name);

// Argument 0 as DOS passes it: the full path of the program file, or "" under
// DOS 2, which does not pass it.
const char* ProgramPath();

// INT 21h AH=02h: character output (the programs write only the bell).
void PutChar(uint8_t character);

// INT 21h AH=0Bh: input status; lets DOS act on a pending Ctrl-C or
// Ctrl-Break. True when a character waits.
bool InputStatus();

// AX=3301h: BREAK ON or OFF. With it on, DOS also looks for Ctrl-C and
// Ctrl-Break while it reads and writes files, so that a long copy can be
// broken off within a fraction of a second; off (the start) it notices
// them only at its other calls.
void SetBreakChecking(bool on);

// INT 23h: called when DOS notices Ctrl-C or Ctrl-Break. It may end the
// program; when it returns, the DOS call goes on. nullptr: DOS ends the
// program with exit code 0.
using BreakHandler = void (*)();
void SetBreakHandler(BreakHandler handler);

// INT 24h: errorClass (AH: bit 7 set for a non-disk error, bit 0 set for a
// write), drive (AL: 0 = A), code (0-12). Returns 1 Retry or 2 Abort.
using CriticalErrorHandler = uint8_t (*)(uint8_t errorClass, uint8_t drive, uint8_t code);
void SetCriticalErrorHandler(CriticalErrorHandler handler);

// INT 21h AH=4Ch: end the program with an exit code.
[[noreturn]] void Exit(uint8_t code);

}  // namespace dos
