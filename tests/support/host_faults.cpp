/*
 * Stands in for the host file layer so that tests can make chosen calls fail, let the disk run
 * full or cut file times to whole seconds. While an object lives it is the installed layer; each
 * override first asks Fails and otherwise hands the call to PosixFiles. Faults are kept in a table
 * indexed by HostCall, and the remaining room is shared by writing, reserving and the space query
 * on an open file.
 */
#include "tests/support/host_faults.h"

#include <algorithm>
#include <cerrno>

namespace testing_support {

// The previous layer is put back by the destructor, so nested objects must be destroyed in reverse
// order.
HostFaults::HostFaults() : previous_(platform::SetHostFiles(this)) {}

HostFaults::~HostFaults() { platform::SetHostFiles(previous_); }

// There is one slot for each kind of call, so a second Fail for the same kind replaces the first.
// A negative `times` fails without end, 0 switches the fault off, and an empty path matches every
// path.
void HostFaults::Fail(HostCall call, int error, int times, const std::string& path) {
  faults_[static_cast<size_t>(call)] = Fault{error, times, path};
}

void HostFaults::FillAfter(size_t bytes) {
  filling_ = true;
  room_ = bytes;
}

bool HostFaults::Fails(HostCall call, const std::string& path) {
  Fault& f = faults_[static_cast<size_t>(call)];
  // A call for another path returns here before the count drops, so it does not use up a failure.
  if (f.times == 0 || (!f.path.empty() && f.path != path)) return false;
  if (f.times > 0) --f.times;
  errno = f.error;
  return true;
}

int HostFaults::Open(const std::string& root, const std::string& path, int flags, mode_t mode) {
  return Fails(HostCall::Open, path) ? -1 : PosixFiles::Open(root, path, flags, mode);
}

int HostFaults::Stamped(int result, struct stat& info) const {
  // After a failed call `info` may not be filled in, so it is left alone.
  if (result == 0 && coarse_) {
    info.st_mtim.tv_nsec = 0;
    info.st_ctim.tv_nsec = 0;
    info.st_atim.tv_nsec = 0;
  }
  return result;
}

int HostFaults::Stat(const std::string& root, const std::string& path, struct stat& info) {
  return Fails(HostCall::Stat, path) ? -1 : Stamped(PosixFiles::Stat(root, path, info), info);
}

int HostFaults::Chmod(const std::string& root, const std::string& path, mode_t mode) {
  return Fails(HostCall::Chmod, path) ? -1 : PosixFiles::Chmod(root, path, mode);
}

int HostFaults::Unlink(const std::string& root, const std::string& path) {
  return Fails(HostCall::Unlink, path) ? -1 : PosixFiles::Unlink(root, path);
}

int HostFaults::MakeDir(const std::string& root, const std::string& path, mode_t mode) {
  return Fails(HostCall::MakeDir, path) ? -1 : PosixFiles::MakeDir(root, path, mode);
}

int HostFaults::DiskSpace(const std::string& root, struct statvfs& info) {
  return Fails(HostCall::DiskSpace, root) ? -1 : PosixFiles::DiskSpace(root, info);
}

ssize_t HostFaults::Read(int fd, void* buffer, size_t count) {
  return Fails(HostCall::Read) ? -1 : PosixFiles::Read(fd, buffer, count);
}

ssize_t HostFaults::ReadAt(int fd, void* buffer, size_t count, off_t offset) {
  // Shares its fault and count with Read: two armed failures may be spent one on each.
  return Fails(HostCall::Read) ? -1 : PosixFiles::ReadAt(fd, buffer, count, offset);
}

template <typename WriteFn>
ssize_t HostFaults::Written(size_t count, WriteFn write) {
  // An injected fault comes before the room is looked at, so it uses none.
  if (Fails(HostCall::Write)) return -1;
  if (filling_) {
    if (room_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    // A write larger than the room is shortened, as on a real disk that fills up: with 10 bytes
    // left, a request for 16 writes 10, and the next one fails with ENOSPC.
    count = std::min(count, room_);
  }
  ssize_t n = write(count);
  // Subtracts what was really written, which may be less than asked for.
  if (filling_ && n > 0) room_ -= static_cast<size_t>(n);
  return n;
}

ssize_t HostFaults::Write(int fd, const void* buffer, size_t count) {
  return Written(count, [&](size_t n) { return PosixFiles::Write(fd, buffer, n); });
}

ssize_t HostFaults::WriteAt(int fd, const void* buffer, size_t count, off_t offset) {
  return Written(count, [&](size_t n) { return PosixFiles::WriteAt(fd, buffer, n, offset); });
}

int HostFaults::DiskSpaceOpen(int fd, struct statvfs& info) {
  if (Fails(HostCall::DiskSpaceOpen) || PosixFiles::DiskSpaceOpen(fd, info) != 0) return -1;
  if (filling_) {
    // With a block size of 1 the number of available blocks is the room in bytes, so no rounding
    // hides the last few.
    info.f_frsize = 1;
    info.f_bavail = room_;
  }
  return 0;
}

int HostFaults::Reserve(int fd, off_t offset, off_t length) {
  if (Fails(HostCall::Reserve)) return -1;
  // Only compares with the room and takes nothing from it; the later writes do that.
  if (filling_ && static_cast<size_t>(length) > room_) {
    errno = ENOSPC;
    return -1;
  }
  return PosixFiles::Reserve(fd, offset, length);
}

off_t HostFaults::Seek(int fd, off_t offset, int whence) {
  return Fails(HostCall::Seek) ? -1 : PosixFiles::Seek(fd, offset, whence);
}

int HostFaults::Truncate(int fd, off_t length) {
  return Fails(HostCall::Truncate) ? -1 : PosixFiles::Truncate(fd, length);
}

int HostFaults::StatOpen(int fd, struct stat& info) {
  return Fails(HostCall::StatOpen) ? -1 : Stamped(PosixFiles::StatOpen(fd, info), info);
}

int HostFaults::SetTimes(int fd, const struct timespec times[2]) {
  return Fails(HostCall::SetTimes) ? -1 : PosixFiles::SetTimes(fd, times);
}

int HostFaults::SetMode(int fd, mode_t mode) {
  return Fails(HostCall::SetMode) ? -1 : PosixFiles::SetMode(fd, mode);
}

int HostFaults::Close(int fd) {
  // The host lets the handle go even when it reports a failure.
  if (Fails(HostCall::Close)) {
    // The real close may change errno, so the injected error is kept and set again afterwards.
    int error = errno;
    PosixFiles::Close(fd);
    errno = error;
    return -1;
  }
  return PosixFiles::Close(fd);
}

int HostFaults::ReadEntries(int dirFd, const EntryVisitor& visit) {
  return Fails(HostCall::ReadEntries) ? -1 : PosixFiles::ReadEntries(dirFd, visit);
}

int HostFaults::StatAt(int dirFd, const char* name, struct stat& info) {
  // The path compared with the fault is the bare entry name, without its directory.
  return Fails(HostCall::StatAt, name) ? -1 : Stamped(PosixFiles::StatAt(dirFd, name, info), info);
}

int HostFaults::RenameAt(int dirFd, const char* from, const char* to) {
  return Fails(HostCall::Rename) ? -1 : PosixFiles::RenameAt(dirFd, from, to);
}

int HostFaults::ExchangeAt(int dirFd, const char* first, const char* second) {
  // Uses the same fault slot as RenameAt, so arming Rename covers both.
  return Fails(HostCall::Rename) ? -1 : PosixFiles::ExchangeAt(dirFd, first, second);
}

}  // namespace testing_support
