// Disks on host folders: paths walked down the host's folders, lookups,
// listings, files and their gathered writes, the disk's facts and TRUENAME;
// and the floppy folder's counted capacity.
#include "platform/disks/folder_disk.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/disks/host_files.h"
#include "platform/disks/host_names.h"
#include "platform/disks/stamps.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace platform {

DiskStatus StatusOfErrno(int error, bool write) {
  switch (error) {
    // A full disk met where no short count can tell it (bytes gathered
    // before going out) is a write fault: never lost, never success.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      if (write) return DiskStatus::WriteFault;
      return DiskStatus::AccessDenied;
    case ENOENT: return DiskStatus::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DiskStatus::PathNotFound;
    case EEXIST: return DiskStatus::FileExists;
    case EMFILE:
    case ENFILE: return DiskStatus::TooManyOpenFiles;
    case EROFS: return DiskStatus::WriteProtected;
    case EIO: return write ? DiskStatus::WriteFault : DiskStatus::ReadFault;
    default: return DiskStatus::AccessDenied;
  }
}

namespace {

// The open files of every folder disk: a drive's folder can lie inside
// another's, so a file written through one letter can be read through
// another.
std::vector<FolderFile*>& OpenFolderFiles() {
  static std::vector<FolderFile*> files;
  return files;
}

// The folder disks that keep a spare.
std::vector<FolderDisk*>& DisksWithSpares() {
  static std::vector<FolderDisk*> disks;
  return disks;
}

// The unfinished new contents of this process, for a signal handler to
// remove: plain data, written before a slot is marked used.
struct UnfinishedSlot {
  volatile sig_atomic_t used;
  int dirFd;
  char name[64];
};
UnfinishedSlot Unfinished[64];

void NoteUnfinished(int dirFd, const std::string& name) {
  for (UnfinishedSlot& slot : Unfinished) {
    if (slot.used) continue;
    slot.dirFd = dirFd;
    std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
    slot.used = 1;
    return;
  }
}

void ForgetUnfinished(int dirFd, const std::string& name) {
  for (UnfinishedSlot& slot : Unfinished) {
    if (slot.used && slot.dirFd == dirFd && name == slot.name) slot.used = 0;
  }
}

// The process's id, asked once (and again in a child of a fork).
pid_t KnownPid = 0;

pid_t OwnPid() {
  static const bool watched = pthread_atfork(nullptr, nullptr, [] { KnownPid = 0; }) == 0;
  if (KnownPid == 0 || !watched) KnownPid = getpid();
  return KnownPid;
}

// The process's user and group, asked once (the program cannot change them).
struct Ids {
  uid_t uid;
  gid_t gid;
};
const Ids& OwnIds() {
  static const Ids ids{geteuid(), getegid()};
  return ids;
}

// The process's file-mode mask, read once a run where the host tells it
// without changing it (umask would, for every thread, for a moment).
int KnownMask = -1;  // -2: not told
const RunReset forgetMask([] { KnownMask = -1; });

// A file made with mode has it whole, with no call to set it again.
bool CreatedWith(mode_t mode) {
  if (KnownMask == -1) {
    KnownMask = -2;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[128];
      unsigned mask;
      while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "Umask: %o", &mask) == 1) {
          KnownMask = static_cast<int>(mask & 0777);
          break;
        }
      }
      std::fclose(status);
    }
  }
  return KnownMask >= 0 && (mode & 07000) == 0 && (mode & static_cast<mode_t>(KnownMask)) == 0;
}

bool IsOurs(const std::string& name) {
  for (const UnfinishedSlot& slot : Unfinished) {
    if (slot.used && name == slot.name) return true;
  }
  return false;
}

// DOS counts sizes and positions in 32 bits: a file of 4 GiB or more shows
// as the largest, so that every limit on a size still holds.
uint32_t DosSize(off_t size) {
  return static_cast<uint32_t>(std::min<off_t>(size, 0xFFFFFFFF));
}

Stamp StampOf(time_t when) {
  Stamp s;
  ToDosStamp(when, s.time, s.date);
  return s;
}

DiskEntry EntryOf(const DirEntryInfo& e) {
  DiskEntry out;
  out.diskName = e.host;
  std::memcpy(out.dosName, e.dosName, sizeof out.dosName);
  out.attributes = DosAttributes(e.host, e.info);
  out.size = S_ISDIR(e.info.st_mode) ? 0 : DosSize(e.info.st_size);
  out.stamp = StampOf(e.info.st_mtime);
  out.hostMode = e.info.st_mode;
  return out;
}

bool IsDirectory(const std::string& root, const std::string& hostPath) {
  struct stat info;
  return Host().Stat(root, hostPath, info) == 0 && S_ISDIR(info.st_mode);
}

// A step as a disk answers it: Ok for a directory, AccessDenied where the
// host refused the look, else PathNotFound.
DiskStatus StepStatus(Scan scan, const DirEntryInfo& e) {
  if (scan == Scan::Refused) return DiskStatus::AccessDenied;
  return scan == Scan::Found && S_ISDIR(e.info.st_mode) ? DiskStatus::Ok : DiskStatus::PathNotFound;
}

// The directory a walk has reached, from the root. A step whose name is its
// own DOS name is taken on trust and checked later, with the steps after it,
// by one stat of their whole host path: the host checks each step on the
// way, as lookups one by one would, and the root is there when anything
// below it is. Only where that stat fails are they looked up one by one,
// which finds the answer a listing gives, and the error.
class Walk {
 public:
  Walk(FolderDisk& disk, FolderCache& cache) : disk_(disk), cache_(cache), root_(disk.Root()) {}

