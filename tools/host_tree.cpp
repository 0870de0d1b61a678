#include "tools/host_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

WriteSeam TheWriteSeam;

namespace {

std::string Reason(int error) { return std::strerror(error); }

// A read or write of all of size bytes, past interruptions and partial
// transfers.
bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// This process's number, asked once (and again in a child after a fork).
pid_t ProcessId() {
  static pid_t id = 0;
  static const bool watched = pthread_atfork(nullptr, nullptr, [] { id = 0; }) == 0;
  if (id == 0 || !watched) id = getpid();
  return id;
}

// The name of a temporary file beside name; a number of this process makes
// it unlikely to be taken, O_EXCL (or the link's EEXIST) makes sure.
std::string TemporaryName(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(ProcessId()), counter++);
  return "." + name + suffix;
}

void BeforeNaming(int folder, const std::string& name) {
  if (TheWriteSeam.beforeNaming) TheWriteSeam.beforeNaming(folder, name);
}

// Puts temporary in place of name without replacing anything there: 0, or
// an errno (EEXIST when name exists).
int RenameNoReplace(int folder, const std::string& temporary, const std::string& name) {
  if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link fails the same way on an
  // existing name.
  if (linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) return errno;
  unlinkat(folder, temporary.c_str(), 0);
  return 0;
}

WriteResult Failed(const std::string& name, int failure, std::string& error) {
  error = "cannot write " + name + ": " + Reason(failure ? failure : EIO);
  return WriteFailed;
}

// The output as a named temporary renamed into place.
WriteResult WriteNamed(int folder, const std::string& name, const uint8_t* bytes, size_t size,
                       bool replace, std::string& error) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = TemporaryName(name);
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Failed(name, errno, error);
  bool ok = WriteAll(fd, bytes, size);
  int failure = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok) {
    BeforeNaming(folder, name);
    failure = replace ? (renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno)
                      : RenameNoReplace(folder, temporary, name);
    ok = failure == 0;
  }
  if (ok) return Written;
  unlinkat(folder, temporary.c_str(), 0);
  if (failure == EEXIST && !replace) return WriteExists;
  return Failed(name, failure, error);
}

// Whether unnamed files can be made and named here; cleared for the rest of
// the run once the host shows it has none (an old kernel or file system, no
// /proc to name them through).
bool UnnamedFiles = true;

enum Unnamed { UnnamedDone, UnnamedUnavailable };

// Gives the unnamed file fd the name at beneath folder: 0 or an errno.
int NameUnnamed(int fd, int folder, const std::string& at) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, folder, at.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The output as an unnamed file in folder, linked to its name once whole: a
// new name costs the folder one change, and an existing one refuses the
// link. With replace, an existing name is replaced by a rename from a
// temporary name. UnnamedUnavailable where the host cannot; else result.
Unnamed WriteUnnamed(int folder, const std::string& name, const uint8_t* bytes, size_t size,
                     bool replace, std::string& error, WriteResult& result) {
  const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // EISDIR: a kernel that reads O_TMPFILE as O_DIRECTORY. Any other
    // refusal is left to the named way, which names it.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) UnnamedFiles = false;
    return UnnamedUnavailable;
  }
  if (!WriteAll(fd, bytes, size)) {
    const int failure = errno;
    close(fd);
    result = Failed(name, failure, error);
    return UnnamedDone;
  }
  BeforeNaming(folder, name);
  int failure = NameUnnamed(fd, folder, name);
  // No /proc to name it through, or a file system that links no files.
  if ((failure == ENOENT && access("/proc/self/fd", X_OK) != 0) || failure == EPERM ||
      failure == EOPNOTSUPP || failure == EXDEV) {
    close(fd);
    UnnamedFiles = false;
    return UnnamedUnavailable;
  }
  std::string temporary;
  if (failure == EEXIST && replace) {
    // The old file stays whole until the rename puts the new one over it.
    for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
      temporary = TemporaryName(name);
      failure = NameUnnamed(fd, folder, temporary);
    }
    if (failure != 0) temporary.clear();
  }
  if (close(fd) != 0 && failure == 0) {
    failure = errno;
    unlinkat(folder, (temporary.empty() ? name : temporary).c_str(), 0);
  }
  if (failure == 0 && !temporary.empty()) {
    if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      failure = errno;
      unlinkat(folder, temporary.c_str(), 0);
    }
  }
  result = failure == 0 ? Written : failure == EEXIST && !replace ? WriteExists
                                                                 : Failed(name, failure, error);
  return UnnamedDone;
}

}  // namespace

int OpenFolder(int at, const char* name, bool follow) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

int MakeFolder(int at, const std::string& name, std::string& error) {
  if (mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "cannot make the folder " + name + ": " + Reason(errno);
    return -1;
  }
  const int fd = OpenFolder(at, name.c_str(), false);
  if (fd < 0) error = "cannot open the folder " + name + ": " + Reason(errno);
  return fd;
}

bool ListFolder(int folder, bool follow, std::vector<FolderEntry>& entries, std::string& error) {
  entries.clear();
  // fdopendir takes the descriptor it is given; the caller keeps its own.
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    error = Reason(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  errno = 0;
  while (const dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    FolderEntry e{name, d->d_type == DT_DIR, d->d_type == DT_REG, d->d_type == DT_LNK};
    if (d->d_type == DT_UNKNOWN || (e.link && follow)) {
      struct stat st;
      if (fstatat(folder, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0) {
        e.folder = S_ISDIR(st.st_mode);
        e.file = S_ISREG(st.st_mode);
        e.link = S_ISLNK(st.st_mode);
      }
    }
    entries.push_back(std::move(e));
    errno = 0;
  }
  const int listError = errno;
  closedir(dir);
  if (listError != 0) {
    error = Reason(listError);
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

bool ReadRegularFile(int folder, const std::string& name, bool follow, std::vector<uint8_t>& bytes,
                     std::string& error) {
  // Non-blocking and without a controlling terminal: a FIFO or a device
  // opened by mistake neither hangs the run nor takes it over; fstat then
  // refuses them. The listing's word that it is a regular file does not
  // hold: the name may stand for another file by now.
  const int fd = openat(folder, name.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    error = errno == ELOOP && !follow ? "a link (--follow follows links)" : Reason(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = Reason(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
    close(fd);
    return false;
  }
  // One read of a byte more than fstat gives: a read short of it is the
  // end of a regular file. Only a file that grew meanwhile takes more.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Reason(errno);
      close(fd);
      return false;
    }
    got += static_cast<size_t>(n);
    if (n == 0 || got < bytes.size()) break;
    bytes.resize(bytes.size() * 2 + 4096);
  }
  close(fd);
  bytes.resize(got);
  return true;
}

WriteResult WriteWholeFile(int folder, const std::string& name, const uint8_t* bytes, size_t size,
                           bool replace, std::string& error) {
  if (UnnamedFiles && !TheWriteSeam.namedOnly) {
    WriteResult result = WriteFailed;
    if (WriteUnnamed(folder, name, bytes, size, replace, error, result) == UnnamedDone) {
      return result;
    }
  }
  return WriteNamed(folder, name, bytes, size, replace, error);
}

}  // namespace tools
