#include "install/copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "install/abort.h"
#include "install/layout.h"
#include "install/state.h"
#include "platform/pc/ascii.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "screen/screen.h"

namespace install {

using screen::PrintMsg;

CopyBufferArea CopyBuffer;
PendingList PendingFiles;

namespace {

const platform::RunReset reset([] {
  CopyBuffer = CopyBufferArea{};
  PendingFiles = PendingList{};
});

// A DOS read or write moves at most this much at once.
constexpr uint16_t PieceSize = 65000;
constexpr uint32_t BufferHeader = 12;  // capacity, free and fill
constexpr uint32_t BufferSpare = 2;

// The form with an offset below 16, so that a piece of up to 65000 bytes
// never crosses the end of a 64K segment.
FarPos Normalize(FarPos p) {
  return FarPos{static_cast<uint16_t>(p.segment + (p.offset >> 4)),
                static_cast<uint16_t>(p.offset & 15)};
}

FarPos Advance(FarPos p, uint32_t bytes) {
  p = Normalize(p);
  uint32_t offset = p.offset + bytes;
  return FarPos{static_cast<uint16_t>(p.segment + (offset >> 4)),
                static_cast<uint16_t>(offset & 15)};
}

uint8_t* Bytes(FarPos p) { return dos::SegmentBytes(p.segment) + p.offset; }

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

uint8_t DriveNumber(char letter) {  // A = 1
  return static_cast<uint8_t>(platform::AsciiUpper(letter) - 'A' + 1);
}

void FreeEntry(CopyEntry* entry) {
  PoolFree(entry->sourcePath);
  PoolFree(entry->destName);
  PoolFree(entry);
}

// The volume file of the master disk expected in the source drive.
void VolumeCheckPath(char* check, char letter) {
  const char* volume = Installer.SourceVolume ? Installer.SourceVolume : "";
  std::snprintf(check, PathSize, "%c:\\%s", letter, volume);
}

// A source and its destination are one file: a hard-disk directory typed
// as the master's own folder through another drive letter, or printers
// added from the printer disk the installer was started on. (A floppy
// destination is written only onto copy disks, which the disk checks tell
// from master disks.)
bool IsOwnDestination(const char* path, const char* destName) {
  if (Installer.FloppyTarget) return false;
  char destination[PathSize];
  std::snprintf(destination, sizeof destination, "%s", Installer.DestPath);
  if (Installer.DestSubdir[0]) JoinPath(destination, Installer.DestSubdir);
  JoinPath(destination, destName);
  char source[dos::CurrentDirSize], target[dos::CurrentDirSize];
  return dos::TrueName(path, source) == dos::Success &&
         dos::TrueName(destination, target) == dos::Success && std::strcmp(source, target) == 0;
}

// Why a file cannot be copied, as AbortInstall numbers it: a source that
// is not there is not found, a full disk is out of space, and the host's
// limit on open files is said as such.
int CopyFailure(uint16_t error) {
  switch (error) {
    case dos::FileNotFound:
    case dos::PathNotFound: return 5;
    case dos::TooManyOpenFiles: return 6;
    case dos::WriteFault: return 4;
    default: return 3;
  }
}

// The destination stays open from its first part to its last, so that a
// file written over an older one is the old file or the whole new one at
// every moment: it is put in place when it is closed, after its last part.
void WriteEntry(CopyEntry* entry) {
  if (entry->inPlace) return;
  if (!entry->destOpen) {
    uint16_t error = dos::Create(entry->destName, 0, entry->destHandle);
    if (error != dos::Success) AbortInstall(CopyFailure(error), entry->destName);
    entry->destOpen = true;
  }
  PrintMsg("%p%cWriting: %-12s", 7, 7, 15, BaseName(entry->sourcePath));
  while (entry->held != 0) {
    uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(entry->held, PieceSize));
    uint16_t done = 0;
    uint16_t error = dos::Write(entry->destHandle, Bytes(entry->data), n, done);
    if (error != dos::Success) AbortInstall(CopyFailure(error), entry->destName);
    if (done < n) AbortInstall(4, entry->destName);
    entry->held -= n;
    entry->data = Advance(entry->data, n);
  }
  if (entry->consumed != entry->size) return;
  // The stamp is the source's, given with the last part.
  dos::SetFileTime(entry->destHandle, entry->time, entry->date);
  entry->destOpen = false;
  // The last bytes reach the disk as the file is closed: a close that
  // fails leaves the file short, and the copy has failed.
  uint16_t error = dos::Close(entry->destHandle);
  if (error != dos::Success) AbortInstall(CopyFailure(error), entry->destName);
}

// A new disk must have an empty root; a volume label does not count.
bool RootIsEmpty() {
  dos::SearchRecord record;
  uint8_t attributes = dos::AttrReadOnly | dos::AttrHidden | dos::AttrSystem | dos::AttrDirectory;
  return dos::FindFirst("\\*.*", attributes, record) != dos::Success;
}

// With one drive for master and copy disks: the copy disk filled last,
// known by its identity file. Any other disk, a master disk above all, is
// refused. Before the first new disk there is no identity to know it by,
// and only the master disk must be out.
void AskForCopyDisk() {
  char message[64];
  std::snprintf(message, sizeof message, "Put the previous copy disk in drive %c:",
                Installer.DestLetter);
  char check[PathSize];
  if (Installer.CopyMarker[4] == '0') {
    VolumeCheckPath(check, Installer.DestLetter);
    while (FileExists(check)) PromptBox(message);
    return;
  }
  std::snprintf(check, sizeof check, "%c:\\%s", Installer.DestLetter, Installer.CopyMarker);
  if (FileExists(check)) return;
  PromptBox(message);
  while (!FileExists(check)) {
    PrintMsg("%p%cThe disk wanted is copy disk %d, the one that holds %s.", 10, 17, 7,
             Installer.CopyMarker[4] - '0', Installer.CopyMarker);
    ErrorBox("Incorrect disk!  Place the correct disk in the drive.");
  }
  PrintMsg("%p%r ", 10, 17, 60);
}

}  // namespace

