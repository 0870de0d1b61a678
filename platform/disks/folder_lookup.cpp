// Host listings as DOS sees them: a host directory's entries under their
// DOS names, as the folder is now, and the lookup of one name in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/disks/folder_lookup.h"

#include "platform/disks/folder_cache.h"
#include "platform/disks/host_files.h"
#include "platform/disks/host_names.h"
#include "platform/pc/ascii.h"

namespace platform {

namespace {

// The facts of the entry name of the open folder hostDir: a link is
// followed beneath the drive's root, and is not there when it leads out.
bool StatEntry(const std::string& root, const std::string& hostDir, int dirFd, const char* name,
               struct stat& info) {
  HostFiles& host = Host();
  if (host.StatAt(dirFd, name, info) != 0) return false;
  if (!S_ISLNK(info.st_mode)) return true;
  return host.Stat(root, JoinHost(hostDir, name), info) == 0;
}

}  // namespace

// The kind of a directory entry: from the directory itself where it says; a
// link or an entry of unknown kind is stated, relative to the open directory
// (no walk of its path for every entry). Devices, pipes and sockets, and
// links that lead out of the drive, are no files of a DOS disk.
bool ListedKind(const std::string& root, const std::string& hostDir, int dirFd, const char* name,
                unsigned char type, struct stat& info) {
  if (type != DT_REG && type != DT_DIR) {
    if (!StatEntry(root, hostDir, dirFd, name, info)) return false;
  } else {
    info.st_mode = type == DT_DIR ? S_IFDIR : S_IFREG;
  }
  return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

namespace {

DirEntryInfo InfoOf(const FolderEntry& e) {
  DirEntryInfo out{};
  out.host = e.host;
  std::memcpy(out.dosName, e.dosName, sizeof out.dosName);
  out.info.st_mode = e.directory ? S_IFDIR : S_IFREG;
  return out;
}

// The facts of entry e of hostDir, stated now: not found when it is gone
// or is no longer a file or a directory.
Scan Stated(const std::string& root, const std::string& hostDir, const FolderNames& names,
            const FolderEntry& e, DirEntryInfo& out) {
  out = InfoOf(e);
  // A folder whose names are kept holds no links: its entry is stated in
  // it, in one call, unless it has become a link since.
  int stated = names.folder ? Host().StatAt(names.folder->fd, e.host.c_str(), out.info) : -1;
  if ((stated != 0 || S_ISLNK(out.info.st_mode)) &&
      Host().Stat(root, JoinHost(hostDir, e.host), out.info) != 0) {
    return IsRefusal(errno) ? Scan::Refused : Scan::NotFound;
  }
  return S_ISREG(out.info.st_mode) || S_ISDIR(out.info.st_mode) ? Scan::Found : Scan::NotFound;
}

}  // namespace

Scan StatOwnName(const std::string& root, const std::string& hostDir, const std::string& dosName,
                 DirEntryInfo& out) {
  if (Host().Stat(root, JoinHost(hostDir, dosName), out.info) != 0) {
    return IsRefusal(errno) ? Scan::Refused : Scan::NotFound;
  }
  if (!(S_ISREG(out.info.st_mode) || S_ISDIR(out.info.st_mode))) return Scan::NotFound;
  out.host = dosName;
  std::snprintf(out.dosName, sizeof out.dosName, "%s", dosName.c_str());
  return Scan::Found;
}

Scan ScanOtherCase(FolderCache& cache, const std::string& root, const std::string& hostDir,
                   const std::string& dosName, DirEntryInfo& out) {
  // Of the names that differ from it in case only, the first in sorted
  // order is the one a listing gives that DOS name.
  int error = 0;
  auto names = cache.Listing(root, hostDir, &error);
  if (!names) return IsRefusal(error) ? FindUnlisted(root, hostDir, dosName, out) : Scan::NoDirectory;
  const FolderEntry* e = names->Find(dosName);
  return e ? Stated(root, hostDir, *names, *e, out) : Scan::NotFound;
}

Scan FindUnlisted(const std::string& root, const std::string& hostDir, const std::string& dosName,
                  DirEntryInfo& out) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < dosName.size(); ++i) {
    if (dosName[i] >= 'A' && dosName[i] <= 'Z') letters.push_back(i);
  }
  if (letters.size() > 11) return Scan::NotFound;  // no 8.3 name
  HostFiles& host = Host();
  int dirFd = host.Open(root, hostDir, O_PATH | O_DIRECTORY, 0);
  if (dirFd < 0) return IsRefusal(errno) ? Scan::Refused : Scan::NotFound;
  // The first letter is the highest bit: counting up goes in sorted order.
  Scan scan = Scan::NotFound;
  for (uint32_t small = 0; small < (1u << letters.size()) && scan == Scan::NotFound; ++small) {
    std::string spelling = dosName;
    for (size_t b = 0; b < letters.size(); ++b) {
      if (small & (1u << (letters.size() - 1 - b))) spelling[letters[b]] = AsciiLower(spelling[letters[b]]);
    }
    const std::string name = CreatedHostName(spelling);
    struct stat info;
    if (host.StatAt(dirFd, name.c_str(), info) != 0) {
      if (IsRefusal(errno)) scan = Scan::Refused;
      continue;
    }
    // A link counts where it stays on the drive, as in a listing.
    if (S_ISLNK(info.st_mode) && host.Stat(root, JoinHost(hostDir, name), info) != 0) continue;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
    out.host = name;
    std::snprintf(out.dosName, sizeof out.dosName, "%s", dosName.c_str());
    out.info = info;
    scan = Scan::Found;
  }
  host.Close(dirFd);
  return scan;
}

bool FindUnlistedHost(const std::string& root, const std::string& hostDir,
                      const std::string& host, DirEntryInfo& out) {
  std::string dosName;
  if (!DosFormOf(host, dosName)) return false;
  return FindUnlisted(root, hostDir, dosName, out) == Scan::Found && out.host == host;
}

bool LookUpKept(FolderCache& cache, const std::string& root, const std::string& hostDir,
                const std::string& dosName, DirEntryInfo& out, Scan& scan) {
  auto names = cache.Kept(root, hostDir);
  if (!names) return false;
  out = DirEntryInfo{};
  // The entry of that very name first, as its own stat finds it.
  const FolderEntry* own = HostNameIsItsDosName(dosName) ? names->FindHost(dosName) : nullptr;
  const FolderEntry* e = own ? own : names->Find(dosName);
  scan = e ? Stated(root, hostDir, *names, *e, out) : Scan::NotFound;
  if (own && scan == Scan::Found) std::snprintf(out.dosName, sizeof out.dosName, "%s", dosName.c_str());
  if (scan == Scan::NotFound) out = DirEntryInfo{};
  return true;
}

Scan LookUpEntry(FolderCache& cache, const std::string& root, const std::string& hostDir,
                 const std::string& dosName, DirEntryInfo& out) {
  out = DirEntryInfo{};
  Scan kept;
  if (LookUpKept(cache, root, hostDir, dosName, out, kept)) return kept;
  if (HostNameIsItsDosName(dosName)) {
    Scan own = StatOwnName(root, hostDir, dosName, out);
    if (own != Scan::NotFound) return own;
    out = DirEntryInfo{};
  }
  // The answer of a fresh listing, as for a name in another case.
  Scan listed = ScanOtherCase(cache, root, hostDir, dosName, out);
  return listed == Scan::NoDirectory ? Scan::NotFound : listed;
}

}  // namespace platform
