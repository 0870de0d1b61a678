// Disks on host folders: a fixed disk (the host's own free space), and a
// floppy folder, which holds what its media's clusters hold. Private to the
// platform.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/disks/disk.h"
#include "platform/disks/folder_cache.h"
#include "platform/disks/folder_lookup.h"
#include "platform/disks/media.h"
#include "platform/disks/write_buffer.h"

namespace platform {

class FolderDisk;

// An open host file of a folder disk.
//
// A file written anew (created over an existing one, or cut to nothing at
// its start) writes its new content into a file of its own beside the old
// one, which no listing shows; the close puts it in the old one's place by
// one rename. At every moment the name holds the old content or the
// complete new one. A new content that lost bytes (a write came back short
// or failed) is dropped at the close, and the old content stays. Where the
// disk cannot hold both (a floppy whose room runs out), the new content
// takes the old one's place at once and the writes go on there, DOS's way.
class FolderFile : public DiskFile {
 public:
  // hostDir and name: where the file is, for a new content beside it.
  FolderFile(FolderDisk& disk, int descriptor, std::string hostDir, std::string name);
  ~FolderFile() override;
  FolderFile(const FolderFile&) = delete;
  FolderFile& operator=(const FolderFile&) = delete;

  DiskStatus Read(void* buffer, uint16_t count, uint16_t& done) override;
  DiskStatus Write(const void* buffer, uint16_t count, uint16_t& done) override;
  DiskStatus Seek(uint8_t origin, int32_t offset, uint32_t& position) override;
  DiskStatus GetStamp(Stamp& stamp) override;
  DiskStatus SetStamp(Stamp stamp) override;
  DiskStatus Close(bool& released) override;
  void CloseAtEnd() override;

  // Writes out what is gathered: Ok, or what failed, with it still gathered.
  DiskStatus Flush();
  // From here on the file is written anew: false where it cannot be (its
  // folder does not take a new file), and the caller cuts it in place.
  bool StartNewContent();
  // The file cut at its position in place, as DOS cuts it.
  DiskStatus CutInPlace();

  // Writes gathered by any file of a folder disk go out: what a lookup, a
  // listing or a read by another handle sees is what was written.
  static void FlushAll();

  int fd;
  // Where the next read or write goes, as DOS sees it. Reads and writes
  // name it to the host with each call: the host's own offset is unused.
  off_t position = 0;
  // The file's stamp from its lookup, when opened, while nothing has been
  // written: it needs no host call then.
  bool factsKnown = false;
  Stamp knownStamp;
  bool readWrite = false;     // fd reads and writes: it can hold a later new content
  bool makeReadOnly = false;  // created read-only: takes effect when closed
  bool stampSet = false;      // the program set the date and time on it
  Stamp stamp;
  WriteBuffer pending;

 private:
  // The spare's old bytes past the new content's end cut off.
  DiskStatus DropStaleBytes();
  // The new content goes in the old one's place; or is dropped.
  DiskStatus PutNewContentInPlace();
  void DropNewContent();

  // Gives the file the stamp and the read-only attribute set on it: 0, or
  // the errno of the call that failed.
  int ApplySettings();
  void Release();

  FolderDisk& disk_;
  std::string hostDir_;
  std::string name_;
  struct NewContent {
    int dirFd = -1;  // the folder, open: -1 while the file is not written anew
    std::shared_ptr<const FolderHandle> held;  // the folder's kept descriptor, when dirFd is it
    std::string temp;  // the new content's host name until it is in place
    bool lost = false;  // a write of it came back short or failed
    // The old content, still open where it may become the folder's spare
    // once the new one has taken its name: -1 where it may not.
    int oldFd = -1;
    // Written into a spare, the host file holds the spare's old bytes past
    // what the new content has been given (end), up to staleEnd: they go
    // before anything reads the file or its length, or writes past end.
    off_t end = 0;
    off_t staleEnd = 0;
  } new_;
};

class FolderDisk : public Disk {
 public:
  FolderDisk(std::string root, MediaType media);
  ~FolderDisk() override;
  FolderDisk(const FolderDisk&) = delete;
  FolderDisk& operator=(const FolderDisk&) = delete;

  void BeginService(uint64_t step) override;
  void Eject() override { RemoveSpare(); }
  std::string HostFolder() const override { return root_; }
  std::string HostPathOf(const DiskPlace& place) const override;
  void PlaceOfHost(const std::vector<std::string>& hostParts, DiskPlace& place,
                   std::vector<std::string>& dosNames) override;

  DiskStatus Locate(const DosPath& path, Located& out) override;
  DiskStatus Enter(const Located& at, DiskPlace& place) override;
  DiskStatus List(const Located& at, bool goesOn,
                  std::shared_ptr<const DiskListing>& listing) override;
  DiskStatus Open(const Located& at, uint8_t access, std::unique_ptr<DiskFile>& file) override;
  DiskStatus Create(const Located& at, uint8_t attributes, std::unique_ptr<DiskFile>& file) override;
  DiskStatus Delete(const Located& at) override;
  DiskStatus SetAttributes(const Located& at, uint8_t attributes) override;
  DiskStatus MakeDir(const Located& at) override;
  DiskStatus Facts(DiskFacts& facts) override;
  DiskStatus TrueLocation(const Located& at, TruePlace& place) override;
  bool Holds(const TruePlace& place, size_t& depth) override;
  bool MayHold(const TruePlace& place) const override { return !place.disk; }
  // A root that holds the place is its folder or one above it.
  size_t DeepestHold(const TruePlace& place) const override { return place.host.size(); }
  std::string DosNamesOf(const TruePlace& place) override;

