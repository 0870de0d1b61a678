// The walk of a DOS path down its drive's disk.
#include <sys/stat.h>

#include "platform/disks/folder_cache.h"
#include "platform/dos/state.h"
#include "platform/pc/ascii.h"
#include "platform/disks/host_files.h"

namespace platform {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> SplitPath(std::string_view s) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || IsSeparator(s[i])) {
      pieces.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

namespace {

bool IsDirectory(const std::string& root, const std::string& hostPath) {
  struct stat info;
  return Host().Stat(root, hostPath, info) == 0 && S_ISDIR(info.st_mode);
}

// A step as DOS sees it: 0 for a directory, 5 where the host refused the
// look, else 3.
uint16_t StepError(Scan scan, const DirEntryInfo& e) {
  if (scan == Scan::Refused) return dos::AccessDenied;
  return scan == Scan::Found && S_ISDIR(e.info.st_mode) ? dos::Success : dos::PathNotFound;
}

// The directory a walk has reached, from the root. A step whose name is its
// own DOS name is taken on trust and checked later, with the steps after it,
// by one stat of their whole host path: the host checks each step on the
// way, as lookups one by one would, and the root is there when anything
// below it is. Only where that stat fails are they looked up one by one,
// which finds the answer a listing gives, and the error.
class Walk {
 public:
  Walk(int drive, std::string root) : drive_(drive), root_(std::move(root)) {}

  // A step down by DOS name: a name that is its own DOS name is trusted
  // for now; any other is looked up in the directory reached.
  uint16_t Enter(const std::string& dosName) {
    if (HostNameIsItsDosName(dosName)) {
      steps_.push_back({dosName, dosName, false});
      return dos::Success;
    }
    uint16_t error = Settle();
    if (error != dos::Success) return error;
    DirEntryInfo e;
    error = StepError(LookUpEntry(root_, HostDir(), dosName, e), e);
    if (error != dos::Success) return error;
    steps_.push_back({e.dosName, e.host, false});
    checked_ = steps_.size();
    return dos::Success;
  }

  // A step of the current directory, which is kept by its host name.
  uint16_t EnterHost(const std::string& host) {
    if (HostNameIsItsDosName(host)) {
      steps_.push_back({host, host, true});
      return dos::Success;
    }
    // Its alias, or the alias of a name in capitals beside it, is known
    // from the whole listing alone.
    uint16_t error = Settle();
    if (error != dos::Success) return error;
    int refused = 0;
    auto names = FolderListing(root_, HostDir(), &refused);
    const FolderEntry* e = names ? names->FindHost(host) : nullptr;
    if (!e || !e->directory) return IsRefusal(refused) ? dos::AccessDenied : dos::PathNotFound;
    steps_.push_back({e->dosName, host, true});
    checked_ = steps_.size();
    return dos::Success;
  }

  // "..": the directory left must be there; at the root ".." stays there.
  uint16_t Leave() {
    if (steps_.empty()) return dos::Success;
    uint16_t error = Settle();
    if (error != dos::Success) return error;
    steps_.pop_back();
    checked_ = steps_.size();
    return dos::Success;
  }

  // Checks the steps taken on trust: 3 when one is not a directory, 5 when
  // the host refuses to look, CriticalPending when the drive has no disk.
  uint16_t Settle() {
    if (rootChecked_ && checked_ == steps_.size()) return dos::Success;
    if (checked_ < steps_.size() && IsDirectory(root_, HostDir())) {
      rootChecked_ = true;
      checked_ = steps_.size();
      return dos::Success;
    }
    return SettleOneByOne();
  }

  // The last part, dosName in its directory, looked up together with the
  // steps taken on trust where it is its own DOS name: found there, the
  // steps are directories; a read of the directory for names that differ in
  // case only, when it is not, checks them too. A lookup the host refuses
  // is the answer too: DOS error 5, whichever step it was. False where the
  // lookup is left to the caller.
  bool LookUpLast(const std::string& dosName, ResolvedPath& out) {
    Scan scan;
    if (LookUpKept(root_, HostDir(), dosName, out.entry, scan)) {
      // Names are kept only of a folder there: the steps are directories.
      MarkChecked();
      out.found = scan == Scan::Found;
      out.refused = scan == Scan::Refused;
      return true;
    }
    if (!HostNameIsItsDosName(dosName)) return false;
    out.entry = DirEntryInfo{};
    scan = StatOwnName(root_, HostDir(), dosName, out.entry);
    if (scan == Scan::NotFound) {
      out.entry = DirEntryInfo{};
      if (dosName.find('~') != std::string::npos) return false;
      scan = ScanOtherCase(root_, HostDir(), dosName, out.entry);
      if (scan == Scan::NoDirectory) return false;
    }
    if (scan != Scan::Refused) MarkChecked();
    out.found = scan == Scan::Found;
    out.refused = scan == Scan::Refused;
    return true;
  }