  // A step down by DOS name: a name that is its own DOS name is trusted
  // for now; any other is looked up in the directory reached.
  DiskStatus Enter(const std::string& dosName) {
    if (HostNameIsItsDosName(dosName)) {
      steps_.push_back({dosName, dosName, false});
      return DiskStatus::Ok;
    }
    DiskStatus st = Settle();
    if (st != DiskStatus::Ok) return st;
    DirEntryInfo e;
    st = StepStatus(LookUpEntry(cache_, root_, HostDir(), dosName, e), e);
    if (st != DiskStatus::Ok) return st;
    steps_.push_back({e.dosName, e.host, false});
    checked_ = steps_.size();
    return DiskStatus::Ok;
  }

  // A step of the current directory, which is kept by its host name.
  DiskStatus EnterHost(const std::string& host) {
    if (HostNameIsItsDosName(host)) {
      steps_.push_back({host, host, true});
      return DiskStatus::Ok;
    }
    // Its alias, or the alias of a name in capitals beside it, is known
    // from the whole listing alone.
    DiskStatus st = Settle();
    if (st != DiskStatus::Ok) return st;
    int refused = 0;
    auto names = cache_.Listing(root_, HostDir(), &refused);
    const FolderEntry* e = names ? names->FindHost(host) : nullptr;
    DirEntryInfo unlisted;
    if (!names && IsRefusal(refused) && FindUnlistedHost(root_, HostDir(), host, unlisted) &&
        S_ISDIR(unlisted.info.st_mode)) {
      steps_.push_back({unlisted.dosName, host, true});
      checked_ = steps_.size();
      return DiskStatus::Ok;
    }
    if (!e || !e->directory) {
      return IsRefusal(refused) ? DiskStatus::AccessDenied : DiskStatus::PathNotFound;
    }
    steps_.push_back({e->dosName, host, true});
    checked_ = steps_.size();
    return DiskStatus::Ok;
  }

  // "..": the directory left must be there; at the root ".." stays there.
  DiskStatus Leave() {
    if (steps_.empty()) return DiskStatus::Ok;
    DiskStatus st = Settle();
    if (st != DiskStatus::Ok) return st;
    steps_.pop_back();
    checked_ = steps_.size();
    return DiskStatus::Ok;
  }

  // Checks the steps taken on trust: PathNotFound when one is not a
  // directory, AccessDenied when the host refuses to look, NotReady when
  // the drive has no disk.
  DiskStatus Settle() {
    if (rootChecked_ && checked_ == steps_.size()) return DiskStatus::Ok;
    if (checked_ < steps_.size() && IsDirectory(root_, HostDir())) {
      rootChecked_ = true;
      checked_ = steps_.size();
      return DiskStatus::Ok;
    }
    return SettleOneByOne();
  }

  // The last part, dosName in its directory, looked up together with the
  // steps taken on trust where it is its own DOS name: found there, the
  // steps are directories; a read of the directory for names that differ in
  // case only, when it is not, checks them too. A lookup the host refuses
  // is the answer too, whichever step it was. False where the lookup is
  // left to the caller.
  bool LookUpLast(const std::string& dosName, Scan& scan, DirEntryInfo& entry) {
    if (LookUpKept(cache_, root_, HostDir(), dosName, entry, scan)) {
      // Names are kept only of a folder there: the steps are directories.
      MarkChecked();
      return true;
    }
    if (!HostNameIsItsDosName(dosName)) return false;
    entry = DirEntryInfo{};
    scan = StatOwnName(root_, HostDir(), dosName, entry);
    if (scan == Scan::NotFound) {
      entry = DirEntryInfo{};
      if (dosName.find('~') != std::string::npos) return false;
      scan = ScanOtherCase(cache_, root_, HostDir(), dosName, entry);
      if (scan == Scan::NoDirectory) return false;
    }
    if (scan != Scan::Refused) MarkChecked();
    return true;
  }

  std::string HostDir() const {
    std::string dir = root_;
    for (const auto& s : steps_) dir = JoinHost(dir, s.host);
    return dir;
  }

  void Fill(Located& out) const {
    out.dosDir.clear();
    out.dir.clear();
    for (size_t i = 0; i < steps_.size(); ++i) {
      if (i) out.dosDir += '\\';
      out.dosDir += steps_[i].dos;
      out.dir.push_back(steps_[i].host);
    }
  }

 private:
  struct Step {
    std::string dos;
    std::string host;
    bool byHost;  // a step of the current directory: its host name counts
  };

  void MarkChecked() {
    rootChecked_ = true;
    checked_ = steps_.size();
  }

  DiskStatus SettleOneByOne() {
    if (!rootChecked_) {
      DiskStatus ready = disk_.Ready();
      if (ready != DiskStatus::Ok) return ready;
      rootChecked_ = true;
    }
    std::string dir = root_;
    for (size_t i = 0; i < checked_; ++i) dir = JoinHost(dir, steps_[i].host);
    for (; checked_ < steps_.size(); ++checked_) {
      Step& s = steps_[checked_];
      DirEntryInfo e;
      if (s.byHost) {
        DiskStatus st = StepStatus(StatOwnName(root_, dir, s.host, e), e);
        if (st != DiskStatus::Ok) return st;
      } else {
        DiskStatus st = StepStatus(LookUpEntry(cache_, root_, dir, s.dos, e), e);
        if (st != DiskStatus::Ok) return st;
        s.dos = e.dosName;
        s.host = e.host;
      }
      dir = JoinHost(dir, s.host);
    }
    return DiskStatus::Ok;
  }

  FolderDisk& disk_;
  FolderCache& cache_;
  const std::string& root_;
  std::vector<Step> steps_;
  size_t checked_ = 0;  // steps_[0, checked_) are known to be directories
  bool rootChecked_ = false;
};

// A folder's listing as DOS reads it: "." and ".." first below the root,
// then the folder's names; the facts of an entry are stated when asked.
class FolderListing : public DiskListing {
 public:
  FolderListing(std::string root, std::string hostDir, std::string parent, bool dots,
                std::shared_ptr<const FolderNames> names)
      : root_(std::move(root)),
        hostDir_(std::move(hostDir)),
        parent_(std::move(parent)),
        dots_(dots ? 2 : 0),
        names_(std::move(names)) {}

