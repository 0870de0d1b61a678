// The host's own calls for files, folders and time stamps.
#include "platform/disks/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

PosixFiles HostOwn;
HostFiles* Current = &HostOwn;

}  // namespace

HostFiles& Host() { return *Current; }

HostFiles* SetHostFiles(HostFiles* files) {
  HostFiles* previous = Current == &HostOwn ? nullptr : Current;
  Current = files ? files : &HostOwn;
  return previous;
}

bool IsBeneath(const std::string& resolved, const std::string& root) {
  if (root == "/") return true;
  return resolved == root || (resolved.size() > root.size() &&
                              resolved.compare(0, root.size(), root) == 0 &&
                              resolved[root.size()] == '/');
}

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The kernel has openat2 until it says otherwise.
bool KernelHasOpenat2 = true;

}  // namespace

PosixFiles::~PosixFiles() { ForgetRoots(); }

int PosixFiles::RootFd(const std::string& root) {
  for (const OpenRoot& r : roots_) {
    if (r.path != root) continue;
    if (r.checked) return r.fd;
    struct stat info;
    if (StatRoot(root, info) != 0) return -1;
    break;
  }
  for (const OpenRoot& r : roots_) {
    if (r.path == root) return r.fd;
  }
  int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  roots_.push_back({root, fd, info.st_dev, info.st_ino, info.st_ctim, true, true, info});
  return fd;
}

void PosixFiles::FoldersChange() {
  for (OpenRoot& r : roots_) r.stated = false;
}

int PosixFiles::StatRoot(const std::string& root, struct stat& info) {
  // Within a service the root's stat stands until a call of ours changes
  // a folder: a service asks for it at each step of its walk.
  for (const OpenRoot& r : roots_) {
    if (r.path == root && r.checked && r.stated) {
      info = r.facts;
      return 0;
    }
  }
  int result = stat(root.c_str(), &info);
  int error = errno;
  if (result == 0 && !S_ISDIR(info.st_mode)) {
    result = -1;
    error = ENOTDIR;
  }
  for (auto r = roots_.begin(); r != roots_.end(); ++r) {
    if (r->path != root) continue;
    // A folder removed and made again can have the inode of the one kept:
    // where the folder has changed since it was last found in place (in an
    // earlier service: a change within one is the service's own), the one
    // kept must still be in place, as it is.
    bool same = result == 0 && r->dev == info.st_dev && r->ino == info.st_ino;
    if (same && r->checked) {
      r->changed = info.st_ctim;
    } else if (same && !SameTime(r->changed, info.st_ctim)) {
      struct stat kept;
      same = fstat(r->fd, &kept) == 0 && kept.st_nlink > 0 && SameTime(kept.st_ctim, info.st_ctim);
      if (same) r->changed = info.st_ctim;
    }
    if (same) {
      r->checked = true;
      r->stated = true;
      r->facts = info;
    } else {
      close(r->fd);
      roots_.erase(r);
    }
    break;
  }
  errno = error;
  return result;
}

void PosixFiles::RecheckRoot(const std::string& root) {
  for (OpenRoot& r : roots_) {
    if (r.path == root) r.checked = r.stated = false;
  }
}

int PosixFiles::RealPath(const std::string& path, std::string& resolved) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return -1;
  resolved = buffer;
  return 0;
}

void PosixFiles::ForgetRoots() {
  for (const OpenRoot& r : roots_) close(r.fd);
  roots_.clear();
}

int PosixFiles::OpenBeneath(const std::string& root, const std::string& path, int flags,
                            mode_t mode) {
  flags |= O_CLOEXEC;
  if (flags & O_CREAT) FoldersChange();
  if (root == "/") return open(path.c_str(), flags, mode);
  if (!IsBeneath(path, root)) {
    errno = ENOENT;
    return -1;
  }
  if (!checkResolved_ && KernelHasOpenat2) {
    int rootFd = RootFd(root);
    if (rootFd < 0) return -1;
    std::string below = path.size() > root.size() ? path.substr(root.size() + 1) : ".";
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename somewhere on the system while ".." was followed,
    // which the kernel asks to be tried again.
    int fd, error, tries = 0;
    do {
      fd = static_cast<int>(syscall(SYS_openat2, rootFd, below.c_str(), &how, sizeof how));
      error = errno;
    } while (fd < 0 && error == EAGAIN && ++tries < 100);
    if (fd >= 0) return fd;
    if (error == ENOSYS) {
      KernelHasOpenat2 = false;
    } else if (error != EXDEV) {
      errno = error;
      return -1;
    }
    // EXDEV: a link that leads out, or one that names an absolute path,
    // which may still lie inside: the resolved path decides.
  }
  return OpenChecked(root, path, flags, mode);
}

int PosixFiles::OpenChecked(const std::string& root, const std::string& path, int flags,
                            mode_t mode) {
  char resolved[PATH_MAX];
  if (!realpath(root.c_str(), resolved)) return -1;
  const std::string realRoot = resolved;
  std::string target;
  const bool exclusive = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (!exclusive && realpath(path.c_str(), resolved)) {
    target = resolved;
  } else if (exclusive || (errno == ENOENT && (flags & O_CREAT))) {
    // A new name: its folder lies beneath the root, and a link of that
    // name is not followed.
    size_t slash = path.rfind('/');
    if (!realpath(path.substr(0, slash).c_str(), resolved)) return -1;
    target = std::string(resolved) + path.substr(slash);
    flags |= O_NOFOLLOW;
  } else {
    return -1;
  }
  if (!IsBeneath(target, realRoot)) {
    errno = ENOENT;
    return -1;
  }
  return open(target.c_str(), flags, mode);
}

