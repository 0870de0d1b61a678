// A disk as the DOS services see it, whatever holds it: a host folder, a
// floppy folder with a counted capacity, or a FAT12 image. DOS's rules (which
// entries a search returns, what may be opened, deleted or written) live in
// the services above; a disk answers for its own kind, and owns its caches
// and the gathered writes of its files. Private to the platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a disk call answers. The ordinary ones stand for the DOS error of the
// same name; from WriteProtected on they stand for critical errors, which the
// DOS layer raises on the disk's drive.
enum class DiskStatus : uint8_t {
  Ok,
  FileNotFound,     // DOS 2
  PathNotFound,     // DOS 3
  AccessDenied,     // DOS 5
  FileExists,       // DOS 80
  InvalidFunction,  // DOS 1
  WriteProtected,   // critical 0
  SectorNotFound,   // critical 8: the disk has no such sector
  Damaged,          // critical 12 "General failure": the disk's records disagree
  ReadFault,        // critical 11
  WriteFault,       // critical 10
  TooManyOpenFiles, // DOS 4
  NotReady,         // critical 2: no disk in the drive
};

// A DOS date and time: time hours 15-11, minutes 10-5, seconds / 2 4-0;
// date year - 1980 15-9, month 8-5, day 4-0.
struct Stamp {
  uint16_t time = 0;
  uint16_t date = 0;
};

// A directory as the disk itself names it: the host names from the root on
// a folder, the DOS names on an image. The DOS layer keeps one for each
// drive's current directory and hands it back; only the disk reads it.
using DiskPlace = std::vector<std::string>;

// Whether steps, joined by '\\', are the DOS directory dosDir.
inline bool IsDosDir(const std::vector<std::string>& steps, std::string_view dosDir) {
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) {
      if (dosDir.empty() || dosDir.front() != '\\') return false;
      dosDir.remove_prefix(1);
    }
    if (dosDir.substr(0, steps[i].size()) != steps[i]) return false;
    dosDir.remove_prefix(steps[i].size());
  }
  return dosDir.empty();
}

// A DOS path taken apart above the disks: where it starts, the directories
// it steps through (DOS names, ".." to go up; "." is already gone), and its
// last part.
struct DosPath {
  uint8_t drive = 0;  // 0 = A
  // The steps start at the drive's current directory (this place) rather
  // than at the root.
  const DiskPlace* from = nullptr;
  std::vector<std::string> steps;
  // The steps end at a part that is no name: the path is not found, once
  // the disk and the steps before it are.
  bool brokenStep = false;
  // The last part as the program gave it (blanks and a final full stop
  // dropped), "" for a path that names a directory; dosName its DOS form,
  // "" when it is no DOS name. With wildcards, dosName may hold * and ?.
  std::string name;
  std::string dosName;
  bool wildcards = false;
};

// One entry of a directory, as DOS reports it.
struct DiskEntry {
  std::string diskName;  // its name on the disk: the host name, or the DOS name
  char dosName[13] = {};
  uint8_t attributes = 0;
  uint32_t size = 0;
  Stamp stamp;
  uint32_t hostMode = 0;  // on a folder: the host entry's mode
};

// A path found on its disk: its directory, and the entry of its last part
// when there is one.
struct Located {
  uint8_t drive = 0;
  DiskPlace dir;
  std::string dosDir;  // the directory in DOS names from the root: "CHARTS\OLD"
  std::string name;    // as in DosPath
  std::string dosName;
  bool found = false;  // the last part names an entry (looked up only
                       // for a name without wildcards)
  DiskEntry entry;
};

// The entries of one directory in the disk's order: "." and ".." first in
// a subdirectory, none in a root. Kind() tells what is known of an entry
// without asking the host (a folder knows hidden and directory; an image
// knows everything); Facts() gives the whole entry as it is now.
class DiskListing {
 public:
  virtual ~DiskListing() = default;
  virtual size_t Count() const = 0;
  virtual const char* DosName(size_t i) const = 0;
  virtual uint8_t Kind(size_t i) const = 0;
  // FileNotFound for an entry gone since the listing was read.
  virtual DiskStatus Facts(size_t i, DiskEntry& entry) const = 0;
};

// What a disk holds, as DOS counts it.
struct DiskFacts {
  uint8_t mediaByte = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t bytesPerSector = 512;
  uint16_t totalClusters = 0;
  uint16_t freeClusters = 0;
};

// Where a path lies for TRUENAME: a canonical host path, or (on a disk that
// is no host folder) the disk itself with the path's DOS names on it.
struct TruePlace {
  std::string host;
  const class Disk* disk = nullptr;
  std::string dosDir;
  std::string name;  // the last part's DOS name; "" for a directory
};

