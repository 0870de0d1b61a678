// The DOS services on a floppy disk image (a FAT12 image file as a disk of
// a drive's set), beside those on host folders: each service hands over to
// its image form when the disk its path or handle is on is an image.
// Private to the platform.
//
// A disk of a set is an image when its path is a regular file, or when it
// does not exist and its name ends in ".img" or ".ima": that is a blank
// disk, read as an empty formatted one and made, formatted for the drive's
// density, on the first write to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/state.h"
#include "platform/disks/fat12.h"

namespace platform {

// The image in a drive. It is shared with the handles of its files, so a
// file left open when the disk is changed is still written to its own disk.
struct ImageDisk {
  std::string hostPath;
  fat::Image image;
  bool made = true;  // false: a blank image that does not exist yet, read
                     // from an empty disk in memory
};

struct ImageFile {
  std::shared_ptr<ImageDisk> disk;
  fat::File file;
};

// The disk in the drive of letter (0 = A) is an image.
bool OnImage(int letter);
// The letter (0 = A) of the drive a DOS path names: its own or the current.
int LetterOfPath(std::string_view path);
// hostPath, a disk of a floppy drive's set, is an image (see above).
bool IsImagePath(const std::string& hostPath);
// The start-up check of a floppy drive's images: each one that exists must
// be an image of the drive's density. False with the image named and what
// is wrong in error.
bool CheckImages(const DriveState& drive, std::string& error);

// The services, as their namesakes in dos.h, on the image in the drive.
// Open and create fill slot, the free handle the caller found, when they
// succeed.
uint16_t ImageOpen(std::string_view path, uint8_t access, OpenFile& slot);
uint16_t ImageCreate(std::string_view path, uint8_t attributes, bool mustBeNew, OpenFile& slot);
uint16_t ImageRead(OpenFile& file, void* buffer, uint16_t count, uint16_t& done);
uint16_t ImageWrite(OpenFile& file, const void* buffer, uint16_t count, uint16_t& done);
uint16_t ImageSeek(OpenFile& file, uint8_t origin, int32_t offset, uint32_t& position);
uint16_t ImageGetFileTime(OpenFile& file, uint16_t& time, uint16_t& date);
uint16_t ImageSetFileTime(OpenFile& file, uint16_t time, uint16_t date);
// Closes the file: its entry and the FAT are on the disk when it returns.
// On a critical error the handle stays open, so that Retry repeats it.
uint16_t ImageFinishFile(OpenFile& file);
void ImageCloseAtEnd(OpenFile& file);
uint16_t ImageDelete(std::string_view path);
uint16_t ImageGetAttributes(std::string_view path, uint8_t& attributes);
uint16_t ImageSetAttributes(std::string_view path, uint8_t attributes);
uint16_t ImageFindFirst(std::string_view path, uint8_t attributes, dos::SearchRecord& record);
uint16_t ImageFindNext(dos::SearchRecord& record);
uint16_t ImageChangeDir(std::string_view path);
uint16_t ImageMakeDir(std::string_view path);
uint16_t ImageTrueName(std::string_view path, char* buffer);
// The disk's facts from its own BPB and FAT.
uint16_t ImageDiskFacts(int letter, fat::Facts& facts);

}  // namespace platform
