// Drives and the disks in them: their configuration, the current drive and
// directories, TRUENAME, making directories, and the disk facts (free
// space, media, removable).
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

#include "platform/disks/folder_disk.h"
#include "platform/disks/host_files.h"
#include "platform/disks/host_names.h"
#include "platform/disks/image_disk.h"
#include "platform/dos/state.h"
#include "platform/pc/ascii.h"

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

// An image's path as the disk keeps it: canonical, the user's own link
// resolved now, once; for a blank image not made yet, its folder's.
std::string ImagePlace(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return path;
  if (!realpath(path.substr(0, slash).c_str(), resolved)) return path;
  return std::string(resolved) + path.substr(slash);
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
  // A folder whose name holds a bar writes it doubled: "||" is one bar of
  // a name, a single one separates the disks of a set.
  bool diskProtected = false;
  size_t start = 0;
  for (;;) {
    size_t bar = start;
    std::string path;
    for (; bar < paths.size(); ++bar) {
      if (paths[bar] != '|') {
        path += paths[bar];
      } else if (bar + 1 < paths.size() && paths[bar + 1] == '|') {
        path += '|';
        ++bar;
      } else {
        break;
      }
    }
    if (bar >= paths.size()) bar = std::string::npos;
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
    why = "a set of disks (folders separated by |) needs a floppy drive; a folder whose name "
          "holds | is written with ||";
    return false;
  }
  // A floppy drive may be empty; a fixed disk is always there.
  if (!floppy && !IsDirectory(drive.disks[0])) {
    why = "'" + drive.disks[0] + "' is not a directory";
    return false;
  }
  for (size_t i = 0; i < drive.disks.size(); ++i) {
    const std::string& path = drive.disks[i];
    const bool writable = !drive.readOnly && !drive.diskReadOnly[i];
    if (floppy && IsImagePath(path)) {
      if (!CheckImage(path, drive.media, why)) return false;
      drive.diskSet.push_back(std::make_unique<ImageDisk>(ImagePlace(path), drive.media, writable));
    } else if (floppy) {
      drive.diskSet.push_back(std::make_unique<FloppyFolderDisk>(path, drive.media));
    } else {
      drive.diskSet.push_back(std::make_unique<FolderDisk>(path, drive.media));
    }
  }
  drive.present = true;
  return true;
}