  std::string HostDir() const {
    std::string dir = root_;
    for (const auto& s : steps_) dir = JoinHost(dir, s.host);
    return dir;
  }

  void Fill(ResolvedPath& out) const {
    out.drive = static_cast<uint8_t>(drive_);
    out.root = root_;
    out.hostDir = HostDir();
    out.dosDir.clear();
    out.hostParts.clear();
    for (size_t i = 0; i < steps_.size(); ++i) {
      if (i) out.dosDir += '\\';
      out.dosDir += steps_[i].dos;
      out.hostParts.push_back(steps_[i].host);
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

  uint16_t SettleOneByOne() {
    if (!rootChecked_) {
      std::string root;
      uint16_t ready = DiskRoot(drive_, root);
      if (ready != dos::Success) return ready;
      rootChecked_ = true;
    }
    std::string dir = root_;
    for (size_t i = 0; i < checked_; ++i) dir = JoinHost(dir, steps_[i].host);
    for (; checked_ < steps_.size(); ++checked_) {
      Step& s = steps_[checked_];
      DirEntryInfo e;
      if (s.byHost) {
        uint16_t error = StepError(StatOwnName(root_, dir, s.host, e), e);
        if (error != dos::Success) return error;
      } else {
        uint16_t error = StepError(LookUpEntry(root_, dir, s.dos, e), e);
        if (error != dos::Success) return error;
        s.dos = e.dosName;
        s.host = e.host;
      }
      dir = JoinHost(dir, s.host);
    }
    return dos::Success;
  }

  int drive_;
  std::string root_;
  std::vector<Step> steps_;
  size_t checked_ = 0;  // steps_[0, checked_) are known to be directories
  bool rootChecked_ = false;
};

}  // namespace

int TakeDrive(std::string_view& path) {
  if (path.size() < 2 || path[1] != ':') return Dos().currentDrive;
  char letter = AsciiUpper(path[0]);
  path.remove_prefix(2);
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

uint16_t ResolvePath(std::string_view path, ResolvedPath& out) {
  // A file looked up, listed or opened by name is seen as written so far.
  FlushAllFiles();
  DosState& dos = Dos();
  out = ResolvedPath{};
  int drive = TakeDrive(path);
  const DriveState* d = DriveOf(drive);
  if (!d) return dos::InvalidDrive;
  Walk walk(drive, d->disks[d->disk]);
  // A part that is no name still needs the disk, and the steps before it,
  // to be there: without them the error is theirs.
  auto failed = [&](uint16_t error) {
    uint16_t settled = walk.Settle();
    return settled != dos::Success ? settled : error;
  };

  if (path.empty() || !IsSeparator(path[0])) {
    for (const auto& host : dos.drives[drive].currentHost) {
      uint16_t error = walk.EnterHost(host);
      if (error != dos::Success) return error;
    }
  }
  auto pieces = SplitPath(path);
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view part = pieces[i];
    bool last = i + 1 == pieces.size();
    if (part.empty()) {
      // A separator at the start, or at the end after a directory.
      if (i == 0 || last) continue;
      return failed(dos::PathNotFound);
    }
    std::string_view trimmed = TrimName(part);
    if (last && trimmed != "." && trimmed != "..") {
      out.name = std::string(trimmed);
      break;
    }
    std::string dosName;
    if (!NormalizeName(part, dosName, false)) return failed(dos::PathNotFound);
    if (dosName == ".") continue;
    uint16_t error = dosName == ".." ? walk.Leave() : walk.Enter(dosName);
    if (error != dos::Success) return error;
  }

  std::string dosName;
  if (!out.name.empty() && NormalizeName(out.name, dosName, false) &&
      walk.LookUpLast(dosName, out)) {
    out.lookedUp = dosName;
  } else {
    out.entry = DirEntryInfo{};
    out.found = false;
    out.refused = false;
    uint16_t error = walk.Settle();
    if (error != dos::Success) return error;
  }
  walk.Fill(out);
  return dos::Success;
}

}  // namespace platform
