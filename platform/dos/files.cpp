// File handles on host files: open, create, read, write, seek, close,
// delete, date and time, attributes.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/disks/folder_cache.h"
#include "platform/disks/image_disk.h"
#include "platform/dos/state.h"
#include "platform/disks/host_files.h"

namespace platform {

namespace {

constexpr uint16_t FirstFileHandle = 5;  // 0-4 are the standard devices

OpenFile* FileOf(uint16_t handle) {
  if (handle >= MaxHandles) return nullptr;
  OpenFile& file = Dos().files[handle];
  return file.open ? &file : nullptr;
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

// The file a path names: its directory on the host, and the entry when it
// exists (nullptr otherwise). dosName is the last part in DOS form.
struct NamedFile {
  ResolvedPath path;
  std::string dosName;
  DirEntryInfo found;
  const DirEntryInfo* entry = nullptr;
};

uint16_t FindNamed(std::string_view path, NamedFile& out, uint16_t badName) {
  uint16_t error = ResolvePath(path, out.path);
  if (error != dos::Success) return error;
  if (out.path.name.empty() || !NormalizeName(out.path.name, out.dosName, false)) return badName;
  Scan scan = LookUpName(out.path, out.dosName, out.found);
  if (scan == Scan::Refused) return dos::AccessDenied;
  out.entry = scan == Scan::Found ? &out.found : nullptr;
  return dos::Success;
}

std::string HostOf(const NamedFile& f) { return JoinHost(f.path.hostDir, f.entry->host); }

uint16_t Attach(int fd, uint8_t mode, uint8_t drive, std::string host, uint16_t handle) {
  OpenFile& file = Dos().files[handle];
  file = OpenFile{};
  file.open = true;
  file.fd = fd;
  file.mode = mode;
  file.drive = drive;
  file.hostPath = std::move(host);
  return dos::Success;
}

uint16_t CreateFile(std::string_view path, uint8_t attributes, bool mustBeNew, uint16_t& handle) {
  return Service([&]() -> uint16_t {
    if (OnImage(LetterOfPath(path))) {
      uint16_t h;
      uint16_t error = NewHandle(h);
      if (error == dos::Success) error = ImageCreate(path, attributes, mustBeNew, Dos().files[h]);
      if (error == dos::Success) handle = h;
      return error;
    }
    NamedFile f;
    uint16_t error = FindNamed(path, f, dos::PathNotFound);
    if (error != dos::Success) return error;
    uint16_t h;
    if ((error = NewHandle(h)) != dos::Success) return error;
    if (f.entry) {
      if (mustBeNew) return dos::FileExists;
      uint8_t attr = DosAttributes(f.entry->host, f.entry->info);
      if (attr & (dos::AttrDirectory | dos::AttrReadOnly)) return dos::AccessDenied;
    }
    if (WriteProtected(f.path.drive)) {
      return RaiseCritical(f.path.drive, dos::CriticalWriteProtected, true);
    }
    // An existing file of that DOS name is truncated under its host name; a
    // new one takes the name as the program gave it.
    const std::string created = f.entry ? std::string() : CreatedHostName(f.path.name);
    std::string host = f.entry ? HostOf(f) : JoinHost(f.path.hostDir, created);
    int flags = O_RDWR | (f.entry ? O_TRUNC : (O_CREAT | O_EXCL));
    if (!f.entry) BeforeFolderChange(f.path.root, f.path.hostDir);
    int fd = Host().Open(f.path.root, host, flags, 0666);
    // A name that is there on the host though DOS does not see it (a link
    // that leads out of the drive, a device) is not made over.
    if (fd < 0 && errno == EEXIST) return dos::AccessDenied;
    if (fd < 0) return HostError(errno, f.path.drive, true);
    if (!f.entry) AfterFolderCreate(f.path.root, f.path.hostDir, created, false);
    Attach(fd, dos::OpenReadWrite, f.path.drive, host, h);
    Dos().files[h].makeReadOnly = (attributes & dos::AttrReadOnly) != 0;
    handle = h;
    return dos::Success;
  });
}

// Gives the file the stamps and the read-only attribute set on its handle:
// 0, or the errno of the call that failed.
int ApplyHandleSettings(const OpenFile& file) {
  HostFiles& host = Host();
  if (file.stampSet) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = FromDosStamp(file.time, file.date);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (host.SetTimes(file.fd, times) != 0) return errno;
  }
  if (file.makeReadOnly) {
    struct stat info;
    if (host.StatOpen(file.fd, info) != 0 || host.SetMode(file.fd, info.st_mode & ~0222) != 0) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

uint16_t FinishFile(OpenFile& file) {
  if (file.onImage) return ImageFinishFile(file);
  // The writes gathered go out first, the stamps after them.
  if (int error = FlushFile(file)) return HostError(error, file.drive, true);
  if (int error = ApplyHandleSettings(file)) return HostError(error, file.drive, true);
  const int fd = file.fd;
  const uint8_t drive = file.drive;
  file = OpenFile{};
  if (Host().Close(fd) == 0 || errno == EINTR) return dos::Success;
  // The host has let the handle go, so the close cannot be repeated: no
  // critical error, but the code DOS gives for one that is failed.
  switch (errno) {
    case EIO:
    case ENOSPC:
    case EDQUOT: return dos::WriteFault;
    case EROFS: return dos::WriteProtect;
    default: return HostError(errno, drive, true);
  }
}

void CloseAtEnd(OpenFile& file) {
  if (file.onImage) return ImageCloseAtEnd(file);
  FlushFile(file);
  ApplyHandleSettings(file);
  Host().Close(file.fd);
  file = OpenFile{};
}

}  // namespace platform

namespace dos {

using platform::Dos;
using platform::OpenFile;
using platform::Service;

uint16_t Open(std::string_view path, uint8_t mode, uint16_t& handle) {
  return Service([&]() -> uint16_t {
    uint8_t access = mode & 0x07;  // DOS 3's sharing bits are not kept
    if (access > OpenReadWrite) return InvalidAccess;
    if (platform::OnImage(platform::LetterOfPath(path))) {
      uint16_t h;
      uint16_t error = platform::NewHandle(h);
      if (error == Success) error = platform::ImageOpen(path, access, Dos().files[h]);
      if (error == Success) handle = h;
      return error;
    }
    platform::NamedFile f;
    uint16_t error = platform::FindNamed(path, f, FileNotFound);
    if (error != Success) return error;
    if (!f.entry) return FileNotFound;
    uint8_t attr = platform::DosAttributes(f.entry->host, f.entry->info);
    if (attr & AttrDirectory) return AccessDenied;
    // The host lets root write anywhere; DOS refuses a read-only file itself.
    if (access != OpenRead && (attr & AttrReadOnly)) return AccessDenied;
    uint16_t h;
    if ((error = platform::NewHandle(h)) != Success) return error;
    int flags = access == OpenRead ? O_RDONLY : access == OpenWrite ? O_WRONLY : O_RDWR;
    std::string host = platform::HostOf(f);
    int fd = platform::Host().Open(f.path.root, host, flags, 0);
    if (fd < 0) return platform::HostError(errno, f.path.drive, access != OpenRead);
    platform::Attach(fd, access, f.path.drive, host, h);
    OpenFile& file = Dos().files[h];
    file.factsKnown = true;
    file.facts = f.entry->info;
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
    if (file->onImage) return platform::ImageRead(*file, buffer, count, done);
    // Writes gathered on any handle are read as written.
    platform::FlushAllFiles();
    platform::HostFiles& host = platform::Host();
    if (file->hostOffset != file->position) {
      if (host.Seek(file->fd, file->position, SEEK_SET) < 0) {
        return platform::HostError(errno, file->drive, false);
      }
      file->hostOffset = file->position;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
      ssize_t n = host.Read(file->fd, out + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (done > 0) break;
        return platform::HostError(errno, file->drive, false);
      }
      if (n == 0) break;
      done = static_cast<uint16_t>(done + n);
      file->position += n;
      file->hostOffset = file->position;
    }
    return Success;
  });
}

uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  platform::LookForBreak(count);
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    if (file->mode == OpenRead) return AccessDenied;
    if (file->onImage) return platform::ImageWrite(*file, buffer, count, done);
    if (platform::WriteProtected(file->drive)) {
      return platform::RaiseCritical(file->drive, CriticalWriteProtected, true);
    }
    platform::HostFiles& host = platform::Host();
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (count == 0) {  // DOS: a write of nothing sets the length
      if (int error = platform::FlushFile(*file)) return platform::HostError(error, file->drive, true);
      if (host.Truncate(file->fd, file->position) != 0) {
        return platform::HostError(errno, file->drive, true);
      }
      file->factsKnown = false;
      return Success;
    }
    platform::DriveState* drive = platform::DriveOf(file->drive);
    if (!drive || !drive->floppy) {
      if (int error = platform::WriteToFile(*file, in, count, done)) {
        return platform::HostError(error, file->drive, true);
      }
      return Success;
    }
    // The disk holds what its clusters hold: past that the write is short.
    if (int error = platform::FlushFile(*file)) return platform::HostError(error, file->drive, true);
    std::string root;
    uint16_t error = platform::DiskRoot(file->drive, root);
    if (error != Success) return error;
    struct stat info;
    if (host.StatOpen(file->fd, info) != 0) return platform::HostError(errno, file->drive, true);
    platform::DosState::FloppyCount& kept = platform::Dos().floppyCount;
    platform::FloppyRoom free;
    if (kept.step != 0 && kept.step + 1 == platform::Dos().steps && kept.root == root) {
      free = {kept.clusterBytes, kept.freeClusters};
    } else {
      free = platform::FloppyFree(drive->media, root);
    }
    kept.step = 0;
    const int64_t cluster = free.clusterBytes;
    int64_t held = (info.st_size + cluster - 1) / cluster;
    int64_t room = (held + free.freeClusters) * cluster - file->position;
    auto wanted = static_cast<uint16_t>(std::clamp<int64_t>(room, 0, count));
    if (int e = platform::WriteThrough(*file, in, wanted, done)) {
      return platform::HostError(e, file->drive, true);
    }
    const int64_t size = std::max<int64_t>(info.st_size, file->position);
    const int64_t grown = (size + cluster - 1) / cluster - held;
    kept = {platform::Dos().steps, root, free.clusterBytes,
            static_cast<uint16_t>(std::max<int64_t>(0, free.freeClusters - grown))};
    return Success;
  });
}

uint16_t Seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position) {
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    if (origin > SeekEnd) return InvalidFunction;
    if (file->onImage) return platform::ImageSeek(*file, origin, offset, position);
    if (int error = platform::FlushFile(*file)) return platform::HostError(error, file->drive, true);
    off_t at;
    if (origin == SeekEnd) {
      at = platform::Host().Seek(file->fd, offset, SEEK_END);
      if (at >= 0) file->hostOffset = at;
    } else {
      // The handle knows where it is: the host's offset follows at the
      // next read.
      at = (origin == SeekStart ? 0 : file->position) + offset;
      if (at < 0) errno = EINVAL;
    }
    // A position before the start of the file is the program's mistake.
    if (at < 0 && errno == EINVAL) return InvalidFunction;
    if (at < 0) return platform::HostError(errno, file->drive, false);
    file->position = at;
    position = static_cast<uint32_t>(at);
    return Success;
  });
}