int PosixFiles::OpenParent(const std::string& root, const std::string& path, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.size() <= root.size()) {
    errno = EACCES;  // the root itself
    return -1;
  }
  name = path.substr(slash + 1);
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  return OpenBeneath(root, parent, O_PATH | O_DIRECTORY, 0);
}

int PosixFiles::Open(const std::string& root, const std::string& path, int flags, mode_t mode) {
  return OpenBeneath(root, path, flags, mode);
}

int PosixFiles::Stat(const std::string& root, const std::string& path, struct stat& info) {
  if (root == "/") return stat(path.c_str(), &info);
  if (path == root) return StatRoot(root, info);
  // An entry of the root itself is stated in it, in one call, unless it
  // is a link (which must lead to somewhere beneath the root).
  if (!checkResolved_ && IsBeneath(path, root) && path.find('/', root.size() + 1) == std::string::npos) {
    const char* name = path.c_str() + root.size() + 1;
    int rootFd = std::strcmp(name, "..") == 0 ? -1 : RootFd(root);
    if (rootFd >= 0) {
      if (fstatat(rootFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
      if (!S_ISLNK(info.st_mode)) return 0;
    }
  }
  int fd = OpenBeneath(root, path, O_PATH, 0);
  if (fd < 0) return -1;
  int result = fstat(fd, &info);
  close(fd);
  return result;
}

int PosixFiles::Chmod(const std::string& root, const std::string& path, mode_t mode) {
  FoldersChange();
  int fd = OpenBeneath(root, path, O_PATH, 0);
  if (fd < 0) return -1;
  // A descriptor opened for its path alone is changed through its name in
  // /proc.
  int result = chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
  int error = errno;
  close(fd);
  errno = error;
  return result;
}

int PosixFiles::Unlink(const std::string& root, const std::string& path) {
  FoldersChange();
  std::string name;
  int dirFd = OpenParent(root, path, name);
  if (dirFd < 0) return -1;
  int result = unlinkat(dirFd, name.c_str(), 0);
  int error = errno;
  close(dirFd);
  errno = error;
  return result;
}

int PosixFiles::MakeDir(const std::string& root, const std::string& path, mode_t mode) {
  FoldersChange();
  std::string name;
  int dirFd = OpenParent(root, path, name);
  if (dirFd < 0) return -1;
  int result = mkdirat(dirFd, name.c_str(), mode);
  int error = errno;
  close(dirFd);
  errno = error;
  return result;
}

int PosixFiles::DiskSpace(const std::string& path, struct statvfs& info) {
  return statvfs(path.c_str(), &info);
}

int PosixFiles::Access(const std::string& root, const std::string& path, int mode) {
  if (root == "/") return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS);
  int fd = OpenBeneath(root, path, O_PATH, 0);
  if (fd < 0) return -1;
  int result = faccessat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), mode, AT_EACCESS);
  int error = errno;
  close(fd);
  errno = error;
  return result;
}

ssize_t PosixFiles::Read(int fd, void* buffer, size_t count) { return read(fd, buffer, count); }

ssize_t PosixFiles::Write(int fd, const void* buffer, size_t count) {
  return write(fd, buffer, count);
}

ssize_t PosixFiles::WriteAt(int fd, const void* buffer, size_t count, off_t offset) {
  return pwrite(fd, buffer, count, offset);
}

ssize_t PosixFiles::ReadAt(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}

off_t PosixFiles::Seek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }

int PosixFiles::Truncate(int fd, off_t length) { return ftruncate(fd, length); }

int PosixFiles::Reserve(int fd, off_t offset, off_t length) {
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
}

int PosixFiles::DiskSpaceOpen(int fd, struct statvfs& info) { return fstatvfs(fd, &info); }

int PosixFiles::StatOpen(int fd, struct stat& info) { return fstat(fd, &info); }

int PosixFiles::SetTimes(int fd, const struct timespec times[2]) { return futimens(fd, times); }

int PosixFiles::SetMode(int fd, mode_t mode) { return fchmod(fd, mode); }

int PosixFiles::Close(int fd) { return close(fd); }

int PosixFiles::ReadEntries(int dirFd, const EntryVisitor& visit) {
  // The host's own call into a buffer of ours: opendir would state the
  // folder and allocate a buffer each time.
  alignas(dirent64) char buffer[16384];
  ssize_t n;
  while ((n = getdents64(dirFd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
      at += d->d_reclen;
      visit(d->d_name, d->d_type);
    }
  }
  return n < 0 ? -1 : 0;
}

int PosixFiles::StatAt(int dirFd, const char* name, struct stat& info) {
  return fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW);
}

int PosixFiles::RenameAt(int dirFd, const char* from, const char* to) {
  return renameat(dirFd, from, dirFd, to);
}

int PosixFiles::UnlinkAt(int dirFd, const char* name) { return unlinkat(dirFd, name, 0); }

}  // namespace platform