void ResetCopyBuffer() {
  if (CopyBuffer.segment == 0) {
    uint16_t segment = 0, largest = 0;
    // No block is that large: DOS answers with the largest there is.
    if (dos::Allocate(0xFFFF, segment, largest) != dos::Success) {
      if (largest == 0 || dos::Allocate(largest, segment, largest) != dos::Success) segment = 0;
    } else {
      largest = 0xFFFF;
    }
    uint32_t capacity = segment ? static_cast<uint32_t>(largest) * 16 : 0;
    if (capacity <= BufferHeader + BufferSpare) AbortInstall(2, "ResetCopyBuffer");
    CopyBuffer.segment = segment;
    CopyBuffer.capacity = capacity;
  }
  CopyBuffer.fill = FarPos{CopyBuffer.segment, static_cast<uint16_t>(BufferHeader)};
  CopyBuffer.free = CopyBuffer.capacity - BufferHeader - BufferSpare;
}

CopyEntry* InitCopy(const char* path) {
  auto* entry = static_cast<CopyEntry*>(PoolAlloc(sizeof(CopyEntry)));
  if (!entry) AbortInstall(2, "InitCopy");
  if (uint16_t error = dos::Open(path, dos::OpenRead, entry->handle); error != dos::Success) {
    AbortInstall(CopyFailure(error) == 6 ? 6 : 5, path);
  }
  uint32_t position = 0;
  dos::Seek(entry->handle, dos::SeekEnd, 0, position);
  entry->size = position;
  dos::Seek(entry->handle, dos::SeekStart, 0, position);
  dos::GetFileTime(entry->handle, entry->time, entry->date);
  entry->sourcePath = PoolCopy(path);
  entry->destName = static_cast<char*>(PoolAlloc(PathSize));
  if (!entry->sourcePath || !entry->destName) AbortInstall(2, "InitCopy.fnames");
  std::snprintf(entry->destName, PathSize, "%s", BaseName(path));
  entry->inPlace = IsOwnDestination(path, entry->destName);
  if (PendingFiles.last) {
    PendingFiles.last->next = entry;
  } else {
    PendingFiles.first = entry;
  }
  PendingFiles.last = entry;
  return entry;
}

void AskForSourceDisk() {
  if (!Installer.SharedDrive) return;
  char letter = Installer.SourcePath[0];
  // The disk's name gives way where the box would not fit, not the drive.
  char name[PathSize];
  FitText(name, sizeof name, Installer.SourcePrompt ? Installer.SourcePrompt : "",
          BoxTextWidth - 22, false);
  char message[PathSize + 40];
  std::snprintf(message, sizeof message, "Place the %s in drive %c:", name, letter);
  char check[PathSize];
  VolumeCheckPath(check, letter);
  while (!FileExists(check)) PromptBox(message);
}

int ReadIntoBuffer(const char* path, int level) {
  AskForSourceDisk();
  CopyEntry* entry;
  if (path) {
    entry = InitCopy(path);
    entry->level = static_cast<uint16_t>(level);
  } else {
    entry = PendingFiles.last;
    if (!entry) return 1;
    uint32_t position = 0;
    uint16_t error = dos::Open(entry->sourcePath, dos::OpenRead, entry->handle);
    if (error == dos::Success) {
      error = dos::Seek(entry->handle, dos::SeekStart, static_cast<int32_t>(entry->consumed),
                        position);
    }
    if (error != dos::Success) AbortInstall(CopyFailure(error), entry->sourcePath);
  }
  PrintMsg("%p%cReading: %-12s", 7, 7, 15, BaseName(entry->sourcePath));
  entry->held = 0;
  entry->data = CopyBuffer.fill;
  uint32_t remaining = entry->size - entry->consumed;
  while (remaining != 0 && CopyBuffer.free != 0) {
    uint16_t n = static_cast<uint16_t>(
        std::min<uint32_t>({CopyBuffer.free, remaining, static_cast<uint32_t>(PieceSize)}));
    CopyBuffer.fill = Normalize(CopyBuffer.fill);
    uint16_t done = 0;
    if (dos::Read(entry->handle, Bytes(CopyBuffer.fill), n, done) != dos::Success || done < n) {
      AbortInstall(3, entry->sourcePath);
    }
    CopyBuffer.fill = Advance(CopyBuffer.fill, n);
    CopyBuffer.free -= n;
    entry->consumed += n;
    entry->held += n;
    remaining -= n;
  }
  dos::Close(entry->handle);
  return remaining == 0 ? 1 : 0;
}