  size_t Count() const override { return dots_ + (names_ ? names_->Size() : 0); }

  const char* DosName(size_t i) const override {
    if (i < dots_) return i == 0 ? "." : "..";
    return names_->At(i - dots_).dosName;
  }

  uint8_t Kind(size_t i) const override {
    if (i < dots_) return dos::AttrDirectory;
    const FolderEntry& e = names_->At(i - dots_);
    return static_cast<uint8_t>((e.host[0] == '.' ? dos::AttrHidden : 0) |
                                (e.directory ? dos::AttrDirectory : 0));
  }

  DiskStatus Facts(size_t i, DiskEntry& entry) const override {
    if (i < dots_) {
      DirEntryInfo e{};
      // ".." is the directory DOS goes up to, not the host's parent of a
      // link. Both are stated while either is to come.
      struct stat other;
      if (Host().Stat(root_, hostDir_, i == 0 ? e.info : other) != 0 ||
          Host().Stat(root_, parent_, i == 0 ? other : e.info) != 0) {
        return StatusOfErrno(errno, false);
      }
      std::snprintf(e.dosName, sizeof e.dosName, "%s", DosName(i));
      entry = EntryOf(e);
      entry.attributes = dos::AttrDirectory;
      return DiskStatus::Ok;
    }
    const FolderEntry& c = names_->At(i - dots_);
    // An entry gone since the listing was read is not found. In a folder
    // whose names are kept (no links) it is stated in its open folder.
    struct stat info;
    int stated = names_->folder ? Host().StatAt(names_->folder->fd, c.host.c_str(), info) : -1;
    if (stated != 0 || S_ISLNK(info.st_mode)) {
      stated = Host().Stat(root_, JoinHost(hostDir_, c.host), info);
    }
    if (stated != 0) return IsRefusal(errno) ? DiskStatus::AccessDenied : DiskStatus::FileNotFound;
    entry.diskName = c.host;
    std::memcpy(entry.dosName, c.dosName, sizeof entry.dosName);
    entry.attributes = DosAttributes(c.host, info);
    entry.size = S_ISDIR(info.st_mode) ? 0 : DosSize(info.st_size);
    stamps_.ToDos(info.st_mtime, entry.stamp.time, entry.stamp.date);
    entry.hostMode = info.st_mode;
    return DiskStatus::Ok;
  }

 private:
  std::string root_;
  std::string hostDir_;
  std::string parent_;
  size_t dots_;
  std::shared_ptr<const FolderNames> names_;
  // Read once for the search: its stamps are local times in one zone.
  mutable LocalStamps stamps_;
};

}  // namespace

void RemoveUnfinishedFiles() {
  for (UnfinishedSlot& slot : Unfinished) {
    if (slot.used) unlinkat(slot.dirFd, slot.name, 0);
  }
}

void RemoveSpareFiles() {
  while (!DisksWithSpares().empty()) DisksWithSpares().back()->RemoveSpare();
}

// --- Files ---

FolderFile::FolderFile(FolderDisk& disk, int descriptor, std::string hostDir, std::string name)
    : fd(descriptor), disk_(disk), hostDir_(std::move(hostDir)), name_(std::move(name)) {
  OpenFolderFiles().push_back(this);
}

FolderFile::~FolderFile() {
  if (new_.dirFd >= 0) DropNewContent();
  Release();
}

bool FolderFile::StartNewContent() {
  if (new_.dirFd >= 0) return false;
  HostFiles& host = Host();
  const std::string& root = disk_.Root();
  // The folder's names kept open and checked in this service are the
  // folder the name is in now: the rename goes through that descriptor.
  std::shared_ptr<const FolderHandle> held = disk_.OpenFolder(hostDir_);
  int dirFd = held ? held->fd : host.Open(root, hostDir_, O_PATH | O_DIRECTORY, 0);
  if (dirFd < 0) return false;
  auto letGo = [&] {
    if (!held) host.Close(dirFd);
  };
  // A file reached through a link (one that stays inside the drive) is
  // written where it is: a rename would put a file in the link's place.
  // The new content takes the permissions of the file it replaces.
  struct stat old;
  if (host.StatAt(dirFd, name_.c_str(), old) != 0 || !S_ISREG(old.st_mode)) {
    letGo();
    return false;
  }
  disk_.RemoveLeftovers(hostDir_);
  const mode_t mode = old.st_mode & 07777;
  int made = -1;
  std::string temp;
  off_t stale = 0;
  if (!held || !disk_.TakeSpare(held, mode, made, temp, stale)) {
    static unsigned counter = 0;
    temp = ".qarv-" + std::to_string(OwnPid()) + "-" + std::to_string(++counter) + ".new";
    disk_.BeforeFolderChange(hostDir_);
    made = host.Open(root, JoinHost(hostDir_, temp), O_RDWR | O_CREAT | O_EXCL, mode & 0777);
    if (made < 0) {
      letGo();
      return false;
    }
    disk_.AfterUnlistedChange(hostDir_);
    NoteUnfinished(dirFd, temp);
    // Made with the permissions where the process's mask leaves them whole.
    if (!CreatedWith(mode)) host.SetMode(made, mode);
  }
  FlushGathered(fd, pending);
  // The old content can be the folder's next spare: where no other name
  // shares it, this handle can write it, and it is ours as a file made now
  // would be.
  const bool spare = held && readWrite && old.st_nlink == 1 && old.st_uid == OwnIds().uid &&
                     old.st_gid == OwnIds().gid && disk_.KeepsSpares();
  if (!spare) host.Close(fd);
  const int oldFd = spare ? fd : -1;
  fd = made;
  position = 0;
  pending = WriteBuffer{};
  pending.room = disk_.RoomIn(hostDir_);
  factsKnown = false;
  new_ = {dirFd, std::move(held), temp, false, oldFd, 0, stale};
  return true;
}

