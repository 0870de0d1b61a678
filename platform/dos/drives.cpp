// Drives on host directories: their configuration, the current drive and
// directories, and the disk facts (free space, media, removable).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/disks/folder_cache.h"
#include "platform/disks/image_disk.h"
#include "platform/dos/state.h"
#include "platform/pc/ascii.h"
#include "platform/disks/host_files.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

bool IsDirectory(const std::string& path) {
  struct stat info;
  return Host().Stat("/", path, info) == 0 && S_ISDIR(info.st_mode);
}

// A host directory as given, made absolute against the start directory and
// canonical where it exists.
std::string HostDirectory(const std::string& given, const std::string& workingDir) {
  fs::path p(given);
  if (p.is_relative()) p = fs::path(workingDir) / p;
  char resolved[PATH_MAX];
  if (realpath(p.c_str(), resolved)) return resolved;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = AsciiLower(c);
  return s;
}

bool ParseDrive(const std::string& value, const std::string& workingDir, int letter,
                DriveState& drive, std::string& why) {
  std::string paths = value;
  bool floppy = letter < 2, floppyGiven = false, fixedGiven = false;
  MediaType media = MediaType::None;
  size_t colon = value.find(':');
  // Options stand before the first colon; a colon after a slash or a bar is
  // part of a path or of a later disk's own options.
  if (colon != std::string::npos && value.find_first_of("/|") > colon) {
    std::string options = value.substr(0, colon);
    paths = value.substr(colon + 1);
    size_t start = 0;
    for (;;) {
      size_t comma = options.find(',', start);
      std::string option = Lower(options.substr(start, comma - start));
      MediaType given = MediaType::None;
      if (option == "floppy") {
        floppyGiven = true;
      } else if (option == "fixed") {
        fixedGiven = true;
      } else if (option == "ro") {
        drive.readOnly = true;
      } else if ((given = MediaTypeNamed(option)) == MediaType::None) {
        why = "unknown option '" + option + "' (floppy, fixed, 360k, 720k, 1.2m, 1.44m, ro)";
        return false;
      }
      if (given != MediaType::None) {
        if (media != MediaType::None && media != given) {
          why = "more than one media type";
          return false;
        }
        media = given;
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (floppyGiven && fixedGiven) {
    why = "both floppy and fixed";
    return false;
  }
  if (floppyGiven) floppy = true;
  if (fixedGiven) floppy = false;
  if (!floppy && media != MediaType::None) {
    why = "a media type needs a floppy drive";
    return false;
  }
  drive.floppy = floppy;
  drive.media = floppy ? (media == MediaType::None ? MediaType::M144 : media) : MediaType::Fixed;
  // Each disk of a set may be write-protected on its own, as a floppy by its
  // tab: "ro:" before its folder. A folder whose name starts so is given as
  // "./ro:...".
  bool diskProtected = false;
  size_t start = 0;
  for (;;) {
    size_t bar = paths.find('|', start);
    std::string path = paths.substr(start, bar - start);
    bool protectedDisk = Lower(path.substr(0, 3)) == "ro:";
    if (protectedDisk) path.erase(0, 3);
    if (path.empty()) {
      why = "no directory given";
      return false;
    }
    drive.disks.push_back(HostDirectory(path, workingDir));
    drive.diskReadOnly.push_back(protectedDisk);
    diskProtected = diskProtected || protectedDisk;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (drive.readOnly && diskProtected) {
    why = "ro both for the whole drive and for a disk (a disk's own ro: follows the drive's "
          "options, as in floppy:ro:PATH|PATH)";
    return false;
  }
  if (!floppy && drive.disks.size() > 1) {
    why = "a set of disks needs a floppy drive";
    return false;
  }
  // A floppy drive may be empty; a fixed disk is always there.
  if (!floppy && !IsDirectory(drive.disks[0])) {
    why = "'" + drive.disks[0] + "' is not a directory";
    return false;
  }
  if (floppy && !CheckImages(drive, why)) return false;
  drive.present = true;
  return true;
}

// The start drive and directory: the working directory as seen through the
// drive whose host directory is its longest prefix. False, with the reason
// in error, when DOS could not keep it as its current directory.
bool SetStartDirectory(DosState& dos, const std::string& workingDir, std::string& error) {
  std::string cwd = HostDirectory(workingDir.empty() ? "/" : workingDir, "/");
  int best = -1;
  size_t bestLength = 0;
  for (int letter = 0; letter < DriveCount; ++letter) {
    const DriveState& d = dos.drives[letter];
    if (!d.present || d.sharesWith >= 0) continue;
    const std::string& root = d.disks[d.disk];
    if (IsBeneath(cwd, root) && (best < 0 || root.size() > bestLength)) {
      best = letter;
      bestLength = root.size();
    }
  }
  if (best < 0) {
    for (int letter = 2; letter < DriveCount && best < 0; ++letter) {
      if (dos.drives[letter].present) best = letter;
    }
    if (best < 0) best = 0;
    dos.currentDrive = static_cast<uint8_t>(best);
    return true;
  }
  dos.currentDrive = static_cast<uint8_t>(best);
  DriveState& d = dos.drives[best];
  std::string host = d.disks[d.disk];
  std::string rest = cwd.substr(std::min(cwd.size(), host == "/" ? 1 : host.size() + 1));
  std::string dosDir;
  size_t start = 0;
  while (start < rest.size()) {
    size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash - start);
    start = slash == std::string::npos ? rest.size() : slash + 1;
    if (part.empty()) continue;
    auto names = ReadFolderNames(d.disks[d.disk], host);
    const FolderEntry* found = names ? names->FindHost(part) : nullptr;
    if (!found) break;
    std::string next = dosDir.empty() ? std::string() : dosDir + "\\";
    next += found->dosName;
    if (next.size() >= dos::CurrentDirSize) {
      error = "start directory '" + cwd + "': its path on " + static_cast<char>('A' + best) +
              ": is longer than the " + std::to_string(dos::CurrentDirSize - 1) +
              " characters DOS keeps";
      return false;
    }
    dosDir = std::move(next);
    host = JoinHost(host, part);
    d.currentHost.push_back(part);
  }
  d.currentDir = dosDir;
  return true;
}

int LetterOf(uint8_t drive) {  // 0 = default, 1 = A
  return drive == 0 ? Dos().currentDrive : drive - 1;
}

}  // namespace

bool InitDrives(DosState& dos, const MachineConfig& config, std::string& error) {
  const std::string prefix = "QARV_DRIVE_";
  bool cGiven = false;
  for (const auto& [name, value] : config.environment) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string suffix = name.substr(prefix.size());
    if (suffix.size() != 1 || suffix[0] < 'A' || suffix[0] > 'Z') {
      error = name + ": the drive letter must be one of A to Z";
      return false;
    }
    int letter = suffix[0] - 'A';
    std::string why;
    if (!ParseDrive(value, config.hostWorkingDir, letter, dos.drives[letter], why)) {
      error = name + ": " + why;
      return false;
    }
    if (letter == 2) cGiven = true;
  }
  if (!cGiven) {
    DriveState& c = dos.drives[2];
    c.present = true;
    c.media = MediaType::Fixed;
    c.disks = {"/"};
  }
  int floppies = 0;
  for (const auto& d : dos.drives) floppies += d.present && d.floppy;
  DriveState& a = dos.drives[0];
  DriveState& b = dos.drives[1];
  // On a machine with one floppy drive, DOS makes B: the same drive as A:.
  if (!b.present && a.present && a.floppy && floppies == 1) {
    b.present = true;
    b.floppy = true;
    b.media = a.media;
    b.readOnly = a.readOnly;
    b.sharesWith = 0;
  }
  int highest = 0;
  for (int letter = 0; letter < DriveCount; ++letter) {
    if (dos.drives[letter].present) highest = letter + 1;
  }
  dos.lastDrive = static_cast<uint8_t>(std::max(5, highest));
  return SetStartDirectory(dos, config.hostWorkingDir, error);
}

bool EnterStartPath(const MachineConfig& config, std::string& error) {
  auto it = config.environment.find("QARV_START");
  if (it == config.environment.end()) return true;
  const std::string& path = it->second;
  const std::string name = "QARV_START: '" + path + "' ";
  char letter = path.size() >= 2 && path[1] == ':' ? AsciiUpper(path[0]) : '\0';
  if (letter < 'A' || letter > 'Z') {
    error = name + "is no DOS path with its drive, such as A:\\";
    return false;
  }
  const int drive = letter - 'A';
  if (!DriveOf(drive)) {
    error = name + "names a drive that does not exist";
    return false;
  }
  uint16_t answer = dos::ChangeDir(path);
  if (answer == dos::PathNotFound) {
    error = name + "is no directory on its drive";
    return false;
  }
  if (answer != dos::Success) {
    error = name + "cannot be reached (DOS error " + std::to_string(answer) + ")";
    return false;
  }
  dos::SetDrive(static_cast<uint8_t>(drive));
  return true;
}

void InsertNextDisk(Machine& machine, int letter) {
  if (!machine.dos) return;
  DosState& dos = *machine.dos;
  DriveState& named = dos.drives[letter];
  if (!named.present) return;
  int physical = named.sharesWith >= 0 ? named.sharesWith : letter;
  DriveState& d = dos.drives[physical];
  if (d.disks.size() < 2) return;
  d.disk = (d.disk + 1) % d.disks.size();
  d.image.reset();  // the disk taken out: its FAT is written, its file closed
  // A new disk: every letter of the drive starts at its root.
  for (auto& other : dos.drives) {
    if (&other == &d || other.sharesWith == physical) {
      other.currentDir.clear();
      other.currentHost.clear();
    }
  }
}

std::string DiskSetStatus(const Machine& machine) {
  if (!machine.dos) return {};
  std::string status;
  for (int letter = 0; letter < DriveCount; ++letter) {
    const DriveState& d = machine.dos->drives[letter];
    if (!d.present || d.sharesWith >= 0 || d.disks.size() < 2) continue;
    const std::string& host = d.disks[d.disk];
    std::string folder = host == "/" ? host : host.substr(host.rfind('/') + 1);
    if (!status.empty()) status += "   ";
    status += std::string(1, static_cast<char>('A' + letter)) + ": " + folder + " (" +
              std::to_string(d.disk + 1) + " of " + std::to_string(d.disks.size()) +
              (d.DiskWriteProtected() ? ", write-protected)" : ")");
  }
  return status;
}

MediaType MediaTypeNamed(std::string_view name) {
  if (name == "360k") return MediaType::K360;
  if (name == "720k") return MediaType::K720;
  if (name == "1.2m") return MediaType::M12;
  if (name == "1.44m") return MediaType::M144;
  return MediaType::None;
}

DriveState* DriveOf(int letter) {
  if (letter < 0 || letter >= DriveCount) return nullptr;
  DosState& dos = Dos();
  DriveState& d = dos.drives[letter];
  if (!d.present) return nullptr;
  return d.sharesWith >= 0 ? &dos.drives[d.sharesWith] : &d;
}

uint16_t DiskRoot(int letter, std::string& root) {
  DriveState* d = DriveOf(letter);
  if (!d) return dos::InvalidDrive;
  root = d->disks[d->disk];
  struct stat info;
  if (Host().Stat(root, root, info) != 0 || !S_ISDIR(info.st_mode)) return RaiseCritical(static_cast<uint8_t>(letter), dos::CriticalNotReady, false);
  return dos::Success;
}

bool WriteProtected(int letter) {
  DriveState* d = DriveOf(letter);
  return d && d->DiskWriteProtected();
}

Geometry GeometryOf(MediaType media) {
  switch (media) {
    case MediaType::K360: return {0xFD, 2, 354};
    case MediaType::K720: return {0xF9, 2, 713};
    case MediaType::M12: return {0xF9, 1, 2371};
    case MediaType::M144: return {0xF0, 1, 2847};
    default: return {0xF8, 64, 0};
  }
}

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

FloppyRoom FloppyFree(MediaType media, const std::string& root) {
  const Geometry g = GeometryOf(media);
  const uint32_t clusterBytes = g.sectorsPerCluster * 512u;
  const uint32_t used = ClustersBelow(Host(), root, root, clusterBytes);
  return {clusterBytes, static_cast<uint16_t>(used >= g.totalClusters ? 0 : g.totalClusters - used)};
}

}  // namespace platform

