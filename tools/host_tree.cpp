#include "tools/host_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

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

// The name of a temporary file beside name; a number of this process makes
// it unlikely to be taken, O_EXCL makes sure.
std::string TemporaryName(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(getpid()), counter++);
  return "." + name + suffix;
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
  // refuses them.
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
  // One read of the size fstat gives, and one more that finds the end (or
  // what was appended meanwhile).
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() * 2 + 4096);
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Reason(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return true;
}

bool EntryExists(int folder, const std::string& name) {
  struct stat st;
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

WriteResult WriteWholeFile(int folder, const std::string& name, const uint8_t* bytes, size_t size,
                           bool replace, std::string& error) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = TemporaryName(name);
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "cannot write " + name + ": " + Reason(errno);
    return WriteFailed;
  }
  bool ok = WriteAll(fd, bytes, size);
  int failure = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok) {
    failure = replace ? (renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno)
                      : RenameNoReplace(folder, temporary, name);
    ok = failure == 0;
  }
  if (ok) return Written;
  unlinkat(folder, temporary.c_str(), 0);
  if (failure == EEXIST && !replace) return WriteExists;
  error = "cannot write " + name + ": " + Reason(failure ? failure : EIO);
  return WriteFailed;
}

}  // namespace tools
