// FAT12 floppy disk images: a raw sector image of a 360K, 720K, 1.2M or
// 1.44M disk in a host file, read and written in place, with what the DOS
// services need of a disk: directories, files, attributes, stamps, free
// space and the BPB's facts. Private to the platform.
//
// Paths are from the image's root, parts separated by backslashes, each part
// an 8.3 name in DOS form (capitals, as NormalizeName gives it): "" is the
// root, "CHARTS\OLD.QCD" a file in a subdirectory. A leading backslash is
// allowed. "." and ".." are followed as the disk stores them (a root has
// neither); resolving a path against a current directory, and keeping ".."
// at the root, is the caller's work. Wildcards are the caller's as well:
// List gives the entries, the caller matches them.
//
// Every operation returns a Status. The ordinary ones stand for the DOS
// error of the same name; the last four stand for critical errors, which
// the DOS layer raises on the image's drive (read or write as the operation
// was):
//   WriteProtected -> critical 0 "Write-protected disk"
//   SectorNotFound -> critical 8 "Sector not found": the disk has no such
//                     sector (the image file ends before it, or a cluster
//                     number lies past the disk's last cluster)
//   Damaged        -> critical 12 "General failure": the disk's own records
//                     disagree (a FAT chain that loops, runs into a free or
//                     bad cluster or ends before the file's size; a
//                     directory entry whose cluster is not a data cluster)
//   ReadFault / WriteFault -> critical 11 / 10: the host file could not be
//                     read or written
// (Without a critical-error handler the service then fails with 19 + the
// code, as for the other critical errors.)
// A damaged image never makes an operation crash, hang or touch a byte
// outside the image: the host file's length is never changed, except by
// Format.
//
// A file's data goes to the image file as it is written, except what goes
// into clusters the file has taken from the free ones since it was opened:
// no one can read those before its Close, which writes that data first.
// The FAT and the file's directory entry are brought up to date by Close
// (as DOS does when a file is closed), in one host call where the entry
// lies in the root, and by the operations that change a directory, before
// they return. An Image keeps its FAT and its directories in memory: it stands
// for the disk while it is in the drive (CheckAgainstDisk says whether
// another program has changed it), and is closed when the disk is taken
// out.
//
// What an open file changes of the FAT (the clusters it takes, the ones it
// lets go) is its own until its Close: the FAT that reaches the image file
// before then is the one of the files as their entries describe them, so
// that a run killed at any moment leaves a sound disk. A cluster a file
// lets go is taken by no one before that Close. A file made anew over an
// existing one writes its content into free clusters while the old entry
// keeps the old content; Close puts the new chain in the entry and frees
// the old one. Where the disk runs out of free clusters first, the old
// content goes at that moment and the file goes on in its place, as DOS
// does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disks/disk.h"