namespace dos {

using platform::Dos;
using platform::DosState;
using platform::Service;

uint8_t GetDrive() {
  platform::CheckBreak();
  return Dos().currentDrive;
}

uint8_t SetDrive(uint8_t drive) {
  platform::CheckBreak();
  DosState& dos = Dos();
  if (platform::DriveOf(drive)) dos.currentDrive = drive;
  return dos.lastDrive;
}

uint16_t GetCurrentDir(uint8_t drive, char* buffer) {
  return Service([&]() -> uint16_t {
    int letter = platform::LetterOf(drive);
    if (!platform::DriveOf(letter)) return InvalidDrive;
    platform::DriveState& d = Dos().drives[letter];
    if (platform::OnImage(letter)) {
      std::snprintf(buffer, CurrentDirSize, "%s", d.currentDir.c_str());
      return Success;
    }
    // Its DOS names as they are now; when the directory has gone, the names
    // it had.
    platform::ResolvedPath r;
    uint16_t error = platform::ResolvePath(std::string(1, static_cast<char>('A' + letter)) + ":.", r);
    if (error == Success && r.dosDir.size() < CurrentDirSize) d.currentDir = r.dosDir;
    std::snprintf(buffer, CurrentDirSize, "%s", d.currentDir.c_str());
    return Success;
  });
}

uint16_t ChangeDir(std::string_view path) {
  return Service([&]() -> uint16_t {
    if (platform::OnImage(platform::LetterOfPath(path))) return platform::ImageChangeDir(path);
    platform::ResolvedPath r;
    uint16_t error = platform::ResolvePath(path, r);
    if (error != Success) return error;
    std::string dosDir = r.dosDir;
    std::vector<std::string> hostParts = r.hostParts;
    if (!r.name.empty()) {
      std::string dosName;
      platform::DirEntryInfo e;
      if (!platform::NormalizeName(r.name, dosName, false)) return PathNotFound;
      platform::Scan scan = platform::LookUpName(r, dosName, e);
      if (scan == platform::Scan::Refused) return AccessDenied;
      if (scan != platform::Scan::Found || !S_ISDIR(e.info.st_mode)) return PathNotFound;
      if (!dosDir.empty()) dosDir += '\\';
      dosDir += e.dosName;
      hostParts.push_back(e.host);
    }
    if (dosDir.size() >= CurrentDirSize) return PathNotFound;
    // A directory the host does not let us search cannot be stood in.
    std::string hostDir = r.root;
    for (const auto& part : hostParts) hostDir = platform::JoinHost(hostDir, part);
    struct stat info;
    if (platform::Host().Stat(r.root, platform::JoinHost(hostDir, "."), info) != 0) {
      return platform::IsRefusal(errno) ? AccessDenied : PathNotFound;
    }
    platform::DriveState& d = Dos().drives[r.drive];
    d.currentDir = dosDir;
    d.currentHost = std::move(hostParts);
    return Success;
  });
}

namespace {

// The canonical path of a drive's folder: the one found before while its
// path names the same folder (one stat), else realpath's.
bool CanonicalFolder(const std::string& folder, std::string& canonical) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) return false;
  auto& known = Dos().canonicalFolders;
  for (auto it = known.begin(); it != known.end(); ++it) {
    if (it->path != folder) continue;
    if (it->dev == info.st_dev && it->ino == info.st_ino) {
      canonical = it->canonical;
      return true;
    }
    known.erase(it);
    break;
  }
  char resolved[PATH_MAX];
  if (!realpath(folder.c_str(), resolved)) return false;
  canonical = resolved;
  known.push_back({folder, info.st_dev, info.st_ino, canonical});
  return true;
}

