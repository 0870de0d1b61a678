// Host listings as DOS sees them: a host directory's entries under their
// DOS names, read afresh, and the lookup of one name in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_state.h"
#include "platform/host_files.h"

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

// The kind of a directory entry: from the directory itself where it says; a
// link or an entry of unknown kind is stated, relative to the open directory
// (no walk of its path for every entry). False for devices, pipes and
// sockets, and for links that lead out of the drive: they are no files of
// a DOS disk.
bool ListedKind(const std::string& root, const std::string& hostDir, int dirFd, const char* name,
                unsigned char type, struct stat& info) {
  if (type != DT_REG && type != DT_DIR) {
    if (!StatEntry(root, hostDir, dirFd, name, info)) return false;
  } else {
    info.st_mode = type == DT_DIR ? S_IFDIR : S_IFREG;
  }
  return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

bool SameIgnoringCase(std::string_view host, const std::string& upper) {
  if (host.size() != upper.size()) return false;
  for (size_t i = 0; i < host.size(); ++i) {
    if (Upper(host[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<DirEntryInfo> ListHostDirectory(const std::string& root, const std::string& hostDir,
                                            std::string_view only, int* error) {
  std::vector<DirEntryInfo> entries;
  if (error) *error = 0;
  HostFiles& host = Host();
  int fd = host.Open(root, hostDir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) {
    if (error) *error = errno;
    return entries;
  }
  host.ReadEntries(fd, [&](const char* name, unsigned char type) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    DirEntryInfo e{};
    if (!ListedKind(root, hostDir, fd, name, type, e.info)) return;
    e.host = name;
    entries.push_back(std::move(e));
  });
  NameEntries(entries);
  // A lookup of one name needs the facts of that entry alone.
  for (DirEntryInfo& e : entries) {
    if (!only.empty() && only != e.dosName) continue;
    struct stat info;
    if (StatEntry(root, hostDir, fd, e.host.c_str(), info)) {
      e.info = info;
    } else if (error && IsRefusal(errno)) {
      *error = errno;
    }
  }
  host.Close(fd);
  return entries;
}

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

Scan ScanOtherCase(const std::string& root, const std::string& hostDir, const std::string& dosName,
                   DirEntryInfo& out) {
  HostFiles& host = Host();
  int fd = host.Open(root, hostDir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return IsRefusal(errno) ? Scan::Refused : Scan::NoDirectory;
  host.ReadEntries(fd, [&](const char* name, unsigned char type) {
    if (!SameIgnoringCase(name, dosName)) return;
    if (!out.host.empty() && out.host < name) return;
    struct stat info;
    if (ListedKind(root, hostDir, fd, name, type, info)) out.host = name;
  });
  Scan result = out.host.empty() ? Scan::NotFound : Scan::Found;
  if (result == Scan::Found) {
    std::snprintf(out.dosName, sizeof out.dosName, "%s", dosName.c_str());
    if (!StatEntry(root, hostDir, fd, out.host.c_str(), out.info)) {
      result = IsRefusal(errno) ? Scan::Refused : Scan::NotFound;
    }
  }
  host.Close(fd);
  return result;
}

Scan LookUpEntry(const std::string& root, const std::string& hostDir, const std::string& dosName,
                 DirEntryInfo& out) {
  out = DirEntryInfo{};
  if (HostNameIsItsDosName(dosName)) {
    Scan own = StatOwnName(root, hostDir, dosName, out);
    if (own != Scan::NotFound) return own;
    if (dosName.find('~') == std::string::npos) {
      out = DirEntryInfo{};
      Scan scan = ScanOtherCase(root, hostDir, dosName, out);
      return scan == Scan::NoDirectory ? Scan::NotFound : scan;
    }
  }
  int error = 0;
  auto entries = ListHostDirectory(root, hostDir, dosName, &error);
  if (IsRefusal(error)) return Scan::Refused;
  const DirEntryInfo* e = FindEntry(entries, dosName);
  if (!e) return Scan::NotFound;
  out = *e;
  return Scan::Found;
}

Scan LookUpName(const ResolvedPath& r, const std::string& dosName, DirEntryInfo& out) {
  if (!r.lookedUp.empty() && r.lookedUp == dosName) {
    out = r.entry;
    return r.refused ? Scan::Refused : r.found ? Scan::Found : Scan::NotFound;
  }
  return LookUpEntry(r.root, r.hostDir, dosName, out);
}

const DirEntryInfo* FindEntry(const std::vector<DirEntryInfo>& entries, std::string_view name) {
  std::string dosName;
  if (!NormalizeName(name, dosName, false)) return nullptr;
  for (const auto& e : entries) {
    if (dosName == e.dosName) return &e;
  }
  return nullptr;
}

}  // namespace platform