DiskStatus FolderFile::DropStaleBytes() {
  if (new_.staleEnd > new_.end && Host().Truncate(fd, new_.end) != 0) {
    return StatusOfErrno(errno, true);
  }
  new_.staleEnd = 0;
  return DiskStatus::Ok;
}

DiskStatus FolderFile::CutInPlace() {
  if (DiskStatus st = Flush(); st != DiskStatus::Ok) return st;
  if (DiskStatus st = DropStaleBytes(); st != DiskStatus::Ok) return st;
  // A file that another name shares (a hard link, perhaps outside the
  // drive) is never written over in place: the other name would change too.
  struct stat info;
  if (position == 0 && new_.dirFd < 0 && Host().StatOpen(fd, info) == 0 && info.st_nlink > 1) {
    return DiskStatus::AccessDenied;
  }
  if (Host().Truncate(fd, position) != 0) return StatusOfErrno(errno, true);
  new_.end = position;
  return DiskStatus::Ok;
}

DiskStatus FolderFile::PutNewContentInPlace() {
  HostFiles& host = Host();
  disk_.BeforeFolderChange(hostDir_);
  // Swapped, the old content stays under the new one's unfinished name:
  // the folder's spare.
  const bool exchanged =
      new_.oldFd >= 0 && host.ExchangeAt(new_.dirFd, new_.temp.c_str(), name_.c_str()) == 0;
  if (new_.oldFd >= 0 && !exchanged && errno == EINVAL) disk_.RefuseSpares();
  if (!exchanged && host.RenameAt(new_.dirFd, new_.temp.c_str(), name_.c_str()) != 0) {
    return StatusOfErrno(errno, true);
  }
  disk_.AfterUnlistedChange(hostDir_);
  if (exchanged) {
    disk_.KeepSpare({std::move(new_.held), hostDir_, new_.temp, new_.oldFd});
  } else {
    ForgetUnfinished(new_.dirFd, new_.temp);
    if (new_.oldFd >= 0) host.Close(new_.oldFd);
    if (!new_.held) host.Close(new_.dirFd);
  }
  new_ = NewContent{};
  return DiskStatus::Ok;
}

void FolderFile::DropNewContent() {
  disk_.BeforeFolderChange(hostDir_);
  Host().UnlinkAt(new_.dirFd, new_.temp.c_str());
  disk_.AfterUnlistedChange(hostDir_);
  ForgetUnfinished(new_.dirFd, new_.temp);
  if (new_.oldFd >= 0) Host().Close(new_.oldFd);
  if (!new_.held) Host().Close(new_.dirFd);
  new_ = NewContent{};
}

void FolderFile::Release() {
  auto& files = OpenFolderFiles();
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
}

void FolderFile::FlushAll() {
  for (FolderFile* file : OpenFolderFiles()) {
    if (file->pending.length) FlushGathered(file->fd, file->pending);
  }
}

