// File handles: open, create, read, write, seek, close, delete, date and
// time, attributes. DOS's rules for them, on whichever disk holds the file.
#include "platform/dos/state.h"

namespace platform {

namespace {

constexpr uint16_t FirstFileHandle = 5;  // 0-4 are the standard devices

// The open file of handle, its disk begun for this try; nullptr for a
// handle that is not open.
OpenFile* FileOf(uint16_t handle) {
  if (handle >= MaxHandles) return nullptr;
  OpenFile& file = Dos().files[handle];
  if (!file.open) return nullptr;
  Begin(*file.disk);
  return &file;
}

uint16_t NewHandle(uint16_t& handle) {
  auto& files = Dos().files;
  for (uint16_t h = FirstFileHandle; h < MaxHandles; ++h) {
    if (!files[h].open) {
      handle = h;
      return dos::Success;
    }
  }
  return dos::TooManyOpenFiles;
}

// A path whose last part names a file: badName when it names none or no
// DOS name.
uint16_t LocateNamed(std::string_view path, uint16_t badName, Disk*& disk, Located& at) {
  uint16_t error = LocatePath(path, false, disk, at);
  if (error != dos::Success) return error;
  if (at.name.empty() || at.dosName.empty()) return badName;
  return dos::Success;
}

// The same for a file or directory that must be there: 2 when it is not.
uint16_t LocateExisting(std::string_view path, Disk*& disk, Located& at) {
  uint16_t error = LocateNamed(path, dos::FileNotFound, disk, at);
  if (error != dos::Success) return error;
  return at.found ? dos::Success : dos::FileNotFound;
}

void Attach(uint16_t handle, uint8_t mode, const Located& at, Disk* disk,
            std::unique_ptr<DiskFile> file) {
  OpenFile& slot = Dos().files[handle];
  slot = OpenFile{};
  slot.open = true;
  slot.mode = mode;
  slot.drive = at.drive;
  slot.disk = disk;
  slot.diskProtected = WriteProtected(at.drive);
  slot.file = std::move(file);
}

uint16_t CreateFile(std::string_view path, uint8_t attributes, bool mustBeNew, uint16_t& handle) {
  return Service([&]() -> uint16_t {
    Disk* disk;
    Located at;
    uint16_t error = LocateNamed(path, dos::PathNotFound, disk, at);
    if (error != dos::Success) return error;
    uint16_t h;
    if ((error = NewHandle(h)) != dos::Success) return error;
    if (at.found) {
      if (mustBeNew) return dos::FileExists;
      if (at.entry.attributes & (dos::AttrDirectory | dos::AttrReadOnly | dos::AttrVolume)) {
        return dos::AccessDenied;
      }
    }
    if (WriteProtected(at.drive)) return RaiseCritical(at.drive, dos::CriticalWriteProtected, true);
    std::unique_ptr<DiskFile> file;
    DiskStatus st = disk->Create(at, attributes, file);
    if (st != DiskStatus::Ok) return Answer(st, at.drive, true);
    Attach(h, dos::OpenReadWrite, at, disk, std::move(file));
    handle = h;
    return dos::Success;
  });
}

}  // namespace

}  // namespace platform

namespace dos {

using platform::Answer;
using platform::DiskStatus;
using platform::Located;
using platform::OpenFile;
using platform::Service;

uint16_t Open(std::string_view path, uint8_t mode, uint16_t& handle) {
  return Service([&]() -> uint16_t {
    uint8_t access = mode & 0x07;  // DOS 3's sharing bits are not kept
    if (access > OpenReadWrite) return InvalidAccess;
    platform::Disk* disk;
    Located at;
    uint16_t error = platform::LocateExisting(path, disk, at);
    if (error != Success) return error;
    if (at.entry.attributes & AttrDirectory) return AccessDenied;
    // The host lets root write anywhere; DOS refuses a read-only file itself.
    if (access != OpenRead && (at.entry.attributes & AttrReadOnly)) return AccessDenied;
    uint16_t h;
    if ((error = platform::NewHandle(h)) != Success) return error;
    std::unique_ptr<platform::DiskFile> file;
    DiskStatus st = disk->Open(at, access, file);
    if (st != DiskStatus::Ok) return Answer(st, at.drive, access != OpenRead);
    platform::Attach(h, access, at, disk, std::move(file));
    handle = h;
    return Success;
  });
}

uint16_t Create(std::string_view path, uint8_t attributes, uint16_t& handle) {
  return platform::CreateFile(path, attributes, false, handle);
}

uint16_t CreateNew(std::string_view path, uint8_t attributes, uint16_t& handle) {
  return platform::CreateFile(path, attributes, true, handle);
}

uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  platform::LookForBreak(count);
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    if (file->mode == OpenWrite) return AccessDenied;
    return Answer(file->file->Read(buffer, count, done), file->drive, false);
  });
}

uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  platform::LookForBreak(count);
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    if (file->mode == OpenRead) return AccessDenied;
    // A handle writes to the disk it was opened on, whichever is in the
    // drive now: that disk's protection counts.
    if (file->diskProtected) {
      return platform::RaiseCritical(file->drive, CriticalWriteProtected, true);
    }
    return Answer(file->file->Write(buffer, count, done), file->drive, true);
  });
}

uint16_t Seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position) {
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    if (origin > SeekEnd) return InvalidFunction;
    return Answer(file->file->Seek(origin, offset, position), file->drive, false);
  });
}

uint16_t Close(uint16_t handle) {
  const uint16_t result = Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    bool released = false;
    DiskStatus st = file->file->Close(released);
    const uint8_t drive = file->drive;
    if (!released) return Answer(st, drive, true);
    *file = OpenFile{};
    // The host has let the file go, so the close cannot be repeated: no
    // critical error, but the code DOS gives for one that is failed.
    uint8_t code;
    if (platform::CriticalCodeOf(st, code)) return static_cast<uint16_t>(WriteProtect + code);
    return Answer(st, drive, true);
  });
  // A close that failed for good (no Retry) still lets the handle and its
  // host file go; a file written anew keeps its old content.
  if (result != Success && result != InvalidHandle) {
    OpenFile& file = platform::Dos().files[handle];
    if (file.open) {
      file.file->CloseAtEnd();
      file = OpenFile{};
    }
  }
  return result;
}

uint16_t Delete(std::string_view path) {
  return Service([&]() -> uint16_t {
    platform::Disk* disk;
    Located at;
    uint16_t error = platform::LocateExisting(path, disk, at);
    if (error != Success) return error;
    if (at.entry.attributes & (AttrDirectory | AttrReadOnly)) return AccessDenied;
    if (platform::WriteProtected(at.drive)) {
      return platform::RaiseCritical(at.drive, CriticalWriteProtected, true);
    }
    return Answer(disk->Delete(at), at.drive, true);
  });
}

uint16_t GetFileTime(uint16_t handle, uint16_t& time, uint16_t& date) {
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    platform::Stamp stamp;
    DiskStatus st = file->file->GetStamp(stamp);
    if (st != DiskStatus::Ok) return Answer(st, file->drive, false);
    time = stamp.time;
    date = stamp.date;
    return Success;
  });
}

uint16_t SetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    if (file->diskProtected) {
      return platform::RaiseCritical(file->drive, CriticalWriteProtected, true);
    }
    return Answer(file->file->SetStamp({time, date}), file->drive, true);
  });
}

uint16_t GetAttributes(std::string_view path, uint8_t& attributes) {
  return Service([&]() -> uint16_t {
    platform::Disk* disk;
    Located at;
    uint16_t error = platform::LocateExisting(path, disk, at);
    if (error != Success) return error;
    attributes = at.entry.attributes;
    return Success;
  });
}

uint16_t SetAttributes(std::string_view path, uint8_t attributes) {
  return Service([&]() -> uint16_t {
    platform::Disk* disk;
    Located at;
    uint16_t error = platform::LocateExisting(path, disk, at);
    if (error != Success) return error;
    if ((attributes & (AttrVolume | AttrDirectory)) || (at.entry.attributes & AttrDirectory)) {
      return AccessDenied;
    }
    if (platform::WriteProtected(at.drive)) {
      return platform::RaiseCritical(at.drive, CriticalWriteProtected, true);
    }
    return Answer(disk->SetAttributes(at, attributes), at.drive, true);
  });
}

}  // namespace dos