uint16_t Close(uint16_t handle) {
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    return platform::FinishFile(*file);
  });
}

uint16_t Delete(std::string_view path) {
  return Service([&]() -> uint16_t {
    if (platform::OnImage(platform::LetterOfPath(path))) return platform::ImageDelete(path);
    platform::NamedFile f;
    uint16_t error = platform::FindNamed(path, f, FileNotFound);
    if (error != Success) return error;
    if (!f.entry) return FileNotFound;
    uint8_t attr = platform::DosAttributes(f.entry->host, f.entry->info);
    if (attr & (AttrDirectory | AttrReadOnly)) return AccessDenied;
    if (platform::WriteProtected(f.path.drive)) {
      return platform::RaiseCritical(f.path.drive, CriticalWriteProtected, true);
    }
    platform::BeforeFolderChange(f.path.root, f.path.hostDir);
    if (platform::Host().Unlink(f.path.root, platform::HostOf(f)) != 0) {
      return platform::HostError(errno, f.path.drive, true);
    }
    platform::AfterFolderRemove(f.path.root, f.path.hostDir, f.entry->host);
    return Success;
  });
}

uint16_t GetFileTime(uint16_t handle, uint16_t& time, uint16_t& date) {
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    if (file->onImage) return platform::ImageGetFileTime(*file, time, date);
    if (file->stampSet) {
      time = file->time;
      date = file->date;
      return Success;
    }
    if (!file->factsKnown) {
      if (int error = platform::FlushFile(*file)) {
        return platform::HostError(error, file->drive, true);
      }
      if (platform::Host().StatOpen(file->fd, file->facts) != 0) {
        return platform::HostError(errno, file->drive, false);
      }
      file->factsKnown = true;
    }
    platform::ToDosStamp(file->facts.st_mtime, time, date);
    return Success;
  });
}

