// Host listings as DOS sees them: a host directory's entries under their
// DOS names, read afresh, and the lookup of one name in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos_state.h"

namespace platform {

namespace {

// The kind of a directory entry: from the directory itself where it says; a
// link or an entry of unknown kind is stated, relative to the open directory
// (no walk of its path for every entry). False for devices, pipes and
// sockets: they are no files of a DOS disk.
bool ListedKind(int dirFd, const char* name, unsigned char type, struct stat& info) {
  if (type != DT_REG && type != DT_DIR) {
    if (fstatat(dirFd, name, &info, 0) != 0) return false;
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

std::vector<DirEntryInfo> ListHostDirectory(const std::string& hostDir, std::string_view only) {
  std::vector<DirEntryInfo> entries;
  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return entries;
  while (dirent* d = readdir(dir)) {
    std::string host = d->d_name;
    if (host == "." || host == "..") continue;
    DirEntryInfo e{};
    e.host = host;
    if (!ListedKind(dirfd(dir), d->d_name, d->d_type, e.info)) continue;
    entries.push_back(std::move(e));
  }
  NameEntries(entries);
  // A lookup of one name needs the facts of that entry alone.
  for (DirEntryInfo& e : entries) {
    if (!only.empty() && only != e.dosName) continue;
    struct stat info;
    if (fstatat(dirfd(dir), e.host.c_str(), &info, 0) == 0) e.info = info;
  }
  closedir(dir);
  return entries;
}

bool StatOwnName(const std::string& hostDir, const std::string& dosName, DirEntryInfo& out) {
  if (stat(JoinHost(hostDir, dosName).c_str(), &out.info) != 0 ||
      !(S_ISREG(out.info.st_mode) || S_ISDIR(out.info.st_mode))) {
    return false;
  }
  out.host = dosName;
  std::snprintf(out.dosName, sizeof out.dosName, "%s", dosName.c_str());
  return true;
}

Scan ScanOtherCase(const std::string& hostDir, const std::string& dosName, DirEntryInfo& out) {
  // Read with the host's own call into a buffer of ours: opendir would
  // state the directory and allocate a buffer each time.
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Scan::NoDirectory;
  alignas(dirent64) char buffer[16384];
  ssize_t n;
  while ((n = getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
      at += d->d_reclen;
      if (!SameIgnoringCase(d->d_name, dosName)) continue;
      if (!out.host.empty() && out.host < d->d_name) continue;
      struct stat info;
      if (ListedKind(fd, d->d_name, d->d_type, info)) out.host = d->d_name;
    }
  }
  bool found = !out.host.empty();
  if (found) {
    std::snprintf(out.dosName, sizeof out.dosName, "%s", dosName.c_str());
    if (fstatat(fd, out.host.c_str(), &out.info, 0) != 0) found = false;
  }
  close(fd);
  return found ? Scan::Found : Scan::NotFound;
}

bool LookUpEntry(const std::string& hostDir, const std::string& dosName, DirEntryInfo& out) {
  out = DirEntryInfo{};
  if (HostNameIsItsDosName(dosName)) {
    if (StatOwnName(hostDir, dosName, out)) return true;
    if (dosName.find('~') == std::string::npos) {
      out = DirEntryInfo{};
      return ScanOtherCase(hostDir, dosName, out) == Scan::Found;
    }
  }
  auto entries = ListHostDirectory(hostDir, dosName);
  const DirEntryInfo* e = FindEntry(entries, dosName);
  if (!e) return false;
  out = *e;
  return true;
}

bool LookUpName(const ResolvedPath& r, const std::string& dosName, DirEntryInfo& out) {
  if (!r.lookedUp.empty() && r.lookedUp == dosName) {
    out = r.entry;
    return r.found;
  }
  return LookUpEntry(r.hostDir, dosName, out);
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
