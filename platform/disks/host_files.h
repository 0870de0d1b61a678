// The host calls of the disks: files, folders and their time stamps, for
// the folder disks and for the image files of the image disks alike. The
// rules above it (names, attributes, capacity, the mapping of a failure to
// a DOS error) stay the same whatever answers these calls: the host's own
// file system, or a test's backend that makes one of them fail. Private to
// the platform.
//
// Each call answers as its POSIX namesake does: -1 with the reason in errno
// when it fails. Paths are host paths: a drive's root joined with the host
// names below it. A path is resolved beneath its root, from the root's
// descriptor, never as a whole path: a link that leads out of the root is
// not there (ENOENT); one that stays inside is what it leads to. Only a
// regular file or a folder is opened: anything else is refused (EACCES).
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // By path, beneath root.
  virtual int Open(const std::string& root, const std::string& path, int flags, mode_t mode) = 0;
  virtual int Stat(const std::string& root, const std::string& path, struct stat& info) = 0;
  virtual int Chmod(const std::string& root, const std::string& path, mode_t mode) = 0;
  // Removes the entry itself, a link too.
  virtual int Unlink(const std::string& root, const std::string& path) = 0;
  virtual int MakeDir(const std::string& root, const std::string& path, mode_t mode) = 0;
  // The free space of the disk that holds the root folder.
  virtual int DiskSpace(const std::string& root, struct statvfs& info) = 0;
  // Whether the process may use path as mode asks (faccessat with
  // AT_EACCESS): W_OK, the folder can be written.
  virtual int Access(const std::string& root, const std::string& path, int mode) = 0;

  // On a file open from Open.
  virtual ssize_t Read(int fd, void* buffer, size_t count) = 0;
  virtual ssize_t Write(int fd, const void* buffer, size_t count) = 0;
  // A write at offset that leaves the file's own offset alone (pwrite).
  virtual ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset) {
    off_t was = Seek(fd, 0, SEEK_CUR);
    if (was < 0 || Seek(fd, offset, SEEK_SET) < 0) return -1;
    ssize_t n = Write(fd, buffer, count);
    int error = errno;
    Seek(fd, was, SEEK_SET);
    errno = error;
    return n;
  }
  // first and then second written at offset in one call (pwritev): the
  // count of both together that was written.
  virtual ssize_t WriteTwoAt(int fd, const void* first, size_t firstCount, const void* second,
                             size_t secondCount, off_t offset) {
    ssize_t n = WriteAt(fd, first, firstCount, offset);
    if (n < 0 || static_cast<size_t>(n) < firstCount || secondCount == 0) return n;
    ssize_t m = WriteAt(fd, second, secondCount, offset + n);
    return m < 0 ? n : n + m;
  }
  // A read at offset that leaves the file's own offset alone (pread).
  virtual ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) {
    off_t was = Seek(fd, 0, SEEK_CUR);
    if (was < 0 || Seek(fd, offset, SEEK_SET) < 0) return -1;
    ssize_t n = Read(fd, buffer, count);
    int error = errno;
    Seek(fd, was, SEEK_SET);
    errno = error;
    return n;
  }
  virtual off_t Seek(int fd, off_t offset, int whence) = 0;
  virtual int Truncate(int fd, off_t length) = 0;
  // Makes sure the disk holds room for length bytes from offset, leaving
  // the file's size as it is (fallocate with FALLOC_FL_KEEP_SIZE). Where
  // that cannot be told ahead (EOPNOTSUPP), each write finds out itself.
  virtual int Reserve(int, off_t, off_t) {
    errno = EOPNOTSUPP;
    return -1;
  }
  // The free space of the disk that holds the open file (fstatvfs).
  virtual int DiskSpaceOpen(int, struct statvfs&) {
    errno = EOPNOTSUPP;
    return -1;
  }
  virtual int StatOpen(int fd, struct stat& info) = 0;
  virtual int SetTimes(int fd, const struct timespec times[2]) = 0;
  virtual int SetMode(int fd, mode_t mode) = 0;
  // 0 where fd is the only open file of the host on its file (a write
  // lease, taken and let go at once, proves it), else -1.
  virtual int OnlyOpening(int) {
    errno = EINVAL;
    return -1;
  }
  // 0 where the open file carries no extended attributes (no access list,
  // no label, no user's attribute), else -1.
  virtual int WithoutAttributes(int) {
    errno = EINVAL;
    return -1;
  }
  // The handle is released whatever the answer.
  virtual int Close(int fd) = 0;

  // On a folder open from Open with O_DIRECTORY: each entry's name and its
  // kind as the folder tells it (a DT_ value), "." and ".." included.
  using EntryVisitor = std::function<void(const char* name, unsigned char type)>;
  virtual int ReadEntries(int dirFd, const EntryVisitor& visit) = 0;
  // The entry itself: a link is not followed (Stat follows it, beneath the
  // root).
  virtual int StatAt(int dirFd, const char* name, struct stat& info) = 0;
  // On a folder open from Open (O_PATH | O_DIRECTORY will do): an entry of
  // it renamed over another of it, or removed.
  virtual int RenameAt(int dirFd, const char* from, const char* to) = 0;
  // Two entries of it swap their names in one step; -1 with EINVAL where
  // the host cannot.
  virtual int ExchangeAt(int, const char*, const char*) {
    errno = EINVAL;
    return -1;
  }
  virtual int UnlinkAt(int dirFd, const char* name) = 0;

  // The canonical path of an existing path, resolved beneath root, in
  // resolved.
  virtual int RealPath(const std::string& root, const std::string& path,
                       std::string& resolved) = 0;

  // A root kept open is checked again, by one stat of its path, before it
  // is next used. A disk calls it as each service begins, so that a root
  // folder replaced between two services is seen as it is now.
  virtual void RecheckRoot(const std::string&) {}
  // Lets go of what the calls keep of the roots.
  virtual void ForgetRoots() {}
};

