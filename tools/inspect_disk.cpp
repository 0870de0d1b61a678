/*
 * Recognises a floppy image, reads its geometry, free space, label and files, and prints them as a
 * directory listing. InspectFloppyImage opens the bytes through the FAT engine, counts free
 * clusters and lets Walk collect the tree into one flat list, each directory ahead of its
 * contents. DiskListing needs only that DiskInspection: it rebuilds the directories from the
 * backslashes in the paths. The "." and ".." entries stay in the list but are not followed,
 * neither by Walk nor when the listing gathers its directories.
 */
#include "tools/inspect_disk.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "platform/disks/fat12.h"
#include "platform/disks/media.h"
#include "platform/dos/dos.h"
#include "tools/inspect_common.h"

namespace tools {

namespace {

// 360, 720, 1200 and 1440 times 1024 bytes.
constexpr uint32_t FloppySizes[] = {368640, 737280, 1228800, 1474560};

bool FloppyMediaByte(uint8_t b) { return b == 0xF0 || b >= 0xF8; }

const char* MediaName(platform::MediaType media) {
  switch (media) {
    case platform::MediaType::K360: return "360K";
    case platform::MediaType::K720: return "720K";
    case platform::MediaType::M12: return "1.2M";
    case platform::MediaType::M144: return "1.44M";
    default: return "unknown";
  }
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// Walks dir and its subdirectories into files.
bool Walk(platform::fat::Image& image, const std::string& dir, std::vector<DiskFile>& files,
          std::string& label, std::string& fault, int depth) {
  std::vector<platform::fat::Entry> entries;
  if (platform::fat::List(image, dir, entries) != platform::fat::Status::Ok) {
    fault = "the directory \\" + dir + " cannot be read";
    return false;
  }
  // The root is depth 0, so 32 levels below it still pass. Without a limit, a damaged image whose
  // subdirectory leads back to a parent could recurse without end.
  if (depth > 32) {
    fault = "directories nested past 32 levels at \\" + dir;
    return false;
  }
  for (const auto& e : entries) {
    const std::string name = e.name;
    if (e.attributes & dos::AttrVolume) {
      // An entry with the volume bit is not listed as a file; in the root the last such entry
      // gives the label.
      if (dir.empty()) label = name;
      continue;
    }
    const std::string path = dir.empty() ? name : dir + "\\" + name;
    files.push_back({"\\" + path, e.attributes, e.size, e.stamp.date, e.stamp.time});
    // Following "." or ".." would walk the same directories again.
    if ((e.attributes & dos::AttrDirectory) && !IsDotEntry(name) && !Walk(image, path, files, label, fault, depth + 1)) {
      return false;
    }
  }
  return true;
}

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in wherever a multiple of three digits remains: 1474560 becomes "1 474 560".
    if (i && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::string Cut(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

}  // namespace

bool LooksLikeFloppyImage(const std::vector<uint8_t>& b) {
  if (b.size() < 512) return false;
  const uint16_t bytesPerSector = Get16(b, 11);
  const uint8_t perCluster = b[13];
  // The boot sector's parameter block must be plausible: a power of two as sectors per cluster, at
  // least one reserved sector, one or two FATs, and at most 2880 sectors (2880 x 512 = 1474560
  // bytes). The size of b is not compared with it.
  if (bytesPerSector == 512 && perCluster && (perCluster & (perCluster - 1)) == 0 &&
      Get16(b, 14) >= 1 && (b[16] == 1 || b[16] == 2) && FloppyMediaByte(b[21]) &&
      (Get16(b, 19) != 0 && Get16(b, 19) <= 2880)) {
    return true;
  }
  for (uint32_t size : FloppySizes) {
    // Without a usable parameter block, an exact floppy size and the start of a FAT in the second
    // sector decide: the media byte, then two 0xFF bytes.
    if (b.size() == size && FloppyMediaByte(b[512]) && b[513] == 0xFF && b[514] == 0xFF) return true;
  }
  return false;
}

DiskInspection InspectFloppyImage(const std::vector<uint8_t>& bytes) {
  DiskInspection d;
  // The FAT engine reads a file: the bytes go to one in memory.
  const int fd = memfd_create("qarvinspect-disk", MFD_CLOEXEC);
  if (fd < 0) return Fault(d, "no memory file for the image");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return Fault(d, "no memory file for the image");
    }
    done += static_cast<size_t>(n);
  }
  platform::fat::Image image;
  std::string error;
  if (!platform::fat::OpenImage(fd, platform::MediaType::None, false, image, error)) {
    return Fault(d, error);
  }
  // Copied before the check for a missing FAT, so that a faulted result still tells the geometry.
  d.media = MediaName(image.media);
  d.bytesPerSector = image.bytesPerSector;
  d.sectorsPerCluster = image.sectorsPerCluster;
  d.fatCount = image.fatCount;
  d.mediaByte = image.mediaByte;
  d.rootEntries = image.rootEntries;
  d.sectorsPerFat = image.sectorsPerFat;
  d.clusters = image.clusterCount;
  d.totalSectors = image.totalSectors;
  if (image.fatMissing) return Fault(d, "the image ends inside its FAT");
  uint32_t freeClusters = 0;
  for (uint32_t c = 2; c < uint32_t{image.clusterCount} + 2; ++c) {
    // Two FAT12 entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12 bits of
    // the pair; cluster 3 starts at byte 4 and takes the high 12. Zero means free, and clusters
    // are numbered from 2.
    const size_t at = c + c / 2;
    if (at + 1 >= image.fatBytes.size()) break;
    const uint16_t pair = static_cast<uint16_t>(image.fatBytes[at] | (image.fatBytes[at + 1] << 8));
    if (((c & 1) ? pair >> 4 : pair & 0xFFF) == 0) ++freeClusters;
  }
  d.freeBytes = uint64_t{freeClusters} * image.sectorsPerCluster * image.bytesPerSector;
  // DOS 4 and later write an extended BPB: signature 0x29, the serial, a label.
  if (bytes.size() >= 62 && bytes[38] == 0x29) {
    d.hasSerial = true;
    // Stored low byte first: 34 12 CD AB gives 0xABCD1234, listed as ABCD-1234. The top byte is
    // widened first because shifting it as an int could overflow.
    d.serial = static_cast<uint32_t>(bytes[39] | bytes[40] << 8 | bytes[41] << 16) |
               static_cast<uint32_t>(bytes[42]) << 24;
    const std::string label = Cut(std::string(bytes.begin() + 43, bytes.begin() + 54));
    if (label != "NO NAME") d.label = label;
  }
  std::string rootLabel;
  if (!Walk(image, "", d.files, rootLabel, error, 0)) return Fault(d, error);
  // The label entry of the root is what DOS shows; the boot sector's copy
  // may be stale.
  if (!rootLabel.empty()) {
    std::string joined = rootLabel;
    // A label is one run of 11 characters, so the dot of a file name is taken out: "QARVDISK.1"
    // becomes "QARVDISK1".
    const size_t dot = joined.find('.');
    if (dot != std::string::npos) joined = joined.substr(0, dot) + joined.substr(dot + 1);
    d.label = Cut(joined);
  }
  d.wellFormed = true;
  return d;
}

std::string DiskListing(const DiskInspection& d) {
  std::string out = d.label.empty() ? " Volume in drive : has no label\n"
                                    : " Volume in drive : is " + d.label + "\n";
  if (d.hasSerial) {
    char serial[48];
    std::snprintf(serial, sizeof serial, " Volume Serial Number is %04X-%04X\n",
                  d.serial >> 16, d.serial & 0xFFFF);
    out += serial;
  }
  // Each directory's block: the root first, then each subdirectory in the
  // order they were found.
  std::vector<std::string> dirs = {""};
  for (const auto& f : d.files) {
    if ((f.attributes & dos::AttrDirectory) && !IsDotEntry(f.path.substr(f.path.find_last_of('\\') + 1))) {
      dirs.push_back(f.path.substr(1));
    }
  }
  unsigned allCount = 0;
  uint64_t allBytes = 0;
  for (const std::string& dir : dirs) {
    std::string shown = dir;
    for (char& ch : shown) {
      if (ch == '\\') ch = '/';
    }
    out += "Directory for ::/" + shown + "\n\n";
    unsigned count = 0;
    uint64_t total = 0;
    for (const auto& f : d.files) {
      const std::string path = f.path.substr(1);
      const size_t slash = path.find_last_of('\\');
      const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
      if (parent != dir) continue;
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      // The dots of "." and ".." are the name itself and must not split it into base and
      // extension.
      const size_t dot = IsDotEntry(name) ? std::string::npos : name.find('.');
      const std::string base = name.substr(0, dot);
      const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
      char line[80];
      const bool isDir = f.attributes & dos::AttrDirectory;
      // The date packs years since 1980, month and day in 7, 4 and 5 bits: 0x1E6E is 1995-03-14.
      // The time 0x53C0 is 10:30; its seconds are not shown.
      std::snprintf(line, sizeof line, "%-8s %-3s%10s %04u-%02u-%02u %3u:%02u \n", base.c_str(),
                    ext.c_str(), isDir ? "<DIR>    " : std::to_string(f.size).c_str(),
                    1980u + (f.date >> 9), (f.date >> 5) & 15u, f.date & 31u, f.time >> 11,
                    (f.time >> 5) & 63u);
      out += line;
      // Subdirectories and dot entries count as files here, but add no bytes.
      ++count;
      if (!isDir) total += f.size;
    }
    char summary[96];
    std::snprintf(summary, sizeof summary, "%9u file%s %19s bytes\n", count, count == 1 ? " " : "s",
                  Grouped(total).c_str());
    out += summary;
    out += "\n";
    allCount += count;
    allBytes += total;
  }
  // As mdir -/ ends a listing of several directories.
  if (dirs.size() > 1) {
    char summary[96];
    std::snprintf(summary, sizeof summary, "Total files listed:\n%9u file%s %19s bytes\n", allCount,
                  allCount == 1 ? " " : "s", Grouped(allBytes).c_str());
    out += summary;
  } else {
    // With the root alone there is no grand total, and the blank line after its summary is dropped
    // so that the free space follows directly.
    out.pop_back();
  }
  char free[80];
  // Width 35 lines the number up with the summary's byte column: 9 + 5 + 1 + 1 + 19.
  std::snprintf(free, sizeof free, "%35s bytes free\n\n", Grouped(d.freeBytes).c_str());
  return out + free;
}

// Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
// as the name.
bool IsDotPath(const std::string& path) {
  return IsDotEntry(path.substr(path.find_last_of('\\') + 1));
}

}  // namespace tools