void FlushCopyBuffer() {
  uint8_t startDrive = dos::GetDrive();
  if (Installer.DestDrive != 0) dos::SetDrive(static_cast<uint8_t>(Installer.DestDrive - 1));
  char message[64];

  if (Installer.SharedDrive && PendingFiles.first && !Installer.NewDiskPending) AskForCopyDisk();

  if (Installer.NewDiskPending) {
    std::snprintf(message, sizeof message, "Put a new, formatted disk in drive %c:",
                  Installer.DestLetter);
    while (!RootIsEmpty()) PromptBox(message);
    if (!Installer.LevelKnown) DetectLevel(Installer.DestLetter);
    ++Installer.CopyMarker[4];
    uint16_t handle;
    // A disk that cannot take its identity file is still used.
    if (dos::CreateNew(Installer.CopyMarker, 0, handle) == dos::Success) dos::Close(handle);
    Installer.NewDiskPending = 0;
  }

  dos::ChangeDir(Installer.DestPath);
  if (Installer.DestSubdir[0] && dos::ChangeDir(Installer.DestSubdir) != dos::Success) {
    dos::MakeDir(Installer.DestSubdir);
    dos::ChangeDir(Installer.DestSubdir);
  }

  while (CopyEntry* entry = PendingFiles.first) {
    if (entry->level == 0 || entry->level <= Installer.TargetLevel) WriteEntry(entry);
    if (entry->consumed != entry->size) break;
    PendingFiles.first = entry->next;
    if (!PendingFiles.first) PendingFiles.last = nullptr;
    FreeEntry(entry);
  }

  ResetCopyBuffer();
  dos::SetDrive(startDrive);
  PrintMsg("%p%c%r ", 7, 7, 15, 25);
}

bool DriveExists(char letter) {
  if (letter < 'A' || letter > 'Z') return false;
  uint8_t remembered = dos::GetDrive();
  uint8_t wanted = static_cast<uint8_t>(letter - 'A');
  dos::SetDrive(wanted);
  bool exists = dos::GetDrive() == wanted;
  dos::SetDrive(remembered);
  return exists;
}

bool IsFloppy(char letter) {
  if (letter == 'B' || letter == 'b') return true;
  if (IsLargeDrive(letter)) return false;
  if (dos::GetVersion().major >= 3) {
    uint16_t answer = 1;
    return dos::IsRemovable(DriveNumber(letter), answer) == dos::Success && answer == 0;
  }
  return letter <= Installer.LastFloppy;
}

bool IsLargeDrive(char letter) {
  dos::DiskFree info{};
  if (dos::GetDiskFree(DriveNumber(letter), info) != dos::Success) return false;
  uint32_t clusters = info.totalClusters;
  return clusters >= 4096 || clusters * info.sectorsPerCluster >= 4096;
}

uint8_t MediaByte(char letter) {
  dos::AllocationInfo info{};
  dos::GetAllocationInfo(DriveNumber(letter), info);
  if (info.mediaByte == 0xF9) {
    dos::DiskFree free{};
    if (dos::GetDiskFree(DriveNumber(letter), free) == dos::Success &&
        free.sectorsPerCluster == 2) {
      return 0x35;
    }
  }
  return info.mediaByte;
}

void DetectLevel(char letter) {
  switch (MediaByte(letter)) {
    case 0x35:
    case 0xF9: Installer.TargetLevel = 2; break;
    case 0xF0:
    case 0xF8: Installer.TargetLevel = 3; break;
    default: Installer.TargetLevel = 1; break;
  }
  Installer.LevelKnown = 1;
}

bool FileExists(const char* path) {
  uint16_t handle;
  const uint16_t error = dos::Open(path, dos::OpenRead, handle);
  // A file the host cannot open for its limit on open files may well be
  // there: the installation cannot go on, and says why.
  if (error == dos::TooManyOpenFiles) AbortInstall(6, path);
  if (error != dos::Success) return false;
  dos::Close(handle);
  return true;
}

uint32_t FileLength(const char* path) {
  uint16_t handle;
  if (dos::Open(path, dos::OpenRead, handle) != dos::Success) return 0;
  uint32_t position = 0;
  dos::Seek(handle, dos::SeekEnd, 0, position);
  dos::Close(handle);
  return position;
}

void JoinPath(char* path, const char* name) {
  size_t length = std::strlen(path);
  if (length == 0 || path[length - 1] != '\\') {
    if (length + 1 >= PathSize) return;
    path[length++] = '\\';
    path[length] = 0;
  }
  std::snprintf(path + length, PathSize - length, "%s", name);
}

}  // namespace install
