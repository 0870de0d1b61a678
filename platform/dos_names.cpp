// DOS names and paths on host directories: 8.3 names, the aliases of host
// names that are not 8.3 names, and the walk of a DOS path down a drive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "platform/dos_state.h"

namespace platform {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters DOS refuses in a name; the full stop only separates.
bool RefusedInName(unsigned char c) {
  if (c < 0x20) return true;
  return std::strchr(" \"*+,./:;<=>?[\\]|", c) != nullptr && c != 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A name's trailing blanks and a trailing full stop are not part of it.
std::string_view TrimName(std::string_view part) {
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  if (!part.empty() && part.back() == '.' && part != "." && part != "..") {
    part.remove_suffix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  }
  return part;
}

// A host name that DOS can show as it is, in capitals: 8.3, ASCII, and no
// character DOS refuses.
bool IsHostName83(const std::string& host) {
  size_t dot = host.find('.');
  std::string_view base = std::string_view(host).substr(0, dot);
  std::string_view ext =
      dot == std::string::npos ? std::string_view() : std::string_view(host).substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (std::string_view part : {base, ext}) {
    for (char c : part) {
      auto u = static_cast<unsigned char>(c);
      if (u >= 0x80 || RefusedInName(u)) return false;
    }
  }
  return true;
}

std::string UpperString(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = Upper(c);
  return out;
}

// The characters of a host name part as an alias takes them: capitals,
// blanks and full stops left out, one '_' for each character DOS refuses
// (a UTF-8 sequence counts as one).
std::string AliasChars(std::string_view part) {
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    auto c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80) {
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte of the same character
      out += '_';
    } else if (RefusedInName(c)) {
      out += '_';
    } else {
      out += Upper(static_cast<char>(c));
    }
  }
  return out;
}

std::string MakeAlias(const std::string& host, const std::set<std::string>& taken) {
  std::string_view name = host;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  size_t dot = name.rfind('.');
  std::string base = AliasChars(name.substr(0, dot));
  std::string ext = dot == std::string_view::npos ? "" : AliasChars(name.substr(dot + 1));
  if (ext.size() > 3) ext.resize(3);
  // Built by appends: GCC 12 at -O3 warns (-Wrestrict), wrongly, about
  // assigning or prepending string literals here.
  if (base.empty()) base.push_back('_');
  for (unsigned n = 1;; ++n) {
    std::string tail = std::to_string(n);
    std::string alias(base, 0, std::min<size_t>(base.size(), 7 - tail.size()));
    alias += '~';
    alias += tail;
    if (!ext.empty()) {
      alias += '.';
      alias += ext;
    }
    if (!taken.count(alias)) return alias;
  }
}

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

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool NormalizeName(std::string_view part, std::string& dosName, bool allowWildcards) {
  part = TrimName(part);
  if (part == "." || part == "..") {
    dosName = std::string(part);
    return true;
  }
  size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  // DOS cuts a name that is too long to 8.3 without a word.
  if (base.size() > 8) base = base.substr(0, 8);
  if (ext.size() > 3) ext = ext.substr(0, 3);
  for (std::string_view p : {base, ext}) {
    for (char c : p) {
      auto u = static_cast<unsigned char>(c);
      if (allowWildcards && (c == '*' || c == '?')) continue;
      if (RefusedInName(u)) return false;
    }
  }
  dosName.clear();
  for (char c : base) dosName += Upper(c);
  if (!ext.empty()) {
    dosName += '.';
    for (char c : ext) dosName += Upper(c);
  }
  return true;
}

std::string CreatedHostName(std::string_view part) {
  part = TrimName(part);
  size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  std::string out(base.substr(0, 8));
  if (!ext.empty()) {
    out += '.';
    out += ext.substr(0, 3);
  }
  return out;
}

void ToFcbPattern(std::string_view dosName, char (&fcb)[11]) {
  std::memset(fcb, ' ', sizeof fcb);
  size_t dot = dosName.find('.');
  std::string_view base = dosName.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1);
  auto fill = [](std::string_view part, char* out, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) out[j] = '?';
        return;
      }
      out[i] = part[i];
    }
  };
  fill(base, fcb, 8);
  fill(ext, fcb + 8, 3);
}