// The calls the DOS services make.
HostFiles& Host();

// The host's own calls. Paths are resolved beneath their root by openat2
// with RESOLVE_BENEATH; where the kernel has no openat2, or for a link
// that names an absolute path, they are walked one name at a time from the
// root's descriptor, each folder by a descriptor of its own.
class PosixFiles : public HostFiles {
 public:
  // checkResolved: always walk, as without openat2.
  explicit PosixFiles(bool checkResolved = false) : checkResolved_(checkResolved) {}
  ~PosixFiles() override;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  int Open(const std::string& root, const std::string& path, int flags, mode_t mode) override;
  int Stat(const std::string& root, const std::string& path, struct stat& info) override;
  int Chmod(const std::string& root, const std::string& path, mode_t mode) override;
  int Unlink(const std::string& root, const std::string& path) override;
  int MakeDir(const std::string& root, const std::string& path, mode_t mode) override;
  int DiskSpace(const std::string& root, struct statvfs& info) override;
  int Access(const std::string& root, const std::string& path, int mode) override;
  ssize_t Read(int fd, void* buffer, size_t count) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset) override;
  ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) override;
  ssize_t WriteTwoAt(int fd, const void* first, size_t firstCount, const void* second,
                     size_t secondCount, off_t offset) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int Truncate(int fd, off_t length) override;
  int Reserve(int fd, off_t offset, off_t length) override;
  int DiskSpaceOpen(int fd, struct statvfs& info) override;
  int StatOpen(int fd, struct stat& info) override;
  int SetTimes(int fd, const struct timespec times[2]) override;
  int SetMode(int fd, mode_t mode) override;
  int OnlyOpening(int fd) override;
  int WithoutAttributes(int fd) override;
  int Close(int fd) override;
  int ReadEntries(int dirFd, const EntryVisitor& visit) override;
  int StatAt(int dirFd, const char* name, struct stat& info) override;
  int RenameAt(int dirFd, const char* from, const char* to) override;
  int ExchangeAt(int dirFd, const char* first, const char* second) override;
  int UnlinkAt(int dirFd, const char* name) override;
  int RealPath(const std::string& root, const std::string& path, std::string& resolved) override;
  void RecheckRoot(const std::string& root) override;
  void ForgetRoots() override;

 private:
  // The root folder, opened for its path alone; kept while its path names
  // the same folder. canonical: its path as the host names it now.
  int RootFd(const std::string& root, std::string* canonical = nullptr);
  // The root's own facts, from its path (one call): a kept root that is
  // no longer the folder of its path is let go.
  int StatRoot(const std::string& root, struct stat& info);
  // A descriptor of path resolved beneath root, opened with flags.
  int OpenBeneath(const std::string& root, const std::string& path, int flags, mode_t mode);
  // A folder's descriptor, closed with it where it is its own.
  struct Folder {
    int fd = -1;
    bool owned = false;
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();
    void Hold(int descriptor, bool own);
  };
  // The folder of path's last name, beneath root, and that name ("." where
  // path names a folder itself), for a call on the name in its folder.
  // Every link on the way, and the last name with follow, is resolved
  // beneath root; links counts them. With last, the name's own facts
  // (st_mode 0: not there, which is no failure).
  // held: the folder may be one held open (a stat's lookup).
  int Beneath(const std::string& root, const std::string& path, bool follow, int& links,
              Folder& folder, std::string& name, struct stat* last, bool held = false);
  // A folder right below the root, held open while it is the folder of its
  // name: checked by one stat in the root once a service (RecheckRoot), and
  // trusted for the rest of it. -1 where it is not one (a link, not there),
  // for the caller to resolve it afresh.
  int HeldFolder(const std::string& root, int rootFd, const std::string& name);
  // The same one name at a time from rootFd, each folder by a descriptor
  // of its own: an absolute link counts where it names a place beneath
  // canonicalRoot, ".." never goes above the root.
  static int Walk(int rootFd, const std::string& canonicalRoot, const std::string& below,
                  bool follow, int& links, Folder& folder, std::string& name,
                  struct stat* last);
  // The path the host gives an open descriptor.
  static int PathOfDescriptor(int fd, std::string& path);

  bool checkResolved_;
  struct OpenRoot {
    std::string path;
    std::string canonical;
    int fd;
    dev_t dev;
    ino_t ino;
    struct timespec changed;  // its st_ctim when last found in place
    bool checked;  // found the folder of its path since its last RecheckRoot
    // Its stat since then, while no call of ours has changed a folder.
    bool stated = false;
    struct stat facts;
  };
  // A call of ours makes or removes an entry: the roots' stats are taken
  // again, and the folders held are checked again.
  void FoldersChange();
  std::vector<OpenRoot> roots_;
  struct Held {
    std::string root;
    std::string name;
    int fd;
    dev_t dev;
    ino_t ino;
    bool checked;  // found the folder of its name since the root's RecheckRoot
    uint64_t used;
  };
  std::vector<Held> held_;
  uint64_t heldUses_ = 0;
  // The entries stated in this service, by their folder's identity and
  // their name: a service asks for one more than once (a folder checked
  // beneath its root, then in the listing kept of its parent). They stand
  // until a service begins on any disk (RecheckRoot), or a call of ours
  // opens, writes, changes or closes anything.
  int StatIn(int dirFd, const char* name, struct stat& info);
  void ForgetStats();
  // The identity of a folder descriptor: a root's, a held folder's, or
  // one the caller's StatOpen found to be a folder.
  bool FolderOf(int fd, dev_t& dev, ino_t& ino) const;
  struct KnownFolder {
    int fd;
    dev_t dev;
    ino_t ino;
  };
  std::vector<KnownFolder> known_;
  struct StatSeen {
    int fd;
    dev_t dev;
    ino_t ino;  // 0: the folder is known by fd alone
    std::string name;
    struct stat info;
  };
  std::vector<StatSeen> seen_;
};

// The absolute path resolved is root itself or a path below it.
bool IsBeneath(const std::string& resolved, const std::string& root);

// Puts files in the place of the host's own calls until the returned
// previous backend is put back (nullptr: the host's own). The caller keeps
// files alive meanwhile.
HostFiles* SetHostFiles(HostFiles* files);

}  // namespace platform