namespace platform {

enum class MediaType : uint8_t;

namespace fat {

// A disk call's answer (disk.h): only the statuses up to WriteFault come from
// the engine.
using Status = DiskStatus;

using platform::Stamp;

// A disk in a host file. Move-only; the destructor closes it as Close does.
struct Image {
  Image() = default;
  ~Image();
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int fd = -1;
  bool writable = false;
  MediaType media{};
  uint64_t hostSize = 0;  // the image file's length: sectors past it are missing
  // The BPB.
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 0;
  uint16_t reservedSectors = 0;
  uint8_t fatCount = 0;
  uint16_t rootEntries = 0;
  uint32_t totalSectors = 0;
  uint8_t mediaByte = 0;
  uint16_t sectorsPerFat = 0;
  // Where things lie, in sectors, and the data clusters 2 .. clusterCount + 1.
  uint32_t rootStart = 0;
  uint32_t dataStart = 0;
  uint16_t clusterCount = 0;
  // The first FAT, and which of its sectors are not yet on disk. fatMissing:
  // the image file ends inside the FAT, so no operation can use the disk.
  std::vector<uint8_t> fatBytes;
  std::vector<bool> fatDirty;
  bool fatMissing = false;
  // The FAT as the image file holds it, or is to hold it once the sectors
  // of fatDirty are written: fatBytes without the open files' changes.
  std::vector<uint8_t> fatOnDisk;
  // No cluster below it is free: where the search for a free one begins.
  uint16_t freeFrom = 2;
  // The writes made to the image file, counted: a disk tells its own
  // changes of the file from another program's by them.
  mutable uint64_t writes = 0;
  // The directories as the image file holds them, kept from their first
  // read: the root (empty when the image file ends before its end), and
  // the subdirectories by first cluster, with the chain they were read by.
  // A cache: filled by reads through a const Image.
  struct KeptDir {
    std::vector<uint16_t> chain;
    std::vector<uint8_t> bytes;
  };
  mutable std::vector<uint8_t> rootOnDisk;
  mutable std::map<uint16_t, KeptDir> dirsOnDisk;
};

// Opens the image in the host file hostPath. Its format comes from the BPB
// of its boot sector, or, for a boot sector without one, from the file's
// size and the media byte at the start of its FAT. expected: the drive's
// density, which the image must have; none (MediaType::None) takes any.
// writable false opens the file for reading only: every change is then
// WriteProtected. False, with what is wrong in one line in error ("a 720K
// disk image, not 1.44M"), when the file cannot be opened or is no image
// of a floppy of the expected density. A file shorter than its BPB says
// opens: the sectors it lacks are SectorNotFound when they are used.
bool OpenImage(const std::string& hostPath, MediaType expected, bool writable, Image& image,
               std::string& error);
// The same on a descriptor open for reading (and writing, with writable),
// which the image takes over, whether it opens or not.
bool OpenImage(int fd, MediaType expected, bool writable, Image& image, std::string& error);
// Writes every FAT sector not yet on disk into each copy of the FAT, and
// closes the host file. Open files should be closed first.
Status CloseImage(Image& image);

// Makes hostPath a blank disk of media, as DOS's FORMAT leaves one: boot
// sector with BPB, empty FATs and root directory, the rest zeros, and a
// volume serial number of its own. An existing file is overwritten; a link
// is not followed. False, with the reason in error, when the host file
// cannot be written.
bool FormatImage(const std::string& hostPath, MediaType media, std::string& error);
// The same into the open, empty file fd, which stays open.
bool FormatImage(int fd, MediaType media, std::string& error);

// One directory entry as the disk stores it.
struct Entry {
  char name[13] = {};  // 8.3 with its full stop ("." and ".." as they are)
  uint8_t attributes = 0;
  Stamp stamp;
  uint32_t size = 0;
  uint16_t firstCluster = 0;
  uint64_t offset = 0;  // the entry's byte offset in the image; 0 for the root
};

// The entries of a directory, in the order the disk holds them: "." and ".."
// first in a subdirectory, the volume label among them (AttrVolume), long-
// name pieces and deleted entries left out. PathNotFound when dir is no
// directory.
Status List(Image& image, std::string_view dir, std::vector<Entry>& entries);
// The entry of path (a file or a directory; the volume label is not found
// by name): what get-attributes and a change of directory (an entry with
// AttrDirectory) need. The root gives an entry of attribute AttrDirectory,
// named "\".
// PathNotFound when a directory on the way does not exist, FileNotFound
// when the last part does not.
Status LookUp(Image& image, std::string_view path, Entry& entry);

// An open file. The caller keeps it between the calls and passes it back.
struct File {
  Entry entry;                  // as on disk when opened, with the size as it now is
  std::vector<uint16_t> chain;  // its clusters, in order
  uint32_t position = 0;
  bool write = false;    // opened for writing
  bool changed = false;  // written or cut: the entry is rewritten at Close
  bool stampSet = false;  // SetFileTime was called: Close keeps that stamp
  Stamp stamp;
  // The clusters whose FAT entries it changed and the image file does not
  // hold yet (see above), and the same marked by cluster number.
  std::vector<uint16_t> held;
  std::vector<bool> holds;
  // chain[ownFrom..] were free on the disk when it took them: no one but
  // this file can read them before its Close. What it writes there is
  // gathered, gathered[0] being the file's byte gatheredAt, and reaches
  // the image file at the Close (or before anything else of the file
  // moves), in one call where the clusters lie together.
  size_t ownFrom = 0;
  uint32_t gatheredAt = 0;
  std::vector<uint8_t> gathered;
  // Made anew over an existing file: its entry still holds the old content,
  // in oldChain, and takes these attributes and the new chain at Close.
  bool replacing = false;
  std::vector<uint16_t> oldChain;
  uint8_t attributes = 0;
  // What its entry on the disk says of it now.
  uint16_t diskFirst = 0;
  uint32_t diskSize = 0;
  // The disk changed under it in a way it cannot follow: every use of it
  // is Damaged, and nothing of it is written.
  bool lost = false;
};

// Opens an existing file; write asks for writing as well. AccessDenied for
// a directory, and for writing a read-only file.
Status OpenFile(Image& image, std::string_view path, bool write, File& file);
// Creates the file (or empties the existing one of that name, which takes
// the new attributes) and opens it for reading and writing. attributes:
// read-only, hidden and system are kept, archive is always set; the handle
// may write to a file it made read-only. now is the new entry's stamp.
// mustBeNew: FileExists when the name exists. AccessDenied when the name is
// a directory or a read-only file, or the directory has no room.
Status CreateFile(Image& image, std::string_view path, uint8_t attributes, bool mustBeNew,
                  Stamp now, File& file);
// Reads from the file's position; done < count at the end of the file. A
// read or write that would run past the end of the image file is
// SectorNotFound, with nothing moved.
Status ReadFile(Image& image, File& file, void* buffer, uint32_t count, uint32_t& done);
// Writes at the file's position, making the file longer where it passes its
// end (a gap left by a seek past the end reads as zeros). A full disk gives
// done < count and Ok. count 0 sets the file's length to its position.
// Data gathered (see above) that the host then fails to take is the
// failure of the call that writes it: a later write, a read, the Close.
Status WriteFile(Image& image, File& file, const void* buffer, uint32_t count, uint32_t& done);
// position := origin (dos::SeekStart, SeekCurrent, SeekEnd) + offset. A
// position past the end is kept; one before the start is InvalidFunction.
Status SeekFile(File& file, uint8_t origin, int32_t offset, uint32_t& position);
// The stamp the file keeps when it is closed, instead of the time of its
// last write.
Status SetFileTime(Image& image, File& file, Stamp stamp);
// Writes the data gathered for the file, then the FAT and the entry of a
// file that was changed (its size, clusters, the archive bit, and the
// stamp set on it or now). On a failure it can be called again.
Status CloseFile(Image& image, File& file, Stamp now);

// changed: the image file's first FAT or its root directory differs from
// what was read or written of them: another program has changed the disk.
// Both are read in one host call. The subdirectories kept are let go, to
// be read again when next used: a change of theirs alone changes neither.
// A status other than Ok when the image file cannot be read.
Status CheckAgainstDisk(Image& image, bool& changed);
// fresh, the image file opened again, takes the place of image. Each of
// the files open on image goes on where the disk as it now is still holds
// what the file stands on (its entry, its chain, the clusters it took
// still free); otherwise it is lost. Nothing of image is written.
void TakeOver(Image& image, Image&& fresh, const std::vector<File*>& files);

// Frees the file's clusters and its entry. AccessDenied for a directory or
// a read-only file.
Status Delete(Image& image, std::string_view path);
// Sets read-only, hidden, system and archive of a file. AccessDenied for a
// directory, and for attributes that hold AttrVolume or AttrDirectory.
Status SetAttributes(Image& image, std::string_view path, uint8_t attributes);
// Makes the directory path (its parent must exist) with "." and "..".
// AccessDenied when the name exists or there is no room for it.
Status MakeDir(Image& image, std::string_view path, Stamp now);

// The disk's facts from its BPB and FAT.
struct Facts {
  uint8_t mediaByte;
  uint8_t sectorsPerCluster;
  uint16_t bytesPerSector;
  uint16_t totalClusters;
  uint16_t freeClusters;
};
Status GetFacts(Image& image, Facts& facts);

}  // namespace fat
}  // namespace platform