bool MatchesFcb(const char (&pattern)[11], std::string_view dosName) {
  char name[11];
  if (dosName == "." || dosName == "..") {
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, dosName.data(), dosName.size());
  } else {
    ToFcbPattern(dosName, name);
  }
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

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
  // Aliases are numbered over the host names in sorted order, so an
  // unchanged directory keeps its aliases.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntryInfo& a, const DirEntryInfo& b) { return a.host < b.host; });
  std::set<std::string> taken;
  std::vector<bool> aliased(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string upper = UpperString(entries[i].host);
    // Of names that differ only in case, the first keeps its name.
    if (IsHostName83(entries[i].host) && !taken.count(upper)) {
      taken.insert(upper);
      std::snprintf(entries[i].dosName, sizeof entries[i].dosName, "%s", upper.c_str());
    } else {
      aliased[i] = true;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!aliased[i]) continue;
    std::string alias = MakeAlias(entries[i].host, taken);
    taken.insert(alias);
    std::snprintf(entries[i].dosName, sizeof entries[i].dosName, "%s", alias.c_str());
  }
  // A lookup of one name needs the facts of that entry alone.
  for (DirEntryInfo& e : entries) {
    if (!only.empty() && only != e.dosName) continue;
    struct stat info;
    if (fstatat(dirfd(dir), e.host.c_str(), &info, 0) == 0) e.info = info;
  }
  closedir(dir);
  return entries;
}

// A listing names an 8.3 host name in capitals unless a name that differs
// from it only in case sorts before it; capitals sort before small letters,
// so a host name in capitals always keeps its name, and no alias takes a
// name kept. The lookups below rest on that.
bool HostNameIsItsDosName(const std::string& host) {
  return IsHostName83(host) && UpperString(host) == host;
}

namespace {

// The entry of that very name, when it is a file or a directory: the
// listing's answer for a name that is its own DOS name.
bool StatOwnName(const std::string& hostDir, const std::string& dosName, DirEntryInfo& out) {
  if (stat(JoinHost(hostDir, dosName).c_str(), &out.info) != 0 ||
      !(S_ISREG(out.info.st_mode) || S_ISDIR(out.info.st_mode))) {
    return false;
  }
  out.host = dosName;
  std::snprintf(out.dosName, sizeof out.dosName, "%s", dosName.c_str());
  return true;
}

enum class Scan { Found, NotFound, NoDirectory };

// A name in capitals without a '~', once no entry of that very name is
// there: only a name that differs from it in case can carry it, the first
// of them in sorted order.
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

}  // namespace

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

uint8_t DosAttributes(const std::string& hostName, const struct stat& info) {
  uint8_t attributes = 0;
  if (!hostName.empty() && hostName[0] == '.') attributes |= dos::AttrHidden;
  if (S_ISDIR(info.st_mode)) return attributes | dos::AttrDirectory;
  attributes |= dos::AttrArchive;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= dos::AttrReadOnly;
  return attributes;
}

void ToDosStamp(time_t when, uint16_t& time, uint16_t& date) {
  struct tm t {};
  localtime_r(&when, &t);
  if (t.tm_year < 80) {  // DOS dates begin in 1980
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  if (t.tm_year > 80 + 127) t.tm_year = 80 + 127;
  time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  date = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

namespace {

// The last stamp converted: files copied together mostly share one, and
// mktime reads the zone afresh each time. Kept for the zone it was made in.
struct StampMemo {
  bool valid = false;
  uint16_t time = 0;
  uint16_t date = 0;
  std::string zone;
  time_t when = 0;
};
StampMemo LastStamp;
const RunReset stampReset([] { LastStamp = StampMemo{}; });

}  // namespace

time_t FromDosStamp(uint16_t time, uint16_t date) {
  const char* tz = std::getenv("TZ");
  // An unset TZ and an empty one name different zones.
  const std::string_view zone = tz ? std::string_view(tz) : std::string_view("\0", 1);
  if (LastStamp.valid && LastStamp.time == time && LastStamp.date == date &&
      LastStamp.zone == zone) {
    return LastStamp.when;
  }
  struct tm t {};
  t.tm_year = (date >> 9) + 80;
  t.tm_mon = ((date >> 5) & 0x0F) - 1;
  t.tm_mday = date & 0x1F;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 0x3F;
  t.tm_sec = (time & 0x1F) * 2;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  LastStamp = StampMemo{true, time, date, std::string(zone), when};
  return when;
}

namespace {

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
