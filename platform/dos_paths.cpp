// The walk of a DOS path down its drive's disk.
#include <sys/stat.h>

#include "platform/dos_state.h"

namespace platform {

namespace {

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

// A path whose every directory, from the root, is a name that is its own
// DOS name resolves from one stat of its whole host path: the host checks
// each step on the way, as the walk below would one by one, and the root
// is there when anything below it is. Its last part, when it is such a
// name too, is looked up in the same stat, or with the one read of the
// directory that a name not there needs. False, with nothing decided, where
// that is not enough: the walk then finds the answer, and the error.
bool ResolveAtOnce(std::string_view path, int drive, ResolvedPath& out) {
  const DriveState& d = *DriveOf(drive);
  std::vector<std::string> steps;
  if (path.empty() || !IsSeparator(path[0])) {
    for (const auto& host : Dos().drives[drive].currentHost) {
      if (!HostNameIsItsDosName(host)) return false;
      steps.push_back(host);
    }
  }
  std::string name;
  auto pieces = SplitPath(path);
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view part = pieces[i];
    bool last = i + 1 == pieces.size();
    if (part.empty()) {
      if (i == 0 || last) continue;
      return false;
    }
    std::string_view trimmed = TrimName(part);
    if (last && trimmed != "." && trimmed != "..") {
      name = std::string(trimmed);
      break;
    }
    std::string dosName;
    if (!NormalizeName(part, dosName, false)) return false;
    if (dosName == ".") continue;
    // Leaving a directory that was never checked: the walk checks it.
    if (dosName == "..") {
      if (!steps.empty()) return false;
      continue;
    }
    if (!HostNameIsItsDosName(dosName)) return false;
    steps.push_back(dosName);
  }

  std::string root = d.disks[d.disk];
  std::string hostDir = root;
  for (const auto& step : steps) hostDir = JoinHost(hostDir, step);
  std::string dosName;
  DirEntryInfo entry{};
  bool found = false;
  bool lookedUp = !name.empty() && NormalizeName(name, dosName, false) &&
                  HostNameIsItsDosName(dosName);
  if (lookedUp) {
    found = StatOwnName(hostDir, dosName, entry);
    if (!found) {
      entry = DirEntryInfo{};
      lookedUp = dosName.find('~') == std::string::npos;
      if (lookedUp) {
        Scan scan = ScanOtherCase(hostDir, dosName, entry);
        if (scan == Scan::NoDirectory) return false;
        found = scan == Scan::Found;
      }
    }
  }
  if (!found && !lookedUp) {
    struct stat info;
    if (stat(hostDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  out.drive = static_cast<uint8_t>(drive);
  out.root = std::move(root);
  out.hostDir = std::move(hostDir);
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i) out.dosDir += '\\';
    out.dosDir += steps[i];
  }
  out.hostParts = std::move(steps);
  out.name = std::move(name);
  if (lookedUp) {
    out.lookedUp = std::move(dosName);
    out.found = found;
    out.entry = std::move(entry);
  }
  return true;
}

}  // namespace

uint16_t ResolvePath(std::string_view path, ResolvedPath& out) {
  DosState& dos = Dos();
  out = ResolvedPath{};
  int drive = dos.currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = Upper(path[0]);
    if (letter < 'A' || letter > 'Z') return dos::InvalidDrive;
    drive = letter - 'A';
    path.remove_prefix(2);
  }
  if (!DriveOf(drive)) return dos::InvalidDrive;
  if (ResolveAtOnce(path, drive, out)) return dos::Success;
  out = ResolvedPath{};
  out.drive = static_cast<uint8_t>(drive);
  uint16_t ready = DiskRoot(drive, out.root);
  if (ready != dos::Success) return ready;

  std::vector<std::string> parts;  // the DOS names of the directory
  std::vector<std::string> hostParts;
  auto descend = [&](std::string_view part) -> bool {
    std::string dosName;
    if (!NormalizeName(part, dosName, false)) return false;
    if (dosName == ".") return true;
    if (dosName == "..") {  // at a root ".." stays there
      if (!parts.empty()) {
        parts.pop_back();
        hostParts.pop_back();
      }
      return true;
    }
    std::string hostDir = out.root;
    for (const auto& h : hostParts) hostDir = JoinHost(hostDir, h);
    DirEntryInfo e;
    if (!LookUpEntry(hostDir, dosName, e) || !S_ISDIR(e.info.st_mode)) return false;
    parts.push_back(e.dosName);
    hostParts.push_back(e.host);
    return true;
  };

  if (path.empty() || !IsSeparator(path[0])) {
    std::string hostDir = out.root;
    for (const auto& host : dos.drives[drive].currentHost) {
      std::string dosName;
      if (HostNameIsItsDosName(host)) {
        struct stat info;
        if (stat(JoinHost(hostDir, host).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
          return dos::PathNotFound;
        }
        dosName = host;
      } else {
        // Its alias, or the alias of a name in capitals beside it, is known
        // from the whole listing alone.
        auto entries = ListHostDirectory(hostDir, KindsOnly);
        for (const auto& e : entries) {
          if (e.host == host && S_ISDIR(e.info.st_mode)) dosName = e.dosName;
        }
        if (dosName.empty()) return dos::PathNotFound;
      }
      parts.push_back(dosName);
      hostParts.push_back(host);
      hostDir = JoinHost(hostDir, host);
    }
  }
  auto pieces = SplitPath(path);
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view part = pieces[i];
    bool last = i + 1 == pieces.size();
    if (part.empty()) {
      // A separator at the start, or at the end after a directory.
      if (i == 0 || last) continue;
      return dos::PathNotFound;
    }
    std::string_view trimmed = TrimName(part);
    if (last && trimmed != "." && trimmed != "..") {
      out.name = std::string(trimmed);
      break;
    }
    if (!descend(part)) return dos::PathNotFound;
  }
  out.hostDir = out.root;
  out.hostParts = hostParts;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.dosDir += '\\';
    out.dosDir += parts[i];
    out.hostDir = JoinHost(out.hostDir, hostParts[i]);
  }
  return dos::Success;
}

}  // namespace platform
