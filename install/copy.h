// The copy engine: source files are read into one large buffer, as many as
// fit, and then written to the destination in one pass, so that master disks
// and destination floppies sharing a drive are swapped once per flush. It
// asks for the right disk in each drive, marks new destination floppies and
// finds out their density.
#pragma once

#include <cstdint>

namespace install {

// A position in DOS memory as segment:offset.
struct FarPos {
  uint16_t segment;
  uint16_t offset;
};

// The buffer: the largest free DOS block, taken on first use, never freed.
// Its first 12 bytes stand for these three fields, and 2 bytes are spare.
struct CopyBufferArea {
  uint32_t capacity;  // bytes of the whole block
  uint32_t free;      // bytes that can still be filled
  FarPos fill;        // where the next byte read goes
  uint16_t segment;   // 0 until allocated
};
extern CopyBufferArea CopyBuffer;

// One source file in the buffer, from InitCopy until its last byte is
// written. sourcePath and destName (PathSize bytes) come from the pool.
struct CopyEntry {
  CopyEntry* next;
  char* sourcePath;
  char* destName;
  uint16_t date;
  uint16_t time;
  uint32_t size;
  uint32_t consumed;  // bytes read so far
  uint32_t held;      // bytes now in the buffer
  uint16_t handle;
  uint16_t level;  // the level condition that named the file; 0 for none
  FarPos data;     // where the held bytes start
  // The destination, open from its first part until its last is written.
  uint16_t destHandle;
  bool destOpen;
  // The destination is the source file itself: it is already there, and
  // writing it would truncate what is still to be read.
  bool inPlace;
};

// The entries in the order they were read; only the last can be incomplete.
struct PendingList {
  CopyEntry* first;
  CopyEntry* last;
};
extern PendingList PendingFiles;

void ResetCopyBuffer();
// A new entry, appended to PendingFiles, with the source file open.
CopyEntry* InitCopy(const char* path);
// With one drive for master and copy disks: asks until the master disk is
// in the drive again.
void AskForSourceDisk();
// Reads path (nullptr: continues the last entry) into the buffer: 1 when
// the whole file is read, 0 when the buffer filled up first.
int ReadIntoBuffer(const char* path, int level);
// Writes everything held, frees the complete entries, empties the buffer.
void FlushCopyBuffer();

// The letter names a drive of the machine (DOS selects only those).
bool DriveExists(char letter);
bool IsFloppy(char letter);
bool IsLargeDrive(char letter);
// The media descriptor; 0x35 stands for 0xF9 with 2 sectors per cluster.
uint8_t MediaByte(char letter);
// Sets TargetLevel from the media, and LevelKnown.
void DetectLevel(char letter);
// The file can be opened for reading.
bool FileExists(const char* path);
// The length of a file, 0 when it cannot be opened.
uint32_t FileLength(const char* path);
// Appends a backslash unless path ends in one, then name. path is a buffer
// of PathSize bytes; what does not fit is left off.
void JoinPath(char* path, const char* name);

}  // namespace install