// An open file of a disk. The file owns what it has gathered of its writes:
// its own reads, seeks, lengths and close write it out first.
class DiskFile {
 public:
  virtual ~DiskFile() = default;
  // done < count at the end of the file.
  virtual DiskStatus Read(void* buffer, uint16_t count, uint16_t& done) = 0;
  // A full disk is a short write, Ok. count 0 sets the length to the
  // position.
  virtual DiskStatus Write(const void* buffer, uint16_t count, uint16_t& done) = 0;
  // origin: dos::SeekStart, SeekCurrent or SeekEnd; a position before the
  // start is InvalidFunction.
  virtual DiskStatus Seek(uint8_t origin, int32_t offset, uint32_t& position) = 0;
  virtual DiskStatus GetStamp(Stamp& stamp) = 0;
  // The stamp the file keeps when it is closed, in place of its last write's.
  virtual DiskStatus SetStamp(Stamp stamp) = 0;
  // Everything on the disk, the file released. On a failure the file stays
  // open (released false), so that Retry repeats the close; a failure met
  // once the host has let the file go cannot be repeated.
  virtual DiskStatus Close(bool& released) = 0;
  // The same for a file the program left open at its end, or whose close
  // failed for good: no one is told, and a file being written anew, never
  // closed, keeps its old content.
  virtual void CloseAtEnd() = 0;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Every service that uses the disk calls it first, once for each try:
  // the disk decides here what it may still trust. step counts the
  // services and the console's turns so far.
  virtual void BeginService(uint64_t step) = 0;
  // The disk is taken out of its drive: an image writes its FAT. Files
  // still open on it go on writing to it.
  virtual void Eject() {}
  // The host folder a disk is, where it is one ("" for an image), and the
  // host folder of one of its places.
  virtual std::string HostFolder() const { return {}; }
  virtual std::string HostPathOf(const DiskPlace&) const { return {}; }
  // The place and the DOS names of a host folder below HostFolder(), given
  // by its host names from the root: as far as those names are there.
  virtual void PlaceOfHost(const std::vector<std::string>&, DiskPlace&,
                           std::vector<std::string>&) {}

  // Finds the directory of path and looks up its last part (a name without
  // wildcards). NotReady without a disk; PathNotFound when a directory on
  // the way is not there; AccessDenied when the host refuses the look.
  // What is written so far, by any handle, is what is looked up.
  virtual DiskStatus Locate(const DosPath& path, Located& out) = 0;
  // The place of the directory at names: its last part (found, a
  // directory), or the directory itself without one. AccessDenied where
  // the host does not let it be searched.
  virtual DiskStatus Enter(const Located& at, DiskPlace& place) = 0;
  // The entries of the directory at (its last part is no part of it).
  // goesOn: a find-next, which may go on from the listing its search's
  // previous step read when nothing came between.
  virtual DiskStatus List(const Located& at, bool goesOn,
                          std::shared_ptr<const DiskListing>& listing) = 0;

  // The entry at, found: opened with access (dos::OpenRead ...).
  virtual DiskStatus Open(const Located& at, uint8_t access, std::unique_ptr<DiskFile>& file) = 0;
  // A file of that name made, or the one found emptied; opened for reading
  // and writing. attributes: read-only, hidden and system as DOS keeps them.
  virtual DiskStatus Create(const Located& at, uint8_t attributes,
                            std::unique_ptr<DiskFile>& file) = 0;
  virtual DiskStatus Delete(const Located& at) = 0;
  virtual DiskStatus SetAttributes(const Located& at, uint8_t attributes) = 0;
  virtual DiskStatus MakeDir(const Located& at) = 0;
  virtual DiskStatus Facts(DiskFacts& facts) = 0;

  // TRUENAME: where the path at lies; for a place any disk gave, how deep
  // this disk holds it (the length of its root), and the DOS names of the
  // place's directory from this disk's root.
  virtual DiskStatus TrueLocation(const Located& at, TruePlace& place) = 0;
  virtual bool Holds(const TruePlace& place, size_t& depth) = 0;
  // Whether a disk of this kind can hold the place at all, told without a
  // look at the disk: a disk that is no host folder holds only the places
  // it gave itself.
  virtual bool MayHold(const TruePlace& place) const { return place.disk == this; }
  // The deepest any disk can hold a place this disk gave, whatever its root.
  virtual size_t DeepestHold(const TruePlace&) const { return 1; }
  virtual std::string DosNamesOf(const TruePlace& place) = 0;
};

}  // namespace platform