uint16_t SetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
  return Service([&]() -> uint16_t {
    OpenFile* file = platform::FileOf(handle);
    if (!file) return InvalidHandle;
    if (file->onImage) return platform::ImageSetFileTime(*file, time, date);
    if (platform::WriteProtected(file->drive)) {
      return platform::RaiseCritical(file->drive, CriticalWriteProtected, true);
    }
    file->stampSet = true;
    file->time = time;
    file->date = date;
    return Success;
  });
}

uint16_t GetAttributes(std::string_view path, uint8_t& attributes) {
  return Service([&]() -> uint16_t {
    if (platform::OnImage(platform::LetterOfPath(path))) return platform::ImageGetAttributes(path, attributes);
    platform::NamedFile f;
    uint16_t error = platform::FindNamed(path, f, FileNotFound);
    if (error != Success) return error;
    if (!f.entry) return FileNotFound;
    attributes = platform::DosAttributes(f.entry->host, f.entry->info);
    return Success;
  });
}

uint16_t SetAttributes(std::string_view path, uint8_t attributes) {
  return Service([&]() -> uint16_t {
    if (platform::OnImage(platform::LetterOfPath(path))) return platform::ImageSetAttributes(path, attributes);
    platform::NamedFile f;
    uint16_t error = platform::FindNamed(path, f, FileNotFound);
    if (error != Success) return error;
    if (!f.entry) return FileNotFound;
    if ((attributes & (AttrVolume | AttrDirectory)) || S_ISDIR(f.entry->info.st_mode)) {
      return AccessDenied;
    }
    if (platform::WriteProtected(f.path.drive)) {
      return platform::RaiseCritical(f.path.drive, CriticalWriteProtected, true);
    }
    mode_t mode = f.entry->info.st_mode & 07777;
    mode = (attributes & AttrReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
    if (platform::Host().Chmod(f.path.root, platform::HostOf(f), mode) != 0) {
      return platform::HostError(errno, f.path.drive, true);
    }
    return Success;
  });
}

}  // namespace dos
