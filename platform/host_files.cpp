// The host's own calls for files, folders and time stamps.
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

PosixFiles HostOwn;
// Never null, since SetHostFiles puts HostOwn back when it is given null, so Host() can
// dereference it without a check.
HostFiles* Current = &HostOwn;

}  // namespace

HostFiles& Host() { return *Current; }

// Null comes back when HostOwn was in use, so handing the result to a later call restores exactly
// what was there before. Only the pointer is kept: the object stays the caller's and must live as
// long as it is installed.
HostFiles* SetHostFiles(HostFiles* files) {
  HostFiles* previous = Current == &HostOwn ? nullptr : Current;
  Current = files ? files : &HostOwn;
  return previous;
}

int PosixFiles::Open(const std::string& path, int flags, mode_t mode) {
  // O_CLOEXEC joins the caller's flags on every open, so a program started by exec does not
  // inherit the descriptor.
  return open(path.c_str(), flags | O_CLOEXEC, mode);
}

int PosixFiles::Stat(const std::string& path, struct stat& info) {
  return stat(path.c_str(), &info);
}

int PosixFiles::Chmod(const std::string& path, mode_t mode) { return chmod(path.c_str(), mode); }

int PosixFiles::Unlink(const std::string& path) { return unlink(path.c_str()); }

int PosixFiles::MakeDir(const std::string& path, mode_t mode) { return mkdir(path.c_str(), mode); }

int PosixFiles::DiskSpace(const std::string& path, struct statvfs& info) {
  return statvfs(path.c_str(), &info);
}

ssize_t PosixFiles::Read(int fd, void* buffer, size_t count) { return read(fd, buffer, count); }

ssize_t PosixFiles::Write(int fd, const void* buffer, size_t count) {
  return write(fd, buffer, count);
}

off_t PosixFiles::Seek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }

int PosixFiles::Truncate(int fd, off_t length) { return ftruncate(fd, length); }

int PosixFiles::StatOpen(int fd, struct stat& info) { return fstat(fd, &info); }

int PosixFiles::SetTimes(int fd, const struct timespec times[2]) { return futimens(fd, times); }

int PosixFiles::SetMode(int fd, mode_t mode) { return fchmod(fd, mode); }

int PosixFiles::Close(int fd) { return close(fd); }

// Reads on from the descriptor's own position, so a second pass over the same dirFd needs a seek
// to the start first. The name given to visit points into the local buffer and must be copied to
// outlast the visit.
int PosixFiles::ReadEntries(int dirFd, const EntryVisitor& visit) {
  // The host's own call into a buffer of ours: opendir would state the
  // folder and allocate a buffer each time.
  alignas(dirent64) char buffer[16384];
  ssize_t n;
  while ((n = getdents64(dirFd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
      // Records differ in length, so only d_reclen leads to the next one.
      at += d->d_reclen;
      visit(d->d_name, d->d_type);
    }
  }
  // A failure can come after some entries were already visited.
  return n < 0 ? -1 : 0;
}

int PosixFiles::StatAt(int dirFd, const char* name, struct stat& info) {
  // With flags 0 a symbolic link is followed: info describes its target, and a dangling link
  // fails.
  return fstatat(dirFd, name, &info, 0);
}

}  // namespace platform
