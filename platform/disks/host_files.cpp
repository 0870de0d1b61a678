// The host's own calls for files, folders and time stamps.
#include "platform/disks/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <climits>
#include <cstdio>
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

int PosixFiles::RootFd(const std::string& root, std::string* canonical) {
  for (const OpenRoot& r : roots_) {
    if (r.path != root) continue;
    if (r.checked) {
      if (canonical) *canonical = r.canonical;
      return r.fd;
    }
    struct stat info;
    if (StatRoot(root, info) != 0) return -1;
    break;
  }
  for (const OpenRoot& r : roots_) {
    if (r.path != root) continue;
    if (canonical) *canonical = r.canonical;
    return r.fd;
  }
  // The drive's own folder, by the path the user gave.
  int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  std::string path;
  if (fstat(fd, &info) != 0 || PathOfDescriptor(fd, path) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  roots_.push_back({root, path, fd, info.st_dev, info.st_ino, info.st_ctim, true, true, info});
  if (canonical) *canonical = path;
  return fd;
}

void PosixFiles::FoldersChange() {
  ForgetStats();
  for (OpenRoot& r : roots_) r.stated = false;
  for (Held& h : held_) h.checked = false;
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
  ForgetStats();
  for (OpenRoot& r : roots_) {
    if (r.path == root) r.checked = r.stated = false;
  }
  for (Held& h : held_) {
    if (h.root == root) h.checked = false;
  }
}

void PosixFiles::ForgetRoots() {
  ForgetStats();
  for (const OpenRoot& r : roots_) close(r.fd);
  roots_.clear();
  for (const Held& h : held_) close(h.fd);
  held_.clear();
}



namespace {

// As many links as the kernel itself follows in one path.
constexpr int MaxLinks = 40;

std::deque<std::string> PartsOf(const std::string& below) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= below.size()) {
    size_t slash = below.find('/', start);
    if (slash == std::string::npos) slash = below.size();
    if (slash > start) parts.push_back(below.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

int KeepErrno(int result, int error) {
  errno = error;
  return result;
}

// openat2 beneath dirFd: -2 where it cannot serve (a link that names an
// absolute path or leads out, a kernel without it), for the walk to decide.
int OpenAt2(int dirFd, const std::string& below, int flags, mode_t mode) {
  if (!KernelHasOpenat2) return -2;
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename somewhere on the system while ".." was followed, and
  // the kernel asks for another try; after many, the walk decides.
  int fd, tries = 0;
  do {
    fd = static_cast<int>(syscall(SYS_openat2, dirFd, below.c_str(), &how, sizeof how));
  } while (fd < 0 && errno == EAGAIN && ++tries < 100);
  if (fd >= 0) return fd;
  if (errno == ENOSYS) KernelHasOpenat2 = false;
  return errno == ENOSYS || errno == EXDEV || errno == EAGAIN ? -2 : -1;
}

// Only a regular file or a folder is opened: fd was opened with O_NONBLOCK
// and O_NOCTTY, so that a FIFO or a device swapped in after the lookup
// neither blocks the open nor becomes the terminal; it is refused as a
// file DOS cannot open (EACCES). O_NONBLOCK changes nothing for a regular
// file or a folder, so it stays. A file made by this very open (O_CREAT |
// O_EXCL, no link followed) is a new regular file: nothing to check.
int CheckKind(int fd, int flags) {
  if (fd < 0 || (flags & O_PATH) || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return fd;
  struct stat info;
  int status;
  if (fstat(fd, &info) != 0) {
    status = errno;
  } else if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    status = EACCES;
  } else {
    return fd;
  }
  close(fd);
  return KeepErrno(-1, status);
}

// The flags every open adds (openat2 takes none with O_PATH).
int Unblocked(int flags) { return (flags & O_PATH) ? flags : flags | O_NONBLOCK | O_NOCTTY; }

}  // namespace

int PosixFiles::PathOfDescriptor(int fd, std::string& path) {
  char buffer[PATH_MAX];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
  if (n < 0) return -1;
  if (n == sizeof buffer) return KeepErrno(-1, ENAMETOOLONG);
  path.assign(buffer, static_cast<size_t>(n));
  // A folder removed meanwhile has no path left.
  if (path.empty() || path[0] != '/') return KeepErrno(-1, ENOENT);
  return 0;
}

PosixFiles::Folder::~Folder() { Hold(-1, false); }

void PosixFiles::Folder::Hold(int descriptor, bool own) {
  if (owned && fd >= 0) close(fd);
  fd = descriptor;
  owned = own;
}

int PosixFiles::Walk(int rootFd, const std::string& canonicalRoot, const std::string& below,
                     bool follow, int& links, Folder& folder, std::string& name,
                     struct stat* last) {
  // The folders from the root down, each by a descriptor of its own: ".."
  // goes back up this way, never above the root, wherever the folder has
  // been moved since.
  std::vector<int> down;
  auto cleanup = [&](int keep) {
    for (int fd : down) {
      if (fd != keep) close(fd);
    }
    down.clear();
  };
  std::deque<std::string> rest = PartsOf(below);
  while (!rest.empty()) {
    std::string part = std::move(rest.front());
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (!down.empty()) {
        close(down.back());
        down.pop_back();
      }
      continue;
    }
    const int at = down.empty() ? rootFd : down.back();
    const bool lastPart = rest.empty();
    int fd = openat(at, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
      int error = errno;
      if (fd >= 0) close(fd);
      // A name not there yet is the one to make.
      if (lastPart && error == ENOENT) {
        if (last) last->st_mode = 0;
        folder.Hold(at, !down.empty());
        cleanup(at);
        name = std::move(part);
        return KeepErrno(0, ENOENT);
      }
      cleanup(-1);
      return KeepErrno(-1, error);
    }
    if (S_ISLNK(info.st_mode) && (!lastPart || follow)) {
      char target[PATH_MAX];
      ssize_t n = readlinkat(fd, "", target, sizeof target);
      int error = errno;
      close(fd);
      if (n < 0 || n == sizeof target || ++links > MaxLinks) {
        cleanup(-1);
        return KeepErrno(-1, n < 0 ? error : n == sizeof target ? ENAMETOOLONG : ELOOP);
      }
      std::string to(target, static_cast<size_t>(n));
      if (!to.empty() && to[0] == '/') {
        // An absolute link stays on the drive only where it names a place
        // beneath the root; from there it goes on from the root's own
        // descriptor.
        if (!IsBeneath(to, canonicalRoot)) {
          cleanup(-1);
          return KeepErrno(-1, ENOENT);
        }
        to.erase(0, canonicalRoot == "/" ? 1 : canonicalRoot.size());
        cleanup(-1);
      }
      std::deque<std::string> parts = PartsOf(to);
      rest.insert(rest.begin(), parts.begin(), parts.end());
      continue;
    }
    if (lastPart) {
      if (last) *last = info;
      close(fd);
      folder.Hold(at, !down.empty());
      cleanup(at);
      name = std::move(part);
      return 0;
    }
    if (!S_ISDIR(info.st_mode)) {
      close(fd);
      cleanup(-1);
      return KeepErrno(-1, ENOTDIR);
    }
    down.push_back(fd);
  }
  // The path names a folder itself: it is "." in it.
  const int at = down.empty() ? rootFd : down.back();
  folder.Hold(at, !down.empty());
  cleanup(at);
  name = ".";
  // Its "." is there only for a folder that may be searched.
  if (last && fstatat(at, ".", last, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  return 0;
}

namespace {

// As many folders held open as the folder cache keeps.
constexpr size_t HeldFolders = 16;
// The entries a service states more than once are few: its walk's folders.
constexpr size_t SeenStats = 16;

}  // namespace

int PosixFiles::HeldFolder(const std::string& root, int rootFd, const std::string& name) {
  auto h = std::find_if(held_.begin(), held_.end(),
                        [&](const Held& f) { return f.root == root && f.name == name; });
  if (h != held_.end() && h->checked) {
    h->used = ++heldUses_;
    return h->fd;
  }
  // The name itself, not followed: a link is resolved afresh each time.
  struct stat now;
  const bool folder = StatIn(rootFd, name.c_str(), now) == 0 &&
                      S_ISDIR(now.st_mode);
  if (h != held_.end() && folder && h->dev == now.st_dev && h->ino == now.st_ino) {
    h->checked = true;
    h->used = ++heldUses_;
    return h->fd;
  }
  if (h != held_.end()) {
    close(h->fd);
    held_.erase(h);
  }
  if (!folder) return -1;
  int fd = OpenAt2(rootFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The folder opened must be the one stated: else it changed in between.
  struct stat opened;
  if (fstat(fd, &opened) != 0 || opened.st_dev != now.st_dev || opened.st_ino != now.st_ino) {
    close(fd);
    return -1;
  }
  if (held_.size() >= HeldFolders) {
    auto oldest = std::min_element(held_.begin(), held_.end(),
                                   [](const Held& a, const Held& b) { return a.used < b.used; });
    close(oldest->fd);
    held_.erase(oldest);
  }
  held_.push_back({root, name, fd, now.st_dev, now.st_ino, true, ++heldUses_});
  return fd;
}

int PosixFiles::Beneath(const std::string& root, const std::string& path, bool follow,
                        int& links, Folder& folder, std::string& name, struct stat* last,
                        bool held) {
  std::string canonical;
  const int rootFd = RootFd(root, &canonical);
  if (rootFd < 0) return -1;
  if (!IsBeneath(path, root)) return KeepErrno(-1, ENOENT);
  const std::string below = path.size() > root.size() ? path.substr(root.size() + (root == "/" ? 0 : 1)) : "";
  // With openat2, the folder of the last name in one call; a last name
  // that is a link to follow, or a path openat2 cannot resolve, is walked.
  if ((!checkResolved_ || root == "/") && links == 0) {
    const size_t slash = below.rfind('/');
    std::string lastName = below.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string parent = slash == std::string::npos ? "" : below.substr(0, slash);
    // A path that names a folder itself is "." in it: "F/." is "." in F,
    // which may be a folder held.
    if ((lastName == "." && slash == std::string::npos) || lastName == "..") {
      parent = below;
      lastName = ".";
    }
    if (!lastName.empty()) {
      const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
      const bool oneDown = !parent.empty() && root != "/" && parent.find('/') == std::string::npos;
      const int heldFd = held && oneDown && parent != "." && parent != ".."
                             ? HeldFolder(root, rootFd, parent)
                             : -1;
      int fd = heldFd >= 0     ? heldFd
               : parent.empty() ? rootFd
               : root == "/"    ? openat(rootFd, parent.c_str(), flags)
                                : OpenAt2(rootFd, parent, flags, 0);
      if (fd == -1) return -1;
      if (fd >= 0) {
        folder.Hold(fd, fd != rootFd && fd != heldFd);
        struct stat info;
        // In a held folder, which only a folder disk's walk reaches, an
        // entry stated before in this service is known.
        const int stated = fd == heldFd ? StatIn(fd, lastName.c_str(), info)
                                        : fstatat(fd, lastName.c_str(), &info, AT_SYMLINK_NOFOLLOW);
        if (stated != 0) {
          if (errno != ENOENT) return -1;
          info.st_mode = 0;
        }
        if (!follow || !S_ISLNK(info.st_mode)) {
          if (last) *last = info;
          name = lastName;
          return info.st_mode ? 0 : KeepErrno(0, ENOENT);
        }
        folder.Hold(-1, false);
        if (fd != rootFd && fd != heldFd) close(fd);
      }
    }
  }
  return Walk(rootFd, canonical, below, follow, links, folder, name, last);
}

int PosixFiles::OpenBeneath(const std::string& root, const std::string& path, int flags,
                            mode_t mode) {
  flags |= O_CLOEXEC;
  if (flags & O_CREAT) FoldersChange();
  if (!checkResolved_ || root == "/") {
    int rootFd = RootFd(root);
    if (rootFd < 0) return -1;
    if (!IsBeneath(path, root)) return KeepErrno(-1, ENOENT);
    std::string below = path.size() > root.size() ? path.substr(root.size() + (root == "/" ? 0 : 1)) : "";
    if (below.empty()) below = ".";
    // Nothing lies outside "/": the kernel's own walk from it stays there.
    int fd = root == "/" ? openat(rootFd, below.c_str(), Unblocked(flags), mode)
                         : OpenAt2(rootFd, below, Unblocked(flags), mode);
    if (fd != -2) return CheckKind(fd, flags);
  }
  // A name made anew is never a link; any other may lead on, beneath root.
  const bool follow = !(flags & O_NOFOLLOW) && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL);
  for (int links = 0;;) {
    Folder folder;
    std::string name;
    if (Beneath(root, path, follow, links, folder, name, nullptr) != 0) return -1;
    int fd = CheckKind(openat(folder.fd, name.c_str(), Unblocked(flags | O_NOFOLLOW), mode), flags);
    if (fd >= 0 && (flags & O_PATH) && follow) {
      // O_PATH opens a link itself: one swapped in since is walked again.
      struct stat now;
      if (fstat(fd, &now) == 0 && S_ISLNK(now.st_mode)) {
        close(fd);
        fd = KeepErrno(-1, ELOOP);
      }
    }
    if (fd >= 0 || !follow || (errno != ELOOP && errno != ENOTDIR) || ++links > MaxLinks) return fd;
    // The name became a link after the walk found it: it is walked again.
    int error = errno;
    struct stat now;
    if (fstatat(folder.fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(now.st_mode)) {
      return KeepErrno(-1, error);
    }
  }
}

int PosixFiles::Open(const std::string& root, const std::string& path, int flags, mode_t mode) {
  ForgetStats();
  const int fd = OpenBeneath(root, path, flags, mode);
  // A number let go by a close that was not ours names another file now.
  if (fd >= 0) std::erase_if(known_, [fd](const KnownFolder& k) { return k.fd == fd; });
  return fd;
}

int PosixFiles::Stat(const std::string& root, const std::string& path, struct stat& info) {
  if (path == root) return StatRoot(root, info);
  for (int links = 0;;) {
    Folder folder;
    std::string name;
    if (Beneath(root, path, true, links, folder, name, &info, true) != 0) return -1;
    if (!info.st_mode) return KeepErrno(-1, ENOENT);
    if (!S_ISLNK(info.st_mode)) return 0;
    // A link swapped in after the walk: walked again.
    if (++links > MaxLinks) return KeepErrno(-1, ELOOP);
  }
}

int PosixFiles::Chmod(const std::string& root, const std::string& path, mode_t mode) {
  FoldersChange();
  for (int links = 0;;) {
    Folder folder;
    std::string name;
    if (Beneath(root, path, true, links, folder, name, nullptr) != 0) return -1;
    // Never through a link: one swapped in since the walk is walked again.
    if (fchmodat(folder.fd, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != EOPNOTSUPP || ++links > MaxLinks) return -1;
  }
}

int PosixFiles::Unlink(const std::string& root, const std::string& path) {
  FoldersChange();
  int links = 0;
  Folder folder;
  std::string name;
  if (Beneath(root, path, false, links, folder, name, nullptr) != 0) return -1;
  if (name == ".") return KeepErrno(-1, EACCES);  // a folder, the root among them
  return unlinkat(folder.fd, name.c_str(), 0);
}

int PosixFiles::MakeDir(const std::string& root, const std::string& path, mode_t mode) {
  FoldersChange();
  int links = 0;
  Folder folder;
  std::string name;
  if (Beneath(root, path, false, links, folder, name, nullptr) != 0) return -1;
  if (name == ".") return KeepErrno(-1, EEXIST);
  return mkdirat(folder.fd, name.c_str(), mode);
}

int PosixFiles::DiskSpace(const std::string& path, struct statvfs& info) {
  int fd = RootFd(path);
  return fd < 0 ? -1 : fstatvfs(fd, &info);
}

int PosixFiles::RealPath(const std::string& root, const std::string& path, std::string& resolved) {
  int fd = path == root ? RootFd(root) : OpenBeneath(root, path, O_PATH, 0);
  if (fd < 0) return -1;
  int result = PathOfDescriptor(fd, resolved);
  int error = errno;
  if (path != root) close(fd);
  return KeepErrno(result, error);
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
  ForgetStats();
  return write(fd, buffer, count);
}

ssize_t PosixFiles::WriteAt(int fd, const void* buffer, size_t count, off_t offset) {
  ForgetStats();
  return pwrite(fd, buffer, count, offset);
}

ssize_t PosixFiles::WriteTwoAt(int fd, const void* first, size_t firstCount, const void* second,
                               size_t secondCount, off_t offset) {
  ForgetStats();
  struct iovec parts[2] = {{const_cast<void*>(first), firstCount},
                           {const_cast<void*>(second), secondCount}};
  return pwritev(fd, parts, 2, offset);
}

ssize_t PosixFiles::ReadAt(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}

off_t PosixFiles::Seek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }

int PosixFiles::Truncate(int fd, off_t length) {
  ForgetStats();
  return ftruncate(fd, length);
}

int PosixFiles::Reserve(int fd, off_t offset, off_t length) {
  ForgetStats();
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
}

int PosixFiles::DiskSpaceOpen(int fd, struct statvfs& info) { return fstatvfs(fd, &info); }

int PosixFiles::StatOpen(int fd, struct stat& info) {
  if (fstat(fd, &info) != 0) return -1;
  // A folder of the caller's: the entries stated in it are known by its
  // identity, whichever descriptor of it asks.
  if (S_ISDIR(info.st_mode)) {
    std::erase_if(known_, [fd](const KnownFolder& k) { return k.fd == fd; });
    if (known_.size() >= HeldFolders) known_.erase(known_.begin());
    known_.push_back({fd, info.st_dev, info.st_ino});
  }
  return 0;
}

int PosixFiles::SetTimes(int fd, const struct timespec times[2]) {
  ForgetStats();
  return futimens(fd, times);
}

int PosixFiles::SetMode(int fd, mode_t mode) {
  ForgetStats();
  return fchmod(fd, mode);
}

int PosixFiles::Close(int fd) {
  ForgetStats();
  std::erase_if(known_, [fd](const KnownFolder& k) { return k.fd == fd; });
  return close(fd);
}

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
  return StatIn(dirFd, name, info);
}

bool PosixFiles::FolderOf(int fd, dev_t& dev, ino_t& ino) const {
  for (const OpenRoot& r : roots_) {
    if (r.fd == fd) {
      dev = r.dev;
      ino = r.ino;
      return true;
    }
  }
  for (const Held& h : held_) {
    if (h.fd == fd) {
      dev = h.dev;
      ino = h.ino;
      return true;
    }
  }
  for (const KnownFolder& k : known_) {
    if (k.fd == fd) {
      dev = k.dev;
      ino = k.ino;
      return true;
    }
  }
  return false;
}

int PosixFiles::StatIn(int dirFd, const char* name, struct stat& info) {
  // A folder not known by its identity is known by its descriptor: any
  // open or close forgets what was stated.
  StatSeen key{dirFd, 0, 0, name, {}};
  const bool known = FolderOf(dirFd, key.dev, key.ino);
  for (const StatSeen& s : seen_) {
    const bool same = known ? s.ino == key.ino && s.dev == key.dev : s.fd == dirFd && s.ino == 0;
    if (same && s.name == key.name) {
      info = s.info;
      return 0;
    }
  }
  if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (seen_.size() >= SeenStats) seen_.clear();
  key.info = info;
  seen_.push_back(std::move(key));
  return 0;
}

void PosixFiles::ForgetStats() { seen_.clear(); }

int PosixFiles::RenameAt(int dirFd, const char* from, const char* to) {
  FoldersChange();
  return renameat(dirFd, from, dirFd, to);
}

int PosixFiles::OnlyOpening(int fd) {
  if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return -1;
  fcntl(fd, F_SETLEASE, F_UNLCK);
  return 0;
}

int PosixFiles::WithoutAttributes(int fd) {
  // A file system without extended attributes has none to carry.
  const ssize_t names = flistxattr(fd, nullptr, 0);
  if (names == 0 || (names < 0 && errno == ENOTSUP)) return 0;
  if (names > 0) errno = EEXIST;
  return -1;
}

int PosixFiles::ExchangeAt(int dirFd, const char* first, const char* second) {
  FoldersChange();
  return renameat2(dirFd, first, dirFd, second, RENAME_EXCHANGE);
}

int PosixFiles::UnlinkAt(int dirFd, const char* name) {
  FoldersChange();
  return unlinkat(dirFd, name, 0);
}

}  // namespace platform