// The canonical path of hostDir, a folder beneath root reached by host
// names: the root's own with those names, where none of them is a link.
bool CanonicalDir(const std::string& root, const std::string& hostDir, std::string& canonical) {
  if (!CanonicalFolder(root, canonical)) return false;
  if (hostDir.size() <= root.size()) return true;
  const std::string below = hostDir.substr(root.size() + (root == "/" ? 0 : 1));
  std::string dir = root;
  for (const auto& part : std::filesystem::path(below)) {
    const std::string name = part.string();
    if (name.empty()) continue;
    dir = platform::JoinHost(dir, name);
    struct stat info;
    if (lstat(dir.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode)) {
      char resolved[PATH_MAX];
      if (!realpath(hostDir.c_str(), resolved)) return false;
      canonical = resolved;
      return true;
    }
    canonical = platform::JoinHost(canonical, name);
  }
  return true;
}

}  // namespace

uint16_t TrueName(std::string_view path, char* buffer) {
  return Service([&]() -> uint16_t {
    if (platform::OnImage(platform::LetterOfPath(path))) return platform::ImageTrueName(path, buffer);
    platform::ResolvedPath r;
    uint16_t error = platform::ResolvePath(path, r);
    if (error != Success) return error;
    std::string name;
    std::string hostDir = r.hostDir;
    if (!r.name.empty()) {
      std::string dosName;
      if (!platform::NormalizeName(r.name, dosName, false)) return FileNotFound;
      platform::DirEntryInfo e;
      platform::Scan scan = platform::LookUpName(r, dosName, e);
      if (scan == platform::Scan::Refused) return AccessDenied;
      if (scan != platform::Scan::Found) {
        name = dosName;
      } else if (S_ISDIR(e.info.st_mode)) {
        hostDir = platform::JoinHost(hostDir, e.host);  // a directory stands for its place
      } else {
        name = e.dosName;
      }
    }
    std::string host;
    if (!CanonicalDir(r.root, hostDir, host)) return PathNotFound;

    // The drive whose disk holds the directory most closely.
    int best = r.drive;
    std::string bestRoot;
    for (int letter = 0; letter < platform::DriveCount; ++letter) {
      const platform::DriveState& d = Dos().drives[letter];
      if (!d.present || d.sharesWith >= 0) continue;
      std::string root;
      if (!CanonicalFolder(d.disks[d.disk], root)) continue;
      if (platform::IsBeneath(host, root) && (bestRoot.empty() || root.size() > bestRoot.size())) {
        best = letter;
        bestRoot = root;
      }
    }
    if (bestRoot.empty()) return PathNotFound;

    std::string out = std::string(1, static_cast<char>('A' + best)) + ":\\";
    std::string dir = bestRoot;
    for (const auto& part : std::filesystem::path(host.substr(bestRoot.size())).relative_path()) {
      std::string hostPart = part.string();
      if (hostPart.empty()) continue;
      auto names = platform::FolderListing(bestRoot, dir);
      const platform::FolderEntry* e = names ? names->FindHost(hostPart) : nullptr;
      if (out.back() != '\\') out += '\\';
      out += e ? e->dosName : hostPart;
      dir = platform::JoinHost(dir, hostPart);
    }
    if (!name.empty()) {
      if (out.back() != '\\') out += '\\';
      out += name;
    }
    if (out.size() >= CurrentDirSize) return PathNotFound;
    std::snprintf(buffer, CurrentDirSize, "%s", out.c_str());
    return Success;
  });
}