DiskStatus FolderFile::Read(void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  // Writes gathered on any handle are read as written.
  FlushAll();
  if (DiskStatus st = DropStaleBytes(); st != DiskStatus::Ok) return st;
  HostFiles& host = Host();
  // Each read goes from the position the file knows: no seek before it.
  // A host file is a regular file: a read that comes back short has met
  // its end as it is now, and asking again would only find nothing more.
  auto* out = static_cast<uint8_t*>(buffer);
  for (;;) {
    ssize_t n = host.ReadAt(fd, out, count, position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return StatusOfErrno(errno, false);
    done = static_cast<uint16_t>(n);
    position += n;
    return DiskStatus::Ok;
  }
}

DiskStatus FolderFile::Write(const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  if (count == 0) {  // DOS: a write of nothing sets the length
    factsKnown = false;
    // Cut to nothing, the file is written anew.
    if (position == 0 && StartNewContent()) return DiskStatus::Ok;
    return CutInPlace();
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  // Past the end, what lies between is nothing written: no old bytes.
  if (position > new_.end) {
    if (DiskStatus st = DropStaleBytes(); st != DiskStatus::Ok) return st;
  }
  DiskStatus st = disk_.WriteFile(*this, in, count, done);
  if (st == DiskStatus::Ok && done < count && new_.dirFd >= 0 && disk_.CountsItsRoom()) {
    // The disk cannot hold the old content and the new: the new one takes
    // the old one's place now, and the write goes on there.
    if ((st = PutNewContentInPlace()) == DiskStatus::Ok) {
      uint16_t more = 0;
      st = disk_.WriteFile(*this, in + done, static_cast<uint16_t>(count - done), more);
      done = static_cast<uint16_t>(done + more);
    }
  }
  if (done) factsKnown = false;
  if (done < count) new_.lost = true;
  new_.end = std::max(new_.end, position);
  return st;
}

DiskStatus FolderFile::Seek(uint8_t origin, int32_t offset, uint32_t& out) {
  off_t at;
  if (origin == dos::SeekEnd) {
    // The end is the host's: what is gathered goes out before it is asked.
    if (DiskStatus st = Flush(); st != DiskStatus::Ok) return st;
    if (DiskStatus st = DropStaleBytes(); st != DiskStatus::Ok) return st;
    at = Host().Seek(fd, offset, SEEK_END);
  } else {
    // The file knows where it is: reads and writes go from there.
    at = (origin == dos::SeekStart ? 0 : position) + offset;
    if (at < 0) errno = EINVAL;
  }
  // A position before the start of the file is the program's mistake.
  if (at < 0 && errno == EINVAL) return DiskStatus::InvalidFunction;
  if (at < 0) return StatusOfErrno(errno, false);
  position = at;
  out = DosSize(at);
  return DiskStatus::Ok;
}

DiskStatus FolderFile::GetStamp(Stamp& out) {
  if (stampSet) {
    out = stamp;
    return DiskStatus::Ok;
  }
  if (!factsKnown) {
    if (DiskStatus st = Flush(); st != DiskStatus::Ok) return st;
    struct stat facts;
    if (Host().StatOpen(fd, facts) != 0) return StatusOfErrno(errno, false);
    knownStamp = StampOf(facts.st_mtime);
    factsKnown = true;
  }
  out = knownStamp;
  return DiskStatus::Ok;
}

DiskStatus FolderFile::SetStamp(Stamp given) {
  stampSet = true;
  stamp = given;
  return DiskStatus::Ok;
}

DiskStatus FolderFile::Flush() {
  int error = FlushGathered(fd, pending);
  return error ? StatusOfErrno(error, true) : DiskStatus::Ok;
}

int FolderFile::ApplySettings() {
  HostFiles& host = Host();
  if (stampSet) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = FromDosStamp(stamp.time, stamp.date);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (host.SetTimes(fd, times) != 0) return errno;
  }
  if (makeReadOnly) {
    struct stat info;
    if (host.StatOpen(fd, info) != 0 || host.SetMode(fd, info.st_mode & ~0222) != 0) return errno;
  }
  return 0;
}

DiskStatus FolderFile::Close(bool& released) {
  // The writes gathered go out first, the stamps after them. Where either
  // fails, the file stays open, so that Retry repeats them.
  released = false;
  if (DiskStatus st = Flush(); st != DiskStatus::Ok) return st;
  if (DiskStatus st = DropStaleBytes(); st != DiskStatus::Ok) return st;
  if (int error = ApplySettings()) return StatusOfErrno(error, true);
  if (new_.dirFd >= 0) {
    if (new_.lost) {
      DropNewContent();
    } else if (DiskStatus st = PutNewContentInPlace(); st != DiskStatus::Ok) {
      return st;
    }
  }
  const int closing = fd;
  fd = -1;
  Release();
  // The host lets the descriptor go whatever close answers.
  released = true;
  if (Host().Close(closing) == 0 || errno == EINTR) return DiskStatus::Ok;
  switch (errno) {
    case EIO:
    case ENOSPC:
    case EDQUOT: return DiskStatus::WriteFault;
    default: return StatusOfErrno(errno, true);
  }
}

void FolderFile::CloseAtEnd() {
  FlushGathered(fd, pending);
  ApplySettings();
  if (new_.dirFd >= 0) DropNewContent();
  Host().Close(fd);
  fd = -1;
  Release();
}

// --- The disk ---

FolderDisk::FolderDisk(std::string root, MediaType media) : root_(std::move(root)), media_(media) {}

FolderDisk::~FolderDisk() { RemoveSpare(); }

bool FolderDisk::TakeSpare(const std::shared_ptr<const FolderHandle>& held, mode_t mode, int& fd,
                           std::string& name, off_t& length) {
  if (spare_.fd < 0) return false;
  if (spare_.held != held) {
    RemoveSpare();
    return false;
  }
  // The folder's names are the ones kept when the spare was made, checked
  // in this service: its name is still in the folder. A program that still
  // reads the old content (opened before it was swapped out), or a name
  // given to it since elsewhere, would see it change: it is taken only
  // where nothing else has it.
  HostFiles& host = Host();
  struct stat info;
  if (host.StatOpen(spare_.fd, info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    RemoveSpare();
    return false;
  }
  // A lease the host cannot give at all (not merely one another program's
  // open file stands in the way of) will not be given next time either.
  if (host.OnlyOpening(spare_.fd) != 0) {
    if (errno != EAGAIN) RefuseSpares();
    RemoveSpare();
    return false;
  }
  // An access list, a label or any other attribute of the old file would
  // go over to a file that never had it.
  if (host.WithoutAttributes(spare_.fd) != 0) {
    RemoveSpare();
    return false;
  }
  if ((info.st_mode & 07777) != mode && host.SetMode(spare_.fd, mode) != 0) {
    RemoveSpare();
    return false;
  }
  // Its old bytes are written over, and what is left past the new content
  // is cut off when something would see it: no truncation to nothing, with
  // its blocks freed only to be taken again.
  fd = spare_.fd;
  name = spare_.name;
  length = info.st_size;
  spare_ = Spare{};
  std::erase(DisksWithSpares(), this);
  return true;
}

void FolderDisk::KeepSpare(Spare spare) {
  RemoveSpare();
  spare_ = std::move(spare);
  DisksWithSpares().push_back(this);
}

void FolderDisk::RemoveSpare() {
  if (spare_.fd < 0) return;
  HostFiles& host = Host();
  const int dirFd = spare_.held->fd;
  BeforeFolderChange(spare_.hostDir);
  host.UnlinkAt(dirFd, spare_.name.c_str());
  AfterUnlistedChange(spare_.hostDir);
  ForgetUnfinished(dirFd, spare_.name);
  host.Close(spare_.fd);
  spare_ = Spare{};
  std::erase(DisksWithSpares(), this);
}

void FolderDisk::BeginService(uint64_t step) {
  step_ = step;
  // A search's listing serves only the step right after it; held longer, it
  // would make the disk's next change of its folder copy every name.
  if (last_.step != 0 && last_.step + 1 != step) last_ = LastListing{};
  cache_.BeginService(step);
  Host().RecheckRoot(root_);
}

DiskStatus FolderDisk::Ready() {
  struct stat info;
  if (Host().Stat(root_, root_, info) != 0 || !S_ISDIR(info.st_mode)) return DiskStatus::NotReady;
  return DiskStatus::Ok;
}

std::string FolderDisk::HostDirOf(const DiskPlace& place) const {
  std::string dir = root_;
  for (const std::string& part : place) dir = JoinHost(dir, part);
  return dir;
}

std::string FolderDisk::HostPathOf(const DiskPlace& place) const { return HostDirOf(place); }

void FolderDisk::PlaceOfHost(const std::vector<std::string>& hostParts, DiskPlace& place,
                             std::vector<std::string>& dosNames) {
  // Each folder by its own host name: one whose folder cannot be read has
  // its DOS name from the stats of its spellings.
  std::string host = root_;
  for (const std::string& part : hostParts) {
    int refused = 0;
    auto names = cache_.Listing(root_, host, &refused);
    const FolderEntry* found = names ? names->FindHost(part) : nullptr;
    DirEntryInfo unlisted;
    if (found && found->directory) {
      dosNames.push_back(found->dosName);
    } else if (!names && IsRefusal(refused) && FindUnlistedHost(root_, host, part, unlisted) &&
               S_ISDIR(unlisted.info.st_mode)) {
      dosNames.push_back(unlisted.dosName);
    } else {
      return;
    }
    place.push_back(part);
    host = JoinHost(host, part);
  }
}

DiskStatus FolderDisk::Locate(const DosPath& path, Located& out) {
  // A file looked up, listed or opened by name is seen as written so far.
  FolderFile::FlushAll();
  // A step of a search right after the one before, with nothing between,
  // finds its directory where that step did.
  if (!path.from && !path.brokenStep && path.name.empty() && last_.step != 0 &&
      last_.step + 1 == step_ && IsDosDir(path.steps, last_.dosDir)) {
    out.drive = path.drive;
    out.dir = last_.dir;
    out.dosDir = last_.dosDir;
    out.name.clear();
    out.dosName = path.dosName;
    out.found = false;
    out.entry = DiskEntry{};
    return DiskStatus::Ok;
  }
  out = Located{};
  out.drive = path.drive;
  out.name = path.name;
  out.dosName = path.dosName;
  Walk walk(*this, cache_);
  if (path.from) {
    for (const auto& host : *path.from) {
      DiskStatus st = walk.EnterHost(host);
      if (st != DiskStatus::Ok) return st;
    }
  }
  for (const std::string& step : path.steps) {
    DiskStatus st = step == ".." ? walk.Leave() : walk.Enter(step);
    if (st != DiskStatus::Ok) return st;
  }
  // A part that is no name still needs the disk, and the steps before it,
  // to be there: without them the error is theirs.
  if (path.brokenStep) {
    DiskStatus st = walk.Settle();
    return st != DiskStatus::Ok ? st : DiskStatus::PathNotFound;
  }
  Scan scan = Scan::NotFound;
  DirEntryInfo e{};
  const bool lookUp = !path.dosName.empty() && !path.wildcards;
  if (!lookUp || !walk.LookUpLast(path.dosName, scan, e)) {
    DiskStatus st = walk.Settle();
    if (st != DiskStatus::Ok) return st;
    if (lookUp) scan = LookUpEntry(cache_, root_, walk.HostDir(), path.dosName, e);
  }
  walk.Fill(out);
  if (scan == Scan::Refused) return DiskStatus::AccessDenied;
  if (scan == Scan::Found) {
    out.found = true;
    out.entry = EntryOf(e);
  }
  return DiskStatus::Ok;
}

DiskStatus FolderDisk::Enter(const Located& at, DiskPlace& place) {
  place = at.dir;
  if (!at.name.empty()) place.push_back(at.entry.diskName);
  // A directory the host does not let us search cannot be stood in. One
  // whose names are kept is open, and checked in this service: its "." is
  // looked up in it.
  struct stat info;
  auto kept = cache_.Kept(root_, HostDirOf(place));
  if (kept && kept->folder && Host().StatAt(kept->folder->fd, ".", info) == 0) {
    return DiskStatus::Ok;
  }
  if (Host().Stat(root_, JoinHost(HostDirOf(place), "."), info) != 0) {
    return IsRefusal(errno) ? DiskStatus::AccessDenied : DiskStatus::PathNotFound;
  }
  return DiskStatus::Ok;
}

DiskStatus FolderDisk::List(const Located& at, bool goesOn,
                            std::shared_ptr<const DiskListing>& listing) {
  if (goesOn && last_.step != 0 && last_.step + 1 == step_ && last_.dir == at.dir &&
      last_.listing) {
    last_.step = step_;
    listing = last_.listing;
    return DiskStatus::Ok;
  }
  last_ = LastListing{};
  const std::string hostDir = HostDirOf(at.dir);
  int error = 0;
  auto names = cache_.Listing(root_, hostDir, &error);
  if (IsRefusal(error)) return DiskStatus::AccessDenied;
  DiskPlace up = at.dir;
  if (!up.empty()) up.pop_back();
  listing = std::make_shared<FolderListing>(root_, hostDir, HostDirOf(up), !at.dir.empty(),
                                            std::move(names));
  last_ = {step_, at.dosDir, at.dir, listing};
  return DiskStatus::Ok;
}

DiskStatus FolderDisk::Open(const Located& at, uint8_t access, std::unique_ptr<DiskFile>& file) {
  const int flags = access == dos::OpenRead ? O_RDONLY : access == dos::OpenWrite ? O_WRONLY : O_RDWR;
  const std::string host = JoinHost(HostDirOf(at.dir), at.entry.diskName);
  int fd = Host().Open(root_, host, flags, 0);
  if (fd < 0) return StatusOfErrno(errno, access != dos::OpenRead);
  auto opened = std::make_unique<FolderFile>(*this, fd, HostDirOf(at.dir), at.entry.diskName);
  opened->readWrite = access == dos::OpenReadWrite;
  if (access != dos::OpenRead) opened->pending.room = RoomIn(HostDirOf(at.dir));
  // Its stamp from the lookup stands while nothing is written.
  opened->factsKnown = true;
  opened->knownStamp = at.entry.stamp;
  file = std::move(opened);
  return DiskStatus::Ok;
}

DiskStatus FolderDisk::Create(const Located& at, uint8_t attributes,
                              std::unique_ptr<DiskFile>& file) {
  // An existing file of that DOS name is written anew under its host name;
  // a new one takes the name as the program gave it.
  const std::string hostDir = HostDirOf(at.dir);
  const std::string name = at.found ? at.entry.diskName : CreatedHostName(at.name);
  const int flags = O_RDWR | (at.found ? 0 : (O_CREAT | O_EXCL));
  if (!at.found) {
    RemoveLeftovers(hostDir);
    cache_.BeforeChange(root_, hostDir);
  }
  int fd = Host().Open(root_, JoinHost(hostDir, name), flags, 0666);
  // A name that is there on the host though DOS does not see it (a link
  // that leads out of the drive, a device) is not made over.
  if (fd < 0 && errno == EEXIST) return DiskStatus::AccessDenied;
  if (fd < 0) return StatusOfErrno(errno, true);
  if (!at.found) cache_.AfterCreate(root_, hostDir, name, false);
  auto opened = std::make_unique<FolderFile>(*this, fd, hostDir, name);
  opened->readWrite = true;
  opened->pending.room = RoomIn(hostDir);
  // Where no new content can be made beside it, the old one is cut in place.
  if (at.found && !opened->StartNewContent()) {
    DiskStatus st = opened->CutInPlace();
    if (st != DiskStatus::Ok) return st;
  }
  opened->makeReadOnly = (attributes & dos::AttrReadOnly) != 0;
  file = std::move(opened);
  return DiskStatus::Ok;
}

void FolderDisk::RemoveLeftovers(const std::string& hostDir) {
  auto names = cache_.Listing(root_, hostDir);
  if (!names || names->unfinished.empty()) return;
  const std::vector<std::string> unfinished = names->unfinished;
  for (const std::string& name : unfinished) {
    long pid = 0;
    IsUnfinishedName(name, &pid);
    // One of a program that still runs is its own.
    const bool gone = pid == OwnPid() ? !IsOurs(name) : kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    if (!gone) continue;
    cache_.BeforeChange(root_, hostDir);
    if (Host().Unlink(root_, JoinHost(hostDir, name)) == 0) {
      cache_.AfterUnlistedChange(root_, hostDir, &name);
    }
  }
}

std::shared_ptr<KnownRoom> FolderDisk::RoomIn(const std::string& hostDir) {
  if (!room_ || roomDir_ != hostDir) {
    roomDir_ = hostDir;
    room_ = std::make_shared<KnownRoom>();
  }
  return room_;
}

DiskStatus FolderDisk::Delete(const Located& at) {
  const std::string hostDir = HostDirOf(at.dir);
  RemoveLeftovers(hostDir);
  cache_.BeforeChange(root_, hostDir);
  if (Host().Unlink(root_, JoinHost(hostDir, at.entry.diskName)) != 0) {
    return StatusOfErrno(errno, true);
  }
  cache_.AfterRemove(root_, hostDir, at.entry.diskName);
  return DiskStatus::Ok;
}

DiskStatus FolderDisk::SetAttributes(const Located& at, uint8_t attributes) {
  // Only the read-only bit has a place on the host.
  const std::string host = JoinHost(HostDirOf(at.dir), at.entry.diskName);
  mode_t mode = at.entry.hostMode & 07777;
  mode = (attributes & dos::AttrReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
  if (Host().Chmod(root_, host, mode) != 0) return StatusOfErrno(errno, true);
  return DiskStatus::Ok;
}

DiskStatus FolderDisk::MakeDir(const Located& at) {
  if (!RoomForDirectory()) return DiskStatus::AccessDenied;
  const std::string hostDir = HostDirOf(at.dir);
  RemoveLeftovers(hostDir);
  const std::string created = CreatedHostName(at.name);
  cache_.BeforeChange(root_, hostDir);
  if (Host().MakeDir(root_, JoinHost(hostDir, created), 0777) != 0) {
    return StatusOfErrno(errno, true);
  }
  cache_.AfterCreate(root_, hostDir, created, true);
  cache_.AfterMakeFolder(root_, JoinHost(hostDir, created));
  return DiskStatus::Ok;
}

DiskStatus FolderDisk::WriteFile(FolderFile& file, const uint8_t* in, uint16_t count,
                                 uint16_t& done) {
  if (int error = WriteGathered(file.fd, file.pending, file.position, in, count, done)) {
    return StatusOfErrno(error, true);
  }
  return DiskStatus::Ok;
}

DiskStatus FolderDisk::Facts(DiskFacts& facts) {
  DiskStatus ready = Ready();
  if (ready != DiskStatus::Ok) return ready;
  const Geometry g = GeometryOf(media_);
  facts.mediaByte = g.mediaByte;
  facts.bytesPerSector = 512;
  facts.sectorsPerCluster = g.sectorsPerCluster;
  struct statvfs vfs;
  if (Host().DiskSpace(root_, vfs) != 0) return StatusOfErrno(errno, false);
  // DOS counts clusters in 16 bits: a fixed disk shows at most just under
  // 2 GB in clusters of 32K.
  const uint64_t clusterBytes = 64 * 512;
  auto clusters = [&](uint64_t blocks) {
    return static_cast<uint16_t>(std::min<uint64_t>(65524, blocks * vfs.f_frsize / clusterBytes));
  };
  facts.totalClusters = clusters(vfs.f_blocks);
  facts.freeClusters = clusters(vfs.f_bavail);
  return DiskStatus::Ok;
}

// --- TRUENAME ---

bool FolderDisk::CanonicalRoot(std::string& canonical) {
  struct stat info;
  if (Host().Stat(root_, root_, info) != 0) return false;
  if (!canonical_.path.empty() && canonical_.dev == info.st_dev && canonical_.ino == info.st_ino) {
    canonical = canonical_.path;
    return true;
  }
  canonical_ = Canonical{};
  if (Host().RealPath(root_, root_, canonical) != 0) return false;
  canonical_ = {info.st_dev, info.st_ino, canonical};
  return true;
}

// The canonical path of hostDir, a folder beneath the root reached by host
// names, as the host names the folder it resolves to.
bool FolderDisk::CanonicalDir(const std::string& hostDir, std::string& canonical) {
  if (!CanonicalRoot(canonical)) return false;
  if (hostDir.size() <= root_.size()) return true;
  // Through folders whose names are kept, which hold no links, the host
  // names are the canonical ones: no resolution is needed.
  std::string dir = root_;
  std::string rest = hostDir.substr(root_.size());
  std::string canonicalDir = canonical;
  bool kept = true;
  for (size_t at = 0; kept && at < rest.size();) {
    if (rest[at] == '/') {
      ++at;
      continue;
    }
    const size_t end = std::min(rest.find('/', at), rest.size());
    const std::string part = rest.substr(at, end - at);
    auto names = cache_.Kept(root_, dir);
    const FolderEntry* e = names ? names->FindHost(part) : nullptr;
    kept = e && e->directory;
    dir = JoinHost(dir, part);
    canonicalDir = JoinHost(canonicalDir, part);
    at = end;
  }
  if (kept) {
    canonical = canonicalDir;
    return true;
  }
  return Host().RealPath(root_, hostDir, canonical) == 0;
}

DiskStatus FolderDisk::TrueLocation(const Located& at, TruePlace& place) {
  place = TruePlace{};
  std::string hostDir = HostDirOf(at.dir);
  if (!at.found) {
    place.name = at.dosName;
  } else if (at.entry.attributes & dos::AttrDirectory) {
    hostDir = JoinHost(hostDir, at.entry.diskName);  // a directory stands for its place
  } else {
    place.name = at.entry.dosName;
  }
  if (!CanonicalDir(hostDir, place.host)) return DiskStatus::PathNotFound;
  return DiskStatus::Ok;
}

bool FolderDisk::Holds(const TruePlace& place, size_t& depth) {
  std::string root;
  if (place.disk || !CanonicalRoot(root) || !IsBeneath(place.host, root)) return false;
  depth = root.size();
  return true;
}

std::string FolderDisk::DosNamesOf(const TruePlace& place) {
  std::string root;
  if (!CanonicalRoot(root)) return {};
  std::string out;
  std::string dir = root;
  const std::string& host = place.host;
  for (size_t at = root.size(); at < host.size();) {
    if (host[at] == '/') {
      ++at;
      continue;
    }
    const size_t end = std::min(host.find('/', at), host.size());
    const std::string hostPart = host.substr(at, end - at);
    at = end;
    auto names = cache_.Listing(root, dir);
    const FolderEntry* e = names ? names->FindHost(hostPart) : nullptr;
    if (!out.empty()) out += '\\';
    out += e ? e->dosName : hostPart;
    dir = JoinHost(dir, hostPart);
  }
  return out;
}

// --- The floppy folder ---

namespace {

// The clusters of the folder dir and of everything below it. A link is no
// part of a DOS disk: what it leads to is counted where that lies.
uint32_t ClustersBelow(HostFiles& host, const std::string& root, const std::string& dir,
                       uint32_t clusterBytes) {
  int fd = host.Open(root, dir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return 0;
  uint32_t clusters = 0;
  std::vector<std::string> folders;
  host.ReadEntries(fd, [&](const char* name, unsigned char) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    struct stat info;
    if (host.StatAt(fd, name, info) != 0) return;
    if (S_ISREG(info.st_mode)) {
      clusters += static_cast<uint32_t>((info.st_size + clusterBytes - 1) / clusterBytes);
    } else if (S_ISDIR(info.st_mode)) {
      ++clusters;
      folders.push_back(name);
    }
  });
  host.Close(fd);
  for (const auto& folder : folders) {
    clusters += ClustersBelow(host, root, JoinHost(dir, folder), clusterBytes);
  }
  return clusters;
}

}  // namespace

FloppyFolderDisk::Room FloppyFolderDisk::FreeRoom() {
  const Geometry g = GeometryOf(media_);
  const uint32_t clusterBytes = g.sectorsPerCluster * 512u;
  const uint32_t used = ClustersBelow(Host(), root_, root_, clusterBytes);
  return {clusterBytes,
          static_cast<uint16_t>(used >= g.totalClusters ? 0 : g.totalClusters - used)};
}

bool FloppyFolderDisk::RoomForDirectory() { return FreeRoom().freeClusters > 0; }

DiskStatus FloppyFolderDisk::Facts(DiskFacts& facts) {
  DiskStatus ready = Ready();
  if (ready != DiskStatus::Ok) return ready;
  const Geometry g = GeometryOf(media_);
  facts.mediaByte = g.mediaByte;
  facts.bytesPerSector = 512;
  facts.sectorsPerCluster = g.sectorsPerCluster;
  facts.totalClusters = g.totalClusters;
  facts.freeClusters = FreeRoom().freeClusters;
  return DiskStatus::Ok;
}

DiskStatus FloppyFolderDisk::WriteFile(FolderFile& file, const uint8_t* in, uint16_t count,
                                       uint16_t& done) {
  // The disk holds what its clusters hold: past that the write is short.
  if (DiskStatus st = file.Flush(); st != DiskStatus::Ok) return st;
  DiskStatus ready = Ready();
  if (ready != DiskStatus::Ok) return ready;
  struct stat info;
  if (Host().StatOpen(file.fd, info) != 0) return StatusOfErrno(errno, true);
  const Room free = count_.step != 0 && count_.step + 1 == step_ ? count_.room : FreeRoom();
  count_.step = 0;
  const int64_t cluster = free.clusterBytes;
  const int64_t held = (info.st_size + cluster - 1) / cluster;
  const int64_t room = (held + free.freeClusters) * cluster - file.position;
  const auto wanted = static_cast<uint16_t>(std::clamp<int64_t>(room, 0, count));
  if (int error = WriteThrough(file.fd, file.pending, file.position, in, wanted, done)) {
    return StatusOfErrno(error, true);
  }
  const int64_t size = std::max<int64_t>(info.st_size, file.position);
  const int64_t grown = (size + cluster - 1) / cluster - held;
  count_ = {step_, {free.clusterBytes,
                    static_cast<uint16_t>(std::max<int64_t>(0, free.freeClusters - grown))}};
  return DiskStatus::Ok;
}

}  // namespace platform
