// The floppy disk part of the inspector: a FAT12 image of a 360K, 720K, 1.2M
// or 1.44M floppy, its facts from its boot sector and FAT, and its files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

struct DiskFile {
  std::string path;  // from the root, "\FILES\TAGFILE.TAG"
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t date = 0, time = 0;  // DOS stamps
};

struct DiskInspection {
  bool wellFormed = false;
  std::string fault;
  std::string media;  // "1.44M"
  uint16_t bytesPerSector = 0;
  uint8_t sectorsPerCluster = 0, fatCount = 0, mediaByte = 0;
  uint16_t rootEntries = 0, sectorsPerFat = 0, clusters = 0;
  uint32_t totalSectors = 0;
  uint64_t freeBytes = 0;
  std::string label;  // the volume label, blanks cut; empty when none
  bool hasSerial = false;
  uint32_t serial = 0;
  // Every directory and file, each directory before what it holds, in the
  // order the disk holds them, "." and ".." of a subdirectory among them.
  std::vector<DiskFile> files;
};

// Whether bytes begin with the boot sector of a FAT12 floppy: its BPB of
// 512-byte sectors and a floppy's media byte, or (a DOS 1 disk without a
// BPB) a floppy's size with that media byte at the start of the FAT.
bool LooksLikeFloppyImage(const std::vector<uint8_t>& bytes);

DiskInspection InspectFloppyImage(const std::vector<uint8_t>& bytes);

// The files of each directory as mdir lists them: the volume, the serial
// number, one line per entry (name, extension, size or <DIR>, date, time),
// the count and bytes of the files, and the bytes free after the last.
std::string DiskListing(const DiskInspection& disk);

// Whether an entry of files is a subdirectory's "." or "..".
bool IsDotPath(const std::string& path);

}  // namespace tools