uint16_t MakeDir(std::string_view path) {
  return Service([&]() -> uint16_t {
    if (platform::OnImage(platform::LetterOfPath(path))) return platform::ImageMakeDir(path);
    platform::ResolvedPath r;
    uint16_t error = platform::ResolvePath(path, r);
    if (error != Success) return error;
    std::string dosName;
    if (r.name.empty() || !platform::NormalizeName(r.name, dosName, false)) return PathNotFound;
    platform::DirEntryInfo existing;
    if (platform::LookUpName(r, dosName, existing) != platform::Scan::NotFound) return AccessDenied;
    if (platform::WriteProtected(r.drive)) {
      return platform::RaiseCritical(r.drive, CriticalWriteProtected, true);
    }
    platform::DriveState* d = platform::DriveOf(r.drive);
    // A directory takes a cluster.
    if (d->floppy && platform::FloppyFree(d->media, r.root).freeClusters == 0) return AccessDenied;
    const std::string created = platform::CreatedHostName(r.name);
    std::string host = platform::JoinHost(r.hostDir, created);
    platform::BeforeFolderChange(r.root, r.hostDir);
    if (platform::Host().MakeDir(r.root, host, 0777) != 0) return platform::HostError(errno, r.drive, true);
    platform::AfterFolderCreate(r.root, r.hostDir, created, true);
    return Success;
  });
}

