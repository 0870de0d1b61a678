// Floppy disk images: a FAT12 image file as a disk of a drive's set, through
// the FAT12 engine. Private to the platform.
//
// A disk of a set is an image when its path is a regular file, or when it
// does not exist and its name ends in ".img" or ".ima": that is a blank
// disk, read as an empty formatted one and made, formatted for the drive's
// density, on the first write to it. A blank disk whose folder is missing
// or cannot be written is no disk in the drive.
//
// The path is resolved once, at the start; after that a link in its place
// is never followed, and a blank image is made only where nothing is.
// Before each service the disk looks whether the image file has changed on
// the host (another program wrote on it, or it was replaced): it then reads
// the disk again. The FAT and the directories are kept in memory between
// services while one stat of the image file proves it unchanged (the file
// is stated again after the disk's own writes): of its descriptor where a
// rename or a removal would show in the file's own facts, else of its
// path; where its time stamps
// cannot prove it (a change within their granularity of the last look),
// one read of the FAT and the root directory decides.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/disks/disk.h"
#include "platform/disks/fat12.h"
#include "platform/disks/media.h"

namespace platform {

// hostPath, a disk of a floppy drive's set, is an image (see above).
bool IsImagePath(const std::string& hostPath);
// The start-up check of an image that exists: it must be an image of the
// drive's density. False with what is wrong in error.
bool CheckImage(const std::string& hostPath, MediaType media, std::string& error);

class ImageDisk : public Disk {
 public:
  // writable false: the disk is write-protected. hostPath is canonical:
  // its folder has no link in it, and a link of its own is resolved.
  ImageDisk(std::string hostPath, MediaType media, bool writable);
  ~ImageDisk() override;

  // One image file in two drives is one disk: written through either, if
  // either may write.
  void AlsoWritable(bool writable) { writable_ = writable_ || writable; }

  void BeginService(uint64_t) override;
  void Eject() override;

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
  std::string DosNamesOf(const TruePlace& place) override;

  // The image while it is in use: shared with the files open on it, so a
  // file left open when the disk is taken out still writes to its disk.
  struct Mounted {
    fat::Image image;
    bool made = true;  // false: a blank image not made yet, read from an
                       // empty disk in memory
    std::vector<fat::File*> files;  // open on it
    // The image file's facts as last found with the disk in memory as it
    // holds it, and whether a change since would show in them.
    struct stat seen {};
    bool seenTells = false;
    uint64_t writesSeen = 0;  // the image's writes counted then
    bool fineStamps = false;  // FineStampsAfterAStat of the image file
  };

 private:
  // The image file opened, never through a link: its descriptor, or -1
  // with errno set.
  int OpenHostFile(bool& writable);
  // What a blank disk is while it is not made: NotReady where its folder
  // is missing or cannot be written.
  DiskStatus BlankFolder();
  // The disk read again from the image file, which has changed.
  void ReadAgain();

  // The image opened when it is not yet; for a write, a blank image is
  // made first.
  DiskStatus Mount(bool write);
  // The disk made ready for a change: a blank image made.
  DiskStatus ForWriting();

  std::string hostPath_;
  std::string folder_;
  MediaType media_;
  bool writable_;
  std::shared_ptr<Mounted> mounted_;
  // Taken out while files were open on it: put back, it is the same disk.
  std::weak_ptr<Mounted> ejected_;
};

}  // namespace platform