// Two drives that name one image file (by its device and inode where it
// exists, else by its canonical path) hold one disk: a FAT held twice
// would be written over the other's changes.
void ShareImages(DosState& dos) {
  struct Known {
    std::string place;
    dev_t dev;
    ino_t ino;
    bool exists;
    std::shared_ptr<Disk> disk;
  };
  std::vector<Known> known;
  for (DriveState& d : dos.drives) {
    for (size_t i = 0; i < d.diskSet.size(); ++i) {
      auto* image = dynamic_cast<ImageDisk*>(d.diskSet[i].get());
      if (!image) continue;
      Known k{ImagePlace(d.disks[i]), 0, 0, false, d.diskSet[i]};
      struct stat info;
      if (Host().Stat("/", k.place, info) == 0) {
        k.exists = true;
        k.dev = info.st_dev;
        k.ino = info.st_ino;
      }
      auto same = std::find_if(known.begin(), known.end(), [&](const Known& other) {
        return k.exists ? other.exists && other.dev == k.dev && other.ino == k.ino
                        : other.place == k.place;
      });
      if (same == known.end()) {
        known.push_back(std::move(k));
        continue;
      }
      static_cast<ImageDisk&>(*same->disk).AlsoWritable(!d.readOnly && !d.diskReadOnly[i]);
      d.diskSet[i] = same->disk;
    }
  }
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
    const std::string root = d.diskSet[d.disk]->HostFolder();
    if (!root.empty() && IsBeneath(cwd, root) && (best < 0 || root.size() > bestLength)) {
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
  const std::string root = d.diskSet[d.disk]->HostFolder();
  std::string rest = cwd.substr(std::min(cwd.size(), root == "/" ? 1 : root.size() + 1));
  std::vector<std::string> hostParts;
  size_t start = 0;
  while (start < rest.size()) {
    size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash - start);
    start = slash == std::string::npos ? rest.size() : slash + 1;
    if (!part.empty()) hostParts.push_back(std::move(part));
  }
  std::vector<std::string> dosNames;
  d.diskSet[d.disk]->PlaceOfHost(hostParts, d.currentPlace, dosNames);
  if (d.currentPlace.size() < hostParts.size()) {
    // The folder whose listing would have given the next one its DOS name.
    std::string folder = root;
    for (const std::string& part : d.currentPlace) folder = folder == "/" ? "/" + part : folder + "/" + part;
    error = "start directory '" + cwd + "': the folder '" + folder + "' cannot be read; " +
            "give the start directory a drive of its own (QARV_DRIVE_D=.)";
    return false;
  }
  std::string dosDir;
  for (const std::string& name : dosNames) {
    std::string next = dosDir.empty() ? std::string() : dosDir + "\\";
    next += name;
    if (next.size() >= dos::CurrentDirSize) {
      error = "start directory '" + cwd + "': its path on " + static_cast<char>('A' + best) +
              ": is longer than the " + std::to_string(dos::CurrentDirSize - 1) +
              " characters DOS keeps";
      return false;
    }
    dosDir = std::move(next);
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
    c.diskReadOnly = {false};
    c.diskSet.push_back(std::make_unique<FolderDisk>("/", MediaType::Fixed));
  }
  ShareImages(dos);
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
  d.diskSet[d.disk]->Eject();  // the disk taken out: an image's FAT is written
  d.disk = (d.disk + 1) % d.disks.size();
  // A new disk: every letter of the drive starts at its root.
  for (auto& other : dos.drives) {
    if (&other == &d || other.sharesWith == physical) {
      other.currentDir.clear();
      other.currentPlace.clear();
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

DriveState* DriveOf(int letter) {
  if (letter < 0 || letter >= DriveCount) return nullptr;
  DosState& dos = Dos();
  DriveState& d = dos.drives[letter];
  if (!d.present) return nullptr;
  return d.sharesWith >= 0 ? &dos.drives[d.sharesWith] : &d;
}

uint16_t DiskIn(int letter, Disk*& disk) {
  DriveState* d = DriveOf(letter);
  if (!d) return dos::InvalidDrive;
  disk = d->diskSet[d->disk].get();
  Begin(*disk);
  return dos::Success;
}

void Begin(Disk& disk) {
  DosState& dos = Dos();
  for (Disk* begun : dos.begun) {
    if (begun == &disk) return;
  }
  disk.BeginService(dos.steps);
  dos.begun.push_back(&disk);
}

bool WriteProtected(int letter) {
  DriveState* d = DriveOf(letter);
  return d && d->DiskWriteProtected();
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

namespace {

// The current directory is kept by host names that are their own DOS
// names, and its DOS path is them.
bool OwnNames(const platform::DriveState& d) {
  for (const std::string& part : d.currentPlace) {
    if (!platform::HostNameIsItsDosName(part)) return false;
  }
  return platform::IsDosDir(d.currentPlace, d.currentDir);
}

}  // namespace

uint16_t GetCurrentDir(uint8_t drive, char* buffer) {
  return Service([&]() -> uint16_t {
    int letter = platform::LetterOf(drive);
    if (!platform::DriveOf(letter)) return InvalidDrive;
    platform::DriveState& d = Dos().drives[letter];
    // Its DOS names as they are now; when the directory has gone, the names
    // it had. On a host folder, a directory whose every folder is its own
    // DOS name has those names either way, and the disk need not be
    // looked at.
    const platform::DriveState* physical = platform::DriveOf(letter);
    if (physical->diskSet[physical->disk]->HostFolder().empty() || !OwnNames(d)) {
      platform::Disk* disk;
      platform::Located at;
      uint16_t error = platform::LocatePath(std::string(1, static_cast<char>('A' + letter)) + ":.",
                                            false, disk, at);
      if (error == Success && at.dosDir.size() < CurrentDirSize) d.currentDir = at.dosDir;
    }
    std::snprintf(buffer, CurrentDirSize, "%s", d.currentDir.c_str());
    return Success;
  });
}

uint16_t ChangeDir(std::string_view path) {
  return Service([&]() -> uint16_t {
    platform::Disk* disk;
    platform::Located at;
    uint16_t error = platform::LocatePath(path, false, disk, at);
    if (error != Success) return error;
    std::string dosDir = at.dosDir;
    if (!at.name.empty()) {
      if (at.dosName.empty() || !at.found || !(at.entry.attributes & AttrDirectory)) {
        return PathNotFound;
      }
      if (!dosDir.empty()) dosDir += '\\';
      dosDir += at.entry.dosName;
    }
    if (dosDir.size() >= CurrentDirSize) return PathNotFound;
    platform::DiskPlace place;
    error = platform::Answer(disk->Enter(at, place), at.drive, false);
    if (error != Success) return error;
    platform::DriveState& d = Dos().drives[at.drive];
    d.currentDir = std::move(dosDir);
    d.currentPlace = std::move(place);
    return Success;
  });
}

uint16_t TrueName(std::string_view path, char* buffer) {
  return Service([&]() -> uint16_t {
    platform::Disk* disk;
    platform::Located at;
    uint16_t error = platform::LocatePath(path, false, disk, at);
    if (error != Success) return error;
    if (!at.name.empty() && at.dosName.empty()) return FileNotFound;
    platform::TruePlace place;
    error = platform::Answer(disk->TrueLocation(at, place), at.drive, false);
    if (error != Success) return error;
    // The drive whose disk holds the place most closely (the longest root;
    // of equal ones the first letter): B: of a single floppy drive is A:, a
    // drive inside another's folder is named through the innermost. Every
    // disk of a kind that may hold the place is looked at, since its root
    // may have become any folder since the last service; a disk of another
    // kind (an image for a host place) is not, nor one that could not hold
    // it more closely than the best found even if its root had become the
    // place itself (a place right in the located drive's root, for every
    // drive after it).
    platform::Disk* best = nullptr;
    int bestLetter = at.drive;
    size_t bestDepth = 0;
    const size_t deepest = disk->DeepestHold(place);
    auto look = [&](int letter, platform::Disk* other) {
      if (best && (deepest < bestDepth || (deepest == bestDepth && letter > bestLetter))) return;
      platform::Begin(*other);
      size_t depth = 0;
      if (other->Holds(place, depth) &&
          (!best || depth > bestDepth || (depth == bestDepth && letter < bestLetter))) {
        best = other;
        bestLetter = letter;
        bestDepth = depth;
      }
    };
    // The located drive first: it holds the place, and bounds the rest.
    const auto located = static_cast<int>(platform::DriveOf(at.drive) - Dos().drives.data());
    look(located, disk);
    for (int letter = 0; letter < platform::DriveCount; ++letter) {
      platform::DriveState& d = Dos().drives[letter];
      if (!d.present || d.sharesWith >= 0 || letter == located) continue;
      platform::Disk* other = d.diskSet[d.disk].get();
      if (other->MayHold(place)) look(letter, other);
    }
    if (!best) return PathNotFound;
    std::string out = std::string(1, static_cast<char>('A' + bestLetter)) + ":\\" +
                      best->DosNamesOf(place);
    if (!place.name.empty()) {
      if (out.back() != '\\') out += '\\';
      out += place.name;
    }
    if (out.size() >= CurrentDirSize) return PathNotFound;
    std::snprintf(buffer, CurrentDirSize, "%s", out.c_str());
    return Success;
  });
}

uint16_t MakeDir(std::string_view path) {
  return Service([&]() -> uint16_t {
    platform::Disk* disk;
    platform::Located at;
    uint16_t error = platform::LocatePath(path, false, disk, at);
    if (error != Success) return error;
    if (at.name.empty() || at.dosName.empty()) return PathNotFound;
    if (at.found) return AccessDenied;
    if (platform::WriteProtected(at.drive)) {
      return platform::RaiseCritical(at.drive, CriticalWriteProtected, true);
    }
    return platform::Answer(disk->MakeDir(at), at.drive, true);
  });
}

namespace {

uint16_t DiskFacts(uint8_t drive, platform::DiskFacts& facts) {
  return Service([&]() -> uint16_t {
    const int letter = platform::LetterOf(drive);
    platform::Disk* disk;
    uint16_t error = platform::DiskIn(letter, disk);
    if (error != Success) return error;
    return platform::Answer(disk->Facts(facts), static_cast<uint8_t>(letter), false);
  });
}

}  // namespace

uint16_t GetDiskFree(uint8_t drive, DiskFree& info) {
  platform::DiskFacts facts;
  uint16_t error = DiskFacts(drive, facts);
  if (error != Success) return error;
  info.sectorsPerCluster = facts.sectorsPerCluster;
  info.freeClusters = facts.freeClusters;
  info.bytesPerSector = facts.bytesPerSector;
  info.totalClusters = facts.totalClusters;
  return Success;
}

uint16_t GetAllocationInfo(uint8_t drive, AllocationInfo& info) {
  platform::DiskFacts facts;
  uint16_t error = DiskFacts(drive, facts);
  if (error != Success) return error;
  info.mediaByte = facts.mediaByte;
  info.sectorsPerCluster = facts.sectorsPerCluster;
  info.bytesPerSector = facts.bytesPerSector;
  info.totalClusters = facts.totalClusters;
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