uint16_t GetDiskFree(uint8_t drive, DiskFree& info) {
  return Service([&]() -> uint16_t {
    int letter = platform::LetterOf(drive);
    if (platform::OnImage(letter)) {
      platform::fat::Facts facts;
      uint16_t error = platform::ImageDiskFacts(letter, facts);
      if (error != Success) return error;
      info.sectorsPerCluster = facts.sectorsPerCluster;
      info.freeClusters = facts.freeClusters;
      info.bytesPerSector = facts.bytesPerSector;
      info.totalClusters = facts.totalClusters;
      return Success;
    }
    std::string root;
    uint16_t error = platform::DiskRoot(letter, root);
    if (error != Success) return error;
    platform::DriveState* d = platform::DriveOf(letter);
    auto g = platform::GeometryOf(d->media);
    info.bytesPerSector = 512;
    info.sectorsPerCluster = g.sectorsPerCluster;
    if (d->floppy) {
      info.totalClusters = g.totalClusters;
      info.freeClusters = platform::FloppyFree(d->media, root).freeClusters;
      return Success;
    }
    struct statvfs vfs;
    if (platform::Host().DiskSpace(root, vfs) != 0) return platform::HostError(errno, static_cast<uint8_t>(letter), false);
    // DOS counts clusters in 16 bits: a fixed disk shows at most just under
    // 2 GB in clusters of 32K.
    const uint64_t clusterBytes = 64 * 512;
    auto clusters = [&](uint64_t blocks) {
      return static_cast<uint16_t>(std::min<uint64_t>(65524, blocks * vfs.f_frsize / clusterBytes));
    };
    info.totalClusters = clusters(vfs.f_blocks);
    info.freeClusters = clusters(vfs.f_bavail);
    return Success;
  });
}

uint16_t GetAllocationInfo(uint8_t drive, AllocationInfo& info) {
  DiskFree free{};
  uint16_t error = GetDiskFree(drive, free);
  if (error != Success) return error;
  const int letter = platform::LetterOf(drive);
  platform::DriveState* d = platform::DriveOf(letter);
  info.mediaByte = platform::GeometryOf(d->media).mediaByte;
  if (platform::OnImage(letter)) {  // the image's own, from its BPB
    platform::fat::Facts facts;
    error = Service([&] { return platform::ImageDiskFacts(letter, facts); });
    if (error != Success) return error;
    info.mediaByte = facts.mediaByte;
  }
  info.sectorsPerCluster = static_cast<uint8_t>(free.sectorsPerCluster);
  info.bytesPerSector = free.bytesPerSector;
  info.totalClusters = free.totalClusters;
  return Success;
}

uint16_t IsRemovable(uint8_t drive, uint16_t& answer) {
  return Service([&]() -> uint16_t {
    platform::DriveState* d = platform::DriveOf(platform::LetterOf(drive));
    if (!d) return InvalidDrive;
    answer = d->floppy ? 0 : 1;
    return Success;
  });
}

}  // namespace dos