  // A write of count bytes at the file's position: the capacity policy of
  // the kind of folder.
  virtual DiskStatus WriteFile(FolderFile& file, const uint8_t* in, uint16_t count,
                               uint16_t& done);

  // The disk is in its drive: its folder is there (a floppy folder that is
  // not is an empty drive).
  DiskStatus Ready();
  const std::string& Root() const { return root_; }
  // The disk counts its room: a new content that runs out of it takes the
  // old one's place.
  virtual bool CountsItsRoom() const { return false; }
  // An old content can be kept as a spare: not where the disk counts its
  // room (a spare would take room it shows as free), nor once the host has
  // refused a lease or an exchange on it.
  bool KeepsSpares() const { return !CountsItsRoom() && !sparesRefused_; }
  void RefuseSpares() { sparesRefused_ = true; }
  // The folder hostDir is changed by an entry no listing shows.
  void BeforeFolderChange(const std::string& hostDir) { cache_.BeforeChange(root_, hostDir); }
  void AfterUnlistedChange(const std::string& hostDir, const std::string* removed = nullptr) {
    cache_.AfterUnlistedChange(root_, hostDir, removed);
  }
  // The descriptor of hostDir kept with its names, checked in this
  // service; nullptr where none is kept.
  std::shared_ptr<const FolderHandle> OpenFolder(const std::string& hostDir) {
    auto names = cache_.Kept(root_, hostDir);
    return names ? names->folder : nullptr;
  }
  // Removes the unfinished new contents in hostDir whose programs have gone.
  void RemoveLeftovers(const std::string& hostDir);

  // The old content of the last file written anew, left under the new
  // content's unfinished name by the exchange that put the new one in
  // place: the next new content in that folder is written into it, so that
  // a replacement makes and deletes no host file (which costs a file system
  // such as ext4 a search for a free inode that grows with the files it
  // deleted lately). Only one that nothing else has open or names is
  // written into. One at a time; removed at the program's end and when the
  // disk leaves its drive.
  struct Spare {
    std::shared_ptr<const FolderHandle> held;  // the folder, as its names were kept
    std::string hostDir;
    std::string name;
    int fd = -1;  // -1: none
  };
  // The spare, with mode, for a new content in the folder held, checked in
  // this service, with the length of the old bytes it still holds: false
  // where there is none there (one elsewhere is removed).
  bool TakeSpare(const std::shared_ptr<const FolderHandle>& held, mode_t mode, int& fd,
                 std::string& name, off_t& length);
  void KeepSpare(Spare spare);
  void RemoveSpare();
  // The room known for the files written in hostDir, one folder at a time:
  // the files of one folder lie on one file system.
  std::shared_ptr<KnownRoom> RoomIn(const std::string& hostDir);

 protected:
  // Room for a new directory: a floppy's cluster.
  virtual bool RoomForDirectory() { return true; }

  std::string root_;
  MediaType media_;
  FolderCache cache_;
  uint64_t step_ = 0;

 private:
  std::string HostDirOf(const DiskPlace& place) const;
  // The canonical path of the disk's folder: the one found before while
  // its path names the same folder (one stat), else realpath's.
  bool CanonicalRoot(std::string& canonical);
  bool CanonicalDir(const std::string& hostDir, std::string& canonical);

  // The listing of the last step of a search: a find-next right after it,
  // with nothing between, goes on from it.
  struct LastListing {
    uint64_t step = 0;  // 0 for none
    std::string dosDir;
    DiskPlace dir;
    std::shared_ptr<const DiskListing> listing;
  } last_;
  std::string roomDir_;
  std::shared_ptr<KnownRoom> room_;
  Spare spare_;
  bool sparesRefused_ = false;
  struct Canonical {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;  // "" while not known
  } canonical_;
};

// A floppy folder: its files take whole clusters of its media, each
// directory one, and a write past what the disk holds is short.
class FloppyFolderDisk : public FolderDisk {
 public:
  FloppyFolderDisk(std::string root, MediaType media) : FolderDisk(std::move(root), media) {}

  DiskStatus WriteFile(FolderFile& file, const uint8_t* in, uint16_t count,
                       uint16_t& done) override;
  DiskStatus Facts(DiskFacts& facts) override;
  bool CountsItsRoom() const override { return true; }

 protected:
  bool RoomForDirectory() override;

 private:
  struct Room {
    uint32_t clusterBytes;
    uint16_t freeClusters;
  };
  Room FreeRoom();
  // The free clusters as the last write left them: a write right after it
  // (a step later, with nothing between) takes them in place of counting
  // the whole disk again.
  struct Count {
    uint64_t step = 0;  // the write's step; 0 for none
    Room room{};
  } count_;
};

// The host's errno as a disk answers it; write tells a write fault from a
// read fault.
DiskStatus StatusOfErrno(int error, bool write);

// Removes every unfinished new content of this process: at a signal that
// ends it. Safe in a signal handler.
void RemoveUnfinishedFiles();

// Removes the spares of every folder disk: at the program's end, as DOS
// lets go of what the program had open.
void RemoveSpareFiles();

}  // namespace platform
