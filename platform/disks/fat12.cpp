// FAT12 floppy disk images: recognising and formatting them, their FAT and
// directories, and files on them.
#include "platform/disks/fat12.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/disks/host_files.h"
#include "platform/disks/host_names.h"
#include "platform/disks/media.h"
#include "platform/dos/dos.h"

namespace platform::fat {

namespace {

constexpr uint32_t SectorBytes = 512;
constexpr uint32_t EntryBytes = 32;
constexpr uint16_t EndOfChain = 0xFFF;
constexpr uint16_t BadCluster = 0xFF7;
constexpr uint8_t DeletedMark = 0xE5;
constexpr uint8_t LongNamePiece = 0x0F;  // the attributes of a VFAT long-name entry

// The standard format of each density, as DOS's FORMAT makes it.
struct Layout {
  MediaType media;
  const char* label;
  uint32_t totalSectors;
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint16_t sectorsPerFat;
  uint8_t mediaByte;
  uint8_t sectorsPerTrack;
};

constexpr Layout Layouts[] = {
    {MediaType::K360, "360K", 720, 2, 112, 2, 0xFD, 9},
    {MediaType::K720, "720K", 1440, 2, 112, 3, 0xF9, 9},
    {MediaType::M12, "1.2M", 2400, 1, 224, 7, 0xF9, 15},
    {MediaType::M144, "1.44M", 2880, 1, 224, 9, 0xF0, 18},
};

const Layout* LayoutOf(MediaType media) {
  for (const Layout& l : Layouts) {
    if (l.media == media) return &l;
  }
  return nullptr;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// --- Sectors: every read and write of the image passes here ---

Status ReadBytes(const Image& image, uint64_t offset, void* out, size_t count) {
  if (offset + count > image.hostSize ||
      offset + count > uint64_t{image.totalSectors} * SectorBytes) {
    return Status::SectorNotFound;
  }
  auto* p = static_cast<uint8_t*>(out);
  while (count > 0) {
    ssize_t n = Host().ReadAt(image.fd, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Status::ReadFault;
    p += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return Status::Ok;
}

Status WriteBytes(const Image& image, uint64_t offset, const void* in, size_t count) {
  if (!image.writable) return Status::WriteProtected;
  // Never past the image's end: the host file keeps its length.
  if (offset + count > image.hostSize ||
      offset + count > uint64_t{image.totalSectors} * SectorBytes) {
    return Status::SectorNotFound;
  }
  auto* p = static_cast<const uint8_t*>(in);
  ++image.writes;
  while (count > 0) {
    ssize_t n = Host().WriteAt(image.fd, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Status::WriteFault;
    p += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return Status::Ok;
}

uint32_t ClusterBytes(const Image& image) { return image.sectorsPerCluster * SectorBytes; }

uint64_t ClusterOffset(const Image& image, uint16_t cluster) {
  return (image.dataStart + uint64_t{cluster - 2u} * image.sectorsPerCluster) * SectorBytes;
}

uint16_t LastCluster(const Image& image) { return static_cast<uint16_t>(image.clusterCount + 1); }

// The image file reaches the end of the last cluster: no cluster lies past it.
bool HoldsEveryCluster(const Image& image) {
  return ClusterOffset(image, LastCluster(image)) + ClusterBytes(image) <= image.hostSize;
}

// The bytes from at (a file offset within chain) up to limit that lie in
// one stretch of the image: to the end of at's cluster, and on through the
// clusters of the chain that follow it on the disk, so that one host call
// moves them.
uint32_t Stretch(const Image& image, const std::vector<uint16_t>& chain, uint32_t at,
                 uint32_t limit) {
  const uint32_t cb = ClusterBytes(image);
  size_t index = at / cb;
  uint32_t n = cb - at % cb;
  while (n < limit && index + 1 < chain.size() && chain[index + 1] == chain[index] + 1) {
    n += cb;
    ++index;
  }
  return std::min(n, limit);
}

// --- The FAT ---

uint16_t FatEntry(const std::vector<uint8_t>& fat, uint16_t cluster) {
  size_t at = cluster + cluster / 2u;
  uint16_t pair = Get16(&fat[at]);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

void SetFatEntry(std::vector<uint8_t>& fat, uint16_t cluster, uint16_t value) {
  size_t at = cluster + cluster / 2u;
  uint16_t pair = Get16(&fat[at]);
  pair = (cluster & 1) ? static_cast<uint16_t>((pair & 0x000F) | value << 4)
                       : static_cast<uint16_t>((pair & 0xF000) | (value & 0xFFF));
  Put16(&fat[at], pair);
}

uint16_t FatGet(const Image& image, uint16_t cluster) { return FatEntry(image.fatBytes, cluster); }

// The entry of cluster as the image file is to hold it, from fatBytes.
void PutOnDisk(Image& image, uint16_t cluster) {
  const uint16_t value = FatGet(image, cluster);
  SetFatEntry(image.fatOnDisk, cluster, value);
  if (value == 0) image.freeFrom = std::min(image.freeFrom, cluster);
  size_t at = cluster + cluster / 2u;
  image.fatDirty[at / SectorBytes] = true;
  image.fatDirty[(at + 1) / SectorBytes] = true;
}

// Sets the entry of cluster; a change an open file makes (held) stays its
// own until its Close.
void FatSet(Image& image, uint16_t cluster, uint16_t value, File* held = nullptr) {
  SetFatEntry(image.fatBytes, cluster, value);
  if (value == 0) image.freeFrom = std::min(image.freeFrom, cluster);
  if (!held) {
    PutOnDisk(image, cluster);
    return;
  }
  if (held->holds.size() < image.clusterCount + 2u) held->holds.resize(image.clusterCount + 2u);
  if (!held->holds[cluster]) {
    held->holds[cluster] = true;
    held->held.push_back(cluster);
  }
}

// Free for the taking: free in the FAT, and on the disk, so that a cluster
// an open file has let go keeps its content until that file's Close.
bool IsFree(const Image& image, uint16_t cluster) {
  return FatGet(image, cluster) == 0 && FatEntry(image.fatOnDisk, cluster) == 0;
}

Status FlushFat(Image& image) {
  // Each run of sectors not yet on disk in one write to each copy.
  for (size_t s = 0; s < image.fatDirty.size(); ++s) {
    if (!image.fatDirty[s]) continue;
    size_t end = s + 1;
    while (end < image.fatDirty.size() && image.fatDirty[end]) ++end;
    for (uint8_t copy = 0; copy < image.fatCount; ++copy) {
      uint64_t at = (image.reservedSectors + uint64_t{copy} * image.sectorsPerFat + s) * SectorBytes;
      Status st = WriteBytes(image, at, &image.fatOnDisk[s * SectorBytes], (end - s) * SectorBytes);
      if (st != Status::Ok) return st;
    }
    for (size_t d = s; d < end; ++d) image.fatDirty[d] = false;
    s = end - 1;
  }
  return Status::Ok;
}

// What a cluster number in a chain or an entry stands for.
Status CheckCluster(const Image& image, uint16_t cluster) {
  if (cluster >= 2 && cluster <= LastCluster(image)) return Status::Ok;
  if (cluster > LastCluster(image) && cluster < BadCluster) return Status::SectorNotFound;
  return Status::Damaged;  // free, reserved or bad in a chain
}

// The clusters of the chain from first (0: none). A chain that comes back to
// a cluster it passed, or runs into one that is not a data cluster, is
// damaged.
Status Chain(const Image& image, uint16_t first, std::vector<uint16_t>& chain) {
  chain.clear();
  if (first == 0) return Status::Ok;
  std::vector<bool> seen(image.clusterCount + 2u, false);
  uint16_t c = first;
  for (;;) {
    Status st = CheckCluster(image, c);
    if (st != Status::Ok) return st;
    if (seen[c]) return Status::Damaged;
    seen[c] = true;
    chain.push_back(c);
    uint16_t next = FatGet(image, c);
    if (next >= 0xFF8) return Status::Ok;
    c = next;
  }
}

uint16_t FreeCount(const Image& image) {
  uint16_t free = 0;
  for (uint16_t c = 2; c <= LastCluster(image); ++c) free += IsFree(image, c);
  return free;
}

// Appends up to count free clusters to chain (the lowest free ones, as DOS
// takes them), the chain ending at the last. AccessDenied when the disk has
// none left; SectorNotFound when the first lies past the image file's end,
// which is then not taken (where a later one does, those before it are
// taken, and the next call says so).
Status Extend(Image& image, std::vector<uint16_t>& chain, File* held = nullptr, size_t count = 1) {
  const size_t from = chain.size();
  chain.reserve(from + std::min<size_t>(count, image.clusterCount));
  Status st = Status::AccessDenied;
  const bool whole = HoldsEveryCluster(image);
  uint16_t c = std::max<uint16_t>(image.freeFrom, 2);
  for (; c <= LastCluster(image) && chain.size() - from < count; ++c) {
    if (!IsFree(image, c)) continue;
    if (!whole && ClusterOffset(image, c) + ClusterBytes(image) > image.hostSize) {
      st = Status::SectorNotFound;
      break;
    }
    chain.push_back(c);
  }
  image.freeFrom = c;
  if (chain.size() == from) return st;
  if (held) held->held.reserve(held->held.size() + chain.size() - from + 1);
  // The chain's old end leads to the first taken, each to the next.
  if (from > 0) FatSet(image, chain[from - 1], chain[from], held);
  for (size_t i = from; i < chain.size(); ++i) {
    FatSet(image, chain[i], i + 1 < chain.size() ? chain[i + 1] : EndOfChain, held);
  }
  return Status::Ok;
}

// held: the file whose chain it is.
void FreeFrom(Image& image, std::vector<uint16_t>& chain, size_t keep, File* held = nullptr) {
  if (keep >= chain.size()) return;
  if (held) held->ownFrom = std::min(held->ownFrom, keep);
  for (size_t i = keep; i < chain.size(); ++i) FatSet(image, chain[i], 0, held);
  if (keep > 0) FatSet(image, chain[keep - 1], EndOfChain, held);
  chain.resize(keep);
}

// The bytes from .. to of the file lie in the image file: a read or write
// of them cannot run into its missing end.
bool WithinImage(const Image& image, const File& file, uint64_t from, uint64_t to) {
  if (HoldsEveryCluster(image)) return true;
  const uint32_t cb = ClusterBytes(image);
  for (uint64_t at = from; at < to;) {
    size_t index = at / cb;
    if (index >= file.chain.size()) return true;  // the chain's own check says
    uint64_t end = std::min<uint64_t>(to, (index + 1) * uint64_t{cb});
    if (ClusterOffset(image, file.chain[index]) + (end - index * uint64_t{cb}) > image.hostSize) {
      return false;
    }
    at = end;
  }
  return true;
}

Status Usable(const Image& image) {
  if (image.fd < 0) return Status::ReadFault;
  return image.fatMissing ? Status::SectorNotFound : Status::Ok;
}

// --- Directories ---

// A directory's slots: the root's fixed sectors, or a subdirectory's
// clusters (first is its first cluster, 0 for the root).
struct Dir {
  uint16_t first = 0;
  std::vector<uint16_t> chain;
  std::vector<uint8_t> bytes;
  size_t Slots() const { return bytes.size() / EntryBytes; }
  uint8_t* Slot(size_t i) { return &bytes[i * EntryBytes]; }
};

uint64_t SlotOffset(const Image& image, const Dir& dir, size_t slot) {
  uint64_t byte = uint64_t{slot} * EntryBytes;
  if (dir.first == 0) return uint64_t{image.rootStart} * SectorBytes + byte;
  uint32_t cb = ClusterBytes(image);
  return ClusterOffset(image, dir.chain[byte / cb]) + byte % cb;
}

// A directory from what is kept of it, or else read from the image file
// (a subdirectory's clusters that follow each other on the disk in one
// call) and kept.
Status ReadDir(const Image& image, uint16_t first, Dir& dir) {
  dir = Dir{};
  dir.first = first;
  if (first == 0) {
    if (!image.rootOnDisk.empty()) {
      dir.bytes = image.rootOnDisk;
      return Status::Ok;
    }
    dir.bytes.resize(uint64_t{image.rootEntries} * EntryBytes);
    Status st = ReadBytes(image, uint64_t{image.rootStart} * SectorBytes, dir.bytes.data(),
                          dir.bytes.size());
    if (st == Status::Ok) image.rootOnDisk = dir.bytes;
    return st;
  }
  Status st = Chain(image, first, dir.chain);
  if (st != Status::Ok) return st;
  auto kept = image.dirsOnDisk.find(first);
  if (kept != image.dirsOnDisk.end() && kept->second.chain == dir.chain) {
    dir.bytes = kept->second.bytes;
    return Status::Ok;
  }
  const uint32_t cb = ClusterBytes(image);
  dir.bytes.resize(dir.chain.size() * size_t{cb});
  for (size_t i = 0; i < dir.chain.size();) {
    size_t end = i + 1;
    while (end < dir.chain.size() && dir.chain[end] == dir.chain[end - 1] + 1) ++end;
    st = ReadBytes(image, ClusterOffset(image, dir.chain[i]), &dir.bytes[i * cb], (end - i) * cb);
    if (st != Status::Ok) return st;
    i = end;
  }
  image.dirsOnDisk[first] = {dir.chain, dir.bytes};
  return Status::Ok;
}

// Calls at(bytes) with the kept copy of the directory entry at offset in
// the image, in each kept directory that holds it; forget(first) lets go
// of the directory (0: the root).
template <typename At>
void EachKeptEntry(const Image& image, uint64_t offset, At&& at) {
  const uint64_t root = uint64_t{image.rootStart} * SectorBytes;
  if (!image.rootOnDisk.empty() && offset >= root && offset + EntryBytes <= root + image.rootOnDisk.size()) {
    at(uint16_t{0}, &image.rootOnDisk[offset - root]);
  }
  const uint32_t cb = ClusterBytes(image);
  for (auto& [first, dir] : image.dirsOnDisk) {
    for (size_t i = 0; i < dir.chain.size(); ++i) {
      const uint64_t start = ClusterOffset(image, dir.chain[i]);
      if (offset >= start && offset + EntryBytes <= start + cb) {
        at(first, &dir.bytes[i * cb + (offset - start)]);
      }
    }
  }
}

// The directory entry at offset, from a kept directory or the image file.
Status ReadEntry(const Image& image, uint64_t offset, uint8_t* slot) {
  bool kept = false;
  EachKeptEntry(image, offset, [&](uint16_t, const uint8_t* bytes) {
    if (!kept) std::memcpy(slot, bytes, EntryBytes);
    kept = true;
  });
  return kept ? Status::Ok : ReadBytes(image, offset, slot, EntryBytes);
}

// What is kept of the directory entry at offset once slot was written
// there: slot, where it reached the disk (st Ok); else each directory that
// holds it is read again.
Status KeepEntry(const Image& image, uint64_t offset, const uint8_t* slot, Status st) {
  std::vector<uint16_t> unsure;
  EachKeptEntry(image, offset, [&](uint16_t first, uint8_t* bytes) {
    if (st == Status::Ok) {
      std::memcpy(bytes, slot, EntryBytes);
    } else {
      unsure.push_back(first);
    }
  });
  for (uint16_t first : unsure) {
    if (first == 0) {
      image.rootOnDisk.clear();
    } else {
      image.dirsOnDisk.erase(first);
    }
  }
  return st;
}

// Writes the directory entry at offset, and what is kept of it with it.
Status WriteEntry(const Image& image, uint64_t offset, const uint8_t* slot) {
  return KeepEntry(image, offset, slot, WriteBytes(image, offset, slot, EntryBytes));
}

// The FAT sectors not yet on disk, into each copy, and then the directory
// entry at offset. Where the entry lies in the root, which follows the
// FATs, both go in one host call from the first sector not on disk to the
// entry, the bytes between them as they are kept: the FAT before the entry
// still, so that a run killed in that call leaves at worst a chain no entry
// holds, never an entry on clusters the FAT calls free.
Status WriteFatAndEntry(Image& image, uint64_t offset, const uint8_t* slot) {
  const auto dirty = std::find(image.fatDirty.begin(), image.fatDirty.end(), true);
  const uint64_t fats = uint64_t{image.reservedSectors} * SectorBytes;
  const uint64_t root = uint64_t{image.rootStart} * SectorBytes;
  if (dirty == image.fatDirty.end() || image.rootOnDisk.empty() || offset < root ||
      offset + EntryBytes > root + image.rootOnDisk.size()) {
    Status st = FlushFat(image);
    if (st != Status::Ok) return st;
    return WriteEntry(image, offset, slot);
  }
  const uint64_t from = fats + uint64_t(dirty - image.fatDirty.begin()) * SectorBytes;
  const size_t count = offset + EntryBytes - from;
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(count);
  const size_t copy = image.fatOnDisk.size();
  for (uint64_t at = from; at < root;) {
    const size_t within = (at - fats) % copy;
    const size_t n = std::min<uint64_t>(copy - within, root - at);
    std::memcpy(&bytes[at - from], &image.fatOnDisk[within], n);
    at += n;
  }
  std::memcpy(&bytes[root - from], image.rootOnDisk.data(), offset - root);
  std::memcpy(&bytes[offset - from], slot, EntryBytes);
  const Status st = WriteBytes(image, from, bytes.get(), count);
  if (st == Status::Ok) std::fill(image.fatDirty.begin(), image.fatDirty.end(), false);
  return KeepEntry(image, offset, slot, st);
}

Status WriteSlot(const Image& image, Dir& dir, size_t slot) {
  return WriteEntry(image, SlotOffset(image, dir, slot), dir.Slot(slot));
}

// The 8.3 name of a stored name, with its full stop.
void NameOf(const uint8_t* slot, char (&name)[13]) {
  size_t n = 0;
  size_t base = 8;
  while (base > 0 && slot[base - 1] == ' ') --base;
  for (size_t i = 0; i < base; ++i) name[n++] = static_cast<char>(slot[i]);
  if (n > 0 && static_cast<uint8_t>(name[0]) == 0x05) name[0] = static_cast<char>(0xE5);
  size_t ext = 3;
  while (ext > 0 && slot[8 + ext - 1] == ' ') --ext;
  if (ext > 0) {
    name[n++] = '.';
    for (size_t i = 0; i < ext; ++i) name[n++] = static_cast<char>(slot[8 + i]);
  }
  name[n] = '\0';
}

// The stored form of an 8.3 name: blank-padded, 0xE5 first stored as 0x05.
void StoredName(std::string_view name, char (&fcb)[11]) {
  if (name == "." || name == "..") {
    std::memset(fcb, ' ', sizeof fcb);
    std::memcpy(fcb, name.data(), name.size());
    return;
  }
  ToFcbPattern(name, fcb);
  if (static_cast<uint8_t>(fcb[0]) == DeletedMark) fcb[0] = 0x05;
}

Entry EntryOf(const Image& image, Dir& dir, size_t slot) {
  const uint8_t* s = dir.Slot(slot);
  Entry e;
  NameOf(s, e.name);
  e.attributes = s[11];
  e.stamp.time = Get16(s + 22);
  e.stamp.date = Get16(s + 24);
  e.firstCluster = Get16(s + 26);
  e.size = Get32(s + 28);
  e.offset = SlotOffset(image, dir, slot);
  return e;
}

bool EndOfDir(Dir& dir, size_t slot) { return dir.Slot(slot)[0] == 0; }
bool InUse(Dir& dir, size_t slot) {
  const uint8_t* s = dir.Slot(slot);
  return s[0] != 0 && s[0] != DeletedMark && s[11] != LongNamePiece;
}

// The slot of name in dir, a file or a directory; false when there is none.
bool FindSlot(Dir& dir, std::string_view name, size_t& slot) {
  char fcb[11];
  StoredName(name, fcb);
  for (size_t i = 0; i < dir.Slots() && !EndOfDir(dir, i); ++i) {
    if (!InUse(dir, i) || (dir.Slot(i)[11] & dos::AttrVolume)) continue;
    if (std::memcmp(dir.Slot(i), fcb, sizeof fcb) == 0) {
      slot = i;
      return true;
    }
  }
  return false;
}

// The directory's first cluster an entry of a directory leads to. ".." of a
// directory below the root holds 0 for the root.
Status DirCluster(const Image& image, const Entry& e, uint16_t& first) {
  first = e.firstCluster;
  if (first == 0) return std::strcmp(e.name, "..") == 0 ? Status::Ok : Status::Damaged;
  return CheckCluster(image, first);
}

std::string_view WithoutLeadingSlash(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return path;
}

// Walks the directories of path but its last part: the directory that
// holds the last part, and that part's name. PathNotFound on the way.
Status Walk(const Image& image, std::string_view path, Dir& dir, std::string_view& name) {
  path = WithoutLeadingSlash(path);
  Status st = ReadDir(image, 0, dir);
  if (st != Status::Ok) return st;
  for (;;) {
    size_t bs = path.find('\\');
    if (bs == std::string_view::npos) {
      name = path;
      return Status::Ok;
    }
    std::string_view part = path.substr(0, bs);
    path.remove_prefix(bs + 1);
    size_t slot;
    if (part.empty() || !FindSlot(dir, part, slot)) return Status::PathNotFound;
    Entry e = EntryOf(image, dir, slot);
    if (!(e.attributes & dos::AttrDirectory)) return Status::PathNotFound;
    uint16_t first;
    if ((st = DirCluster(image, e, first)) != Status::Ok) return st;
    if ((st = ReadDir(image, first, dir)) != Status::Ok) return st;
  }
}

// The named entry of path: its directory, slot and entry. FileNotFound when
// the last part is not there.
struct Named {
  Dir dir;
  std::string_view name;
  size_t slot = 0;
  Entry entry;
};

Status FindNamed(const Image& image, std::string_view path, Named& n) {
  Status st = Walk(image, path, n.dir, n.name);
  if (st != Status::Ok) return st;
  if (n.name.empty() || !FindSlot(n.dir, n.name, n.slot)) return Status::FileNotFound;
  n.entry = EntryOf(image, n.dir, n.slot);
  return Status::Ok;
}

// A free slot of dir for a new entry, growing a subdirectory by a cleared
// cluster when it is full. AccessDenied when there is no room.
Status FreeSlot(Image& image, Dir& dir, size_t& slot) {
  for (size_t i = 0; i < dir.Slots(); ++i) {
    if (dir.Slot(i)[0] == 0 || dir.Slot(i)[0] == DeletedMark) {
      slot = i;
      return Status::Ok;
    }
  }
  if (dir.first == 0) return Status::AccessDenied;
  Status st = Extend(image, dir.chain);
  if (st != Status::Ok) return st;
  const uint32_t cb = ClusterBytes(image);
  std::vector<uint8_t> clear(cb, 0);
  st = WriteBytes(image, ClusterOffset(image, dir.chain.back()), clear.data(), cb);
  if (st != Status::Ok) {
    FreeFrom(image, dir.chain, dir.chain.size() - 1);
    return st;
  }
  slot = dir.Slots();
  dir.bytes.resize(dir.bytes.size() + cb, 0);
  return Status::Ok;
}

void FillSlot(uint8_t* s, std::string_view name, uint8_t attributes, Stamp stamp,
              uint16_t first, uint32_t size) {
  char fcb[11];
  StoredName(name, fcb);
  std::memset(s, 0, EntryBytes);
  std::memcpy(s, fcb, sizeof fcb);
  s[11] = attributes;
  Put16(s + 22, stamp.time);
  Put16(s + 24, stamp.date);
  Put16(s + 26, first);
  Put32(s + 28, size);
}

// A file's chain, checked against its size.
Status FileChain(const Image& image, const Entry& e, std::vector<uint16_t>& chain) {
  Status st = Chain(image, e.firstCluster, chain);
  if (st != Status::Ok) return st;
  if (uint64_t{chain.size()} * ClusterBytes(image) < e.size) return Status::Damaged;
  return Status::Ok;
}

// --- Recognising an image ---

size_t RootBytes(const Image& image) { return size_t{image.rootEntries} * EntryBytes; }

// The FATs and the root directory, which lie together, in one read.
Status ReadSystemArea(const Image& image, std::vector<uint8_t>& area) {
  const uint64_t from = uint64_t{image.reservedSectors} * SectorBytes;
  area.resize(uint64_t{image.dataStart} * SectorBytes - from);
  return ReadBytes(image, from, area.data(), area.size());
}

// Every disk formatted gets a serial number of its own, as DOS's FORMAT
// gives it: from the kernel's random bytes, or else from the time and a
// count of the disks formatted.
uint32_t NewVolumeSerial() {
  uint32_t serial = 0;
  if (getrandom(&serial, sizeof serial, GRND_NONBLOCK) == sizeof serial && serial != 0) {
    return serial;
  }
  static uint32_t formatted = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(now.tv_sec) * 2654435761u ^ static_cast<uint32_t>(now.tv_nsec) ^
         ++formatted * 0x9E3779B9u;
}

const char* LabelOf(MediaType media) {
  const Layout* l = LayoutOf(media);
  return l ? l->label : "?";
}

// The layout a boot sector's BPB gives, checked to be a FAT12 floppy's that
// fits in its sectors. False when the sector holds no such BPB.
bool ReadBpb(const uint8_t* boot, Image& image) {
  image.bytesPerSector = Get16(boot + 11);
  image.sectorsPerCluster = boot[13];
  image.reservedSectors = Get16(boot + 14);
  image.fatCount = boot[16];
  image.rootEntries = Get16(boot + 17);
  image.totalSectors = Get16(boot + 19);
  if (image.totalSectors == 0) image.totalSectors = Get32(boot + 32);
  image.mediaByte = boot[21];
  image.sectorsPerFat = Get16(boot + 22);
  const uint8_t spc = image.sectorsPerCluster;
  if (image.bytesPerSector != SectorBytes || spc == 0 || (spc & (spc - 1)) != 0 ||
      image.reservedSectors == 0 || image.fatCount == 0 || image.fatCount > 2 ||
      image.rootEntries == 0 || image.rootEntries % 16 != 0 || image.sectorsPerFat == 0 ||
      image.mediaByte < 0xF0) {
    return false;
  }
  const Layout* layout = nullptr;
  for (const Layout& l : Layouts) {
    if (l.totalSectors == image.totalSectors) layout = &l;
  }
  if (!layout) return false;
  image.media = layout->media;
  return true;
}

void StandardBpb(const Layout& l, Image& image) {
  image.bytesPerSector = SectorBytes;
  image.sectorsPerCluster = l.sectorsPerCluster;
  image.reservedSectors = 1;
  image.fatCount = 2;
  image.rootEntries = l.rootEntries;
  image.totalSectors = l.totalSectors;
  image.mediaByte = l.mediaByte;
  image.sectorsPerFat = l.sectorsPerFat;
  image.media = l.media;
}

// The places the BPB gives; false when they do not fit a FAT12 disk.
bool Place(Image& image) {
  image.rootStart = image.reservedSectors + uint32_t{image.fatCount} * image.sectorsPerFat;
  image.dataStart = image.rootStart + image.rootEntries * EntryBytes / SectorBytes;
  if (image.dataStart >= image.totalSectors) return false;
  uint32_t clusters = (image.totalSectors - image.dataStart) / image.sectorsPerCluster;
  // FAT12, and a FAT that has an entry for every cluster.
  if (clusters == 0 || clusters >= 4085) return false;
  if ((clusters + 2) * 3 / 2 + 1 > uint32_t{image.sectorsPerFat} * SectorBytes) return false;
  image.clusterCount = static_cast<uint16_t>(clusters);
  return true;
}

}  // namespace

// --- Images ---

Image::~Image() { CloseImage(*this); }

Image::Image(Image&& other) noexcept { *this = std::move(other); }

Image& Image::operator=(Image&& other) noexcept {
  if (this == &other) return *this;
  CloseImage(*this);
  fd = other.fd;
  writable = other.writable;
  media = other.media;
  hostSize = other.hostSize;
  bytesPerSector = other.bytesPerSector;
  sectorsPerCluster = other.sectorsPerCluster;
  reservedSectors = other.reservedSectors;
  fatCount = other.fatCount;
  rootEntries = other.rootEntries;
  totalSectors = other.totalSectors;
  mediaByte = other.mediaByte;
  sectorsPerFat = other.sectorsPerFat;
  rootStart = other.rootStart;
  dataStart = other.dataStart;
  clusterCount = other.clusterCount;
  fatBytes = std::move(other.fatBytes);
  fatDirty = std::move(other.fatDirty);
  fatMissing = other.fatMissing;
  fatOnDisk = std::move(other.fatOnDisk);
  freeFrom = other.freeFrom;
  writes = other.writes;
  rootOnDisk = std::move(other.rootOnDisk);
  dirsOnDisk = std::move(other.dirsOnDisk);
  other.fd = -1;
  return *this;
}

bool OpenImage(const std::string& hostPath, MediaType expected, bool writable, Image& image,
               std::string& error) {
  int fd = Host().Open("/", hostPath, writable ? O_RDWR : O_RDONLY, 0);
  if (fd < 0) {
    CloseImage(image);
    error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  return OpenImage(fd, expected, writable, image, error);
}

bool OpenImage(int fd, MediaType expected, bool writable, Image& image, std::string& error) {
  CloseImage(image);
  Image fresh;
  fresh.writable = writable;
  fresh.fd = fd;
  struct stat info;
  if (Host().StatOpen(fresh.fd, info) != 0 || !S_ISREG(info.st_mode)) {
    error = "is not a regular file";
    return false;
  }
  fresh.hostSize = static_cast<uint64_t>(info.st_size);
  if (fresh.hostSize < SectorBytes) {
    error = "is too short for a disk image (" + std::to_string(fresh.hostSize) + " bytes)";
    return false;
  }
  uint8_t boot[SectorBytes];
  fresh.totalSectors = 1;
  if (ReadBytes(fresh, 0, boot, SectorBytes) != Status::Ok) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  bool recognised = ReadBpb(boot, fresh) && Place(fresh);
  if (!recognised) {
    // A disk without a BPB: its size says which, and its FAT must begin
    // with that density's media byte.
    uint8_t media = 0;
    for (const Layout& l : Layouts) {
      if (fresh.hostSize != uint64_t{l.totalSectors} * SectorBytes) continue;
      StandardBpb(l, fresh);
      if (ReadBytes(fresh, SectorBytes, &media, 1) == Status::Ok && media == l.mediaByte) {
        recognised = Place(fresh);
        break;
      }
    }
    if (!recognised) {
      error = "is no floppy disk image: its boot sector has no FAT12 BPB and its size (" +
              std::to_string(fresh.hostSize) + " bytes) and FAT are not a floppy's";
      return false;
    }
  }
  if (fresh.hostSize > uint64_t{fresh.totalSectors} * SectorBytes) {
    error = std::string("is ") + std::to_string(fresh.hostSize) + " bytes, longer than a " +
            LabelOf(fresh.media) + " disk";
    return false;
  }
  if (expected != MediaType::None && expected != fresh.media) {
    error = std::string("is a ") + LabelOf(fresh.media) + " disk image, not " + LabelOf(expected);
    return false;
  }
  fresh.fatBytes.assign(size_t{fresh.sectorsPerFat} * SectorBytes, 0);
  fresh.fatDirty.assign(fresh.sectorsPerFat, false);
  std::vector<uint8_t> area;
  if (ReadSystemArea(fresh, area) == Status::Ok) {
    std::copy_n(area.begin(), fresh.fatBytes.size(), fresh.fatBytes.begin());
    fresh.rootOnDisk.assign(area.end() - static_cast<ptrdiff_t>(RootBytes(fresh)), area.end());
  } else {
    fresh.fatMissing = ReadBytes(fresh, uint64_t{fresh.reservedSectors} * SectorBytes,
                                 fresh.fatBytes.data(), fresh.fatBytes.size()) != Status::Ok;
  }
  fresh.fatOnDisk = fresh.fatBytes;
  image = std::move(fresh);
  return true;
}

Status CloseImage(Image& image) {
  if (image.fd < 0) return Status::Ok;
  Status st = image.fatMissing ? Status::Ok : FlushFat(image);
  Host().Close(image.fd);
  image.fd = -1;
  return st;
}

bool FormatImage(const std::string& hostPath, MediaType media, std::string& error) {
  int fd = Host().Open("/", hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    error = std::string("cannot be made: ") + std::strerror(errno);
    return false;
  }
  bool made = FormatImage(fd, media, error);
  if (Host().Close(fd) != 0 && made) {
    error = std::string("cannot be written: ") + std::strerror(errno);
    return false;
  }
  return made;
}

bool FormatImage(int fd, MediaType media, std::string& error) {
  const Layout* l = LayoutOf(media);
  if (!l) {
    error = "no floppy density given";
    return false;
  }
  std::vector<uint8_t> disk(size_t{l->totalSectors} * SectorBytes, 0);
  uint8_t* boot = disk.data();
  const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
  std::memcpy(boot, jump, sizeof jump);
  std::memcpy(boot + 3, "MSDOS5.0", 8);
  Put16(boot + 11, SectorBytes);
  boot[13] = l->sectorsPerCluster;
  Put16(boot + 14, 1);
  boot[16] = 2;
  Put16(boot + 17, l->rootEntries);
  Put16(boot + 19, static_cast<uint16_t>(l->totalSectors));
  boot[21] = l->mediaByte;
  Put16(boot + 22, l->sectorsPerFat);
  Put16(boot + 24, l->sectorsPerTrack);
  Put16(boot + 26, 2);  // heads
  boot[38] = 0x29;      // the extended BPB follows
  Put32(boot + 39, NewVolumeSerial());
  std::memcpy(boot + 43, "NO NAME    FAT12   ", 19);
  boot[0x3E] = 0xCD;  // the boot code: INT 18h, no system on this disk
  boot[0x3F] = 0x18;
  boot[510] = 0x55;
  boot[511] = 0xAA;
  for (int copy = 0; copy < 2; ++copy) {
    uint8_t* fat = disk.data() + (1 + copy * size_t{l->sectorsPerFat}) * SectorBytes;
    fat[0] = l->mediaByte;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  size_t done = 0;
  while (done < disk.size()) {
    ssize_t n = Host().Write(fd, disk.data() + done, disk.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot be written: ") +
              std::strerror(n == 0 ? ENOSPC : errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// --- Directories ---

Status List(Image& image, std::string_view dir, std::vector<Entry>& entries) {
  entries.clear();
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  Dir d;
  dir = WithoutLeadingSlash(dir);
  if (dir.empty()) {
    st = ReadDir(image, 0, d);
  } else {
    Entry e;
    st = LookUp(image, dir, e);
    if (st == Status::FileNotFound) return Status::PathNotFound;
    if (st != Status::Ok) return st;
    if (!(e.attributes & dos::AttrDirectory)) return Status::PathNotFound;
    uint16_t first;
    if ((st = DirCluster(image, e, first)) != Status::Ok) return st;
    st = ReadDir(image, first, d);
  }
  if (st != Status::Ok) return st;
  for (size_t i = 0; i < d.Slots() && !EndOfDir(d, i); ++i) {
    if (InUse(d, i)) entries.push_back(EntryOf(image, d, i));
  }
  return Status::Ok;
}

Status LookUp(Image& image, std::string_view path, Entry& entry) {
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  if (WithoutLeadingSlash(path).empty()) {
    entry = Entry{};
    entry.name[0] = '\\';
    entry.attributes = dos::AttrDirectory;
    return Status::Ok;
  }
  Named n;
  if ((st = FindNamed(image, path, n)) != Status::Ok) return st;
  entry = n.entry;
  // ".." back to the root names it by cluster 0, as the root's own entry.
  if (entry.firstCluster == 0 && (entry.attributes & dos::AttrDirectory) &&
      std::strcmp(entry.name, "..") != 0) {
    return Status::Damaged;
  }
  return Status::Ok;
}

Status MakeDir(Image& image, std::string_view path, Stamp now) {
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  if (!image.writable) return Status::WriteProtected;
  Named n;
  st = FindNamed(image, path, n);
  if (st == Status::Ok) return Status::AccessDenied;
  if (st != Status::FileNotFound) return st;
  if (n.name.empty() || n.name == "." || n.name == "..") return Status::AccessDenied;
  std::vector<uint16_t> chain;
  if ((st = Extend(image, chain)) != Status::Ok) return st;
  size_t slot;
  if ((st = FreeSlot(image, n.dir, slot)) != Status::Ok) {
    FreeFrom(image, chain, 0);
    return st;
  }
  // The new directory's cluster: "." and "..", the rest cleared.
  const uint32_t cb = ClusterBytes(image);
  std::vector<uint8_t> cluster(cb, 0);
  FillSlot(cluster.data(), ".", dos::AttrDirectory, now, chain[0], 0);
  FillSlot(cluster.data() + EntryBytes, "..", dos::AttrDirectory, now, n.dir.first, 0);
  // What was kept of a directory that was there before is not this one.
  image.dirsOnDisk.erase(chain[0]);
  if ((st = WriteBytes(image, ClusterOffset(image, chain[0]), cluster.data(), cb)) != Status::Ok) {
    FreeFrom(image, chain, 0);
    return st;
  }
  FillSlot(n.dir.Slot(slot), n.name, dos::AttrDirectory, now, chain[0], 0);
  return WriteFatAndEntry(image, SlotOffset(image, n.dir, slot), n.dir.Slot(slot));
}

// --- Files ---

namespace {

// Gathered in memory at most, a file's data for its own clusters: a DOS
// write of 64 KiB less one fits whole.
constexpr size_t GatherLimit = 64 * 1024;

// The file's gathered data written, each stretch of clusters that follow
// each other on the disk in one call. On a failure it is kept, to be
// written whole again.
Status WriteGathered(Image& image, File& file) {
  const uint32_t cb = ClusterBytes(image);
  for (size_t done = 0; done < file.gathered.size();) {
    const uint32_t at = file.gatheredAt + static_cast<uint32_t>(done);
    if (at / cb >= file.chain.size()) return Status::Damaged;
    const uint32_t n = Stretch(image, file.chain, at, static_cast<uint32_t>(file.gathered.size() - done));
    Status st = WriteBytes(image, ClusterOffset(image, file.chain[at / cb]) + at % cb,
                           &file.gathered[done], n);
    if (st != Status::Ok) return st;
    done += n;
  }
  file.gathered.clear();
  return Status::Ok;
}

// The file's changes of the FAT go to the image file, then its entry:
// its size, clusters, attributes and stamp. A file made anew over an old
// one has then let go of the old content, whose clusters are freed last.
// Each step can be repeated where a later one failed.
Status Commit(Image& image, File& file, Stamp stamp) {
  Status st = WriteGathered(image, file);
  if (st != Status::Ok) return st;
  for (uint16_t c : file.held) PutOnDisk(image, c);
  file.held.clear();
  file.holds.clear();
  uint8_t slot[EntryBytes];
  if ((st = ReadEntry(image, file.entry.offset, slot)) != Status::Ok) return st;
  Put16(slot + 22, stamp.time);
  Put16(slot + 24, stamp.date);
  const uint16_t first = file.chain.empty() ? 0 : file.chain[0];
  if (file.changed) {
    if (file.replacing) slot[11] = file.attributes;
    slot[11] |= dos::AttrArchive;
    Put16(slot + 26, first);
    Put32(slot + 28, file.entry.size);
  }
  if ((st = WriteFatAndEntry(image, file.entry.offset, slot)) != Status::Ok) return st;
  // Its clusters are the disk's now: others may read them.
  file.ownFrom = file.chain.size();
  file.diskFirst = Get16(slot + 26);
  file.diskSize = Get32(slot + 28);
  if (file.replacing) {
    file.replacing = false;
    for (uint16_t c : file.oldChain) FatSet(image, c, 0);
    file.oldChain.clear();
    file.entry.firstCluster = first;
  }
  return FlushFat(image);
}

// The disk has no free cluster left for a file made anew while it keeps
// the old content: the old content goes now, and the file is written in
// its place from here on.
Status GiveUpOld(Image& image, File& file) {
  Stamp stamp = file.stampSet ? file.stamp : file.entry.stamp;
  return Commit(image, file, stamp);
}

}  // namespace

Status OpenFile(Image& image, std::string_view path, bool write, File& file) {
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  Named n;
  if ((st = FindNamed(image, path, n)) != Status::Ok) return st;
  if (n.entry.attributes & dos::AttrDirectory) return Status::AccessDenied;
  if (write && (n.entry.attributes & dos::AttrReadOnly)) return Status::AccessDenied;
  if (write && !image.writable) return Status::WriteProtected;
  File f;
  if ((st = FileChain(image, n.entry, f.chain)) != Status::Ok) return st;
  f.entry = n.entry;
  f.write = write;
  f.ownFrom = f.chain.size();
  f.diskFirst = n.entry.firstCluster;
  f.diskSize = n.entry.size;
  file = std::move(f);
  return Status::Ok;
}

Status CreateFile(Image& image, std::string_view path, uint8_t attributes, bool mustBeNew,
                  Stamp now, File& file) {
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  Named n;
  st = FindNamed(image, path, n);
  if (st != Status::Ok && st != Status::FileNotFound) return st;
  const bool exists = st == Status::Ok;
  if (exists && mustBeNew) return Status::FileExists;
  if (exists && (n.entry.attributes & (dos::AttrDirectory | dos::AttrReadOnly))) {
    return Status::AccessDenied;
  }
  if (n.name.empty() || n.name == "." || n.name == "..") return Status::AccessDenied;
  if (!image.writable) return Status::WriteProtected;
  const uint8_t kept = (attributes & (dos::AttrReadOnly | dos::AttrHidden | dos::AttrSystem)) |
                       dos::AttrArchive;
  File f;
  if (exists) {
    // The old entry stays as it is until the close.
    if ((st = Chain(image, n.entry.firstCluster, f.oldChain)) != Status::Ok) return st;
    f.entry = n.entry;
    f.diskFirst = n.entry.firstCluster;
    f.diskSize = n.entry.size;
    f.entry.size = 0;
    f.entry.stamp = now;
    f.entry.attributes = kept;
    f.replacing = true;
    f.attributes = kept;
    f.changed = true;
  } else {
    if ((st = FreeSlot(image, n.dir, n.slot)) != Status::Ok) return st;
    FillSlot(n.dir.Slot(n.slot), n.name, kept, now, 0, 0);
    st = WriteFatAndEntry(image, SlotOffset(image, n.dir, n.slot), n.dir.Slot(n.slot));
    if (st != Status::Ok) return st;
    f.entry = EntryOf(image, n.dir, n.slot);
  }
  f.write = true;
  file = std::move(f);
  return Status::Ok;
}

Status ReadFile(Image& image, File& file, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  if (file.lost) return Status::Damaged;
  if (file.position >= file.entry.size) return Status::Ok;
  if ((st = WriteGathered(image, file)) != Status::Ok) return st;
  const uint32_t cb = ClusterBytes(image);
  const uint32_t wanted = std::min(count, file.entry.size - file.position);
  if (!WithinImage(image, file, file.position, uint64_t{file.position} + wanted)) {
    return Status::SectorNotFound;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < wanted) {
    uint32_t at = file.position;
    size_t index = at / cb;
    if (index >= file.chain.size()) return done > 0 ? Status::Ok : Status::Damaged;
    uint32_t n = Stretch(image, file.chain, at, wanted - done);
    st = ReadBytes(image, ClusterOffset(image, file.chain[index]) + at % cb, out + done, n);
    if (st != Status::Ok) return done > 0 ? Status::Ok : st;
    done += n;
    file.position += n;
  }
  return Status::Ok;
}

namespace {

// Clusters for the file up to need: as many as the disk has, a file made
// anew letting go of its old content when the disk has none left for both.
// SectorNotFound, with the clusters taken here given back, where the next
// free cluster lies past the image file's end.
Status Grow(Image& image, File& file, uint64_t need) {
  const size_t before = file.chain.size();
  while (file.chain.size() < need) {
    Status st = Extend(image, file.chain, &file, need - file.chain.size());
    if (st == Status::AccessDenied && file.replacing && !file.oldChain.empty()) {
      if ((st = GiveUpOld(image, file)) != Status::Ok) return st;
      continue;
    }
    if (st == Status::SectorNotFound) {
      FreeFrom(image, file.chain, before, &file);
      return st;
    }
    if (st != Status::Ok) break;
  }
  return Status::Ok;
}

}  // namespace

Status WriteFile(Image& image, File& file, const void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  if (file.lost) return Status::Damaged;
  if (!file.write) return Status::AccessDenied;
  if (!image.writable) return Status::WriteProtected;
  const uint32_t cb = ClusterBytes(image);
  if (count == 0) {  // DOS: a write of nothing sets the length
    if ((st = WriteGathered(image, file)) != Status::Ok) return st;
    FreeFrom(image, file.chain, (uint64_t{file.position} + cb - 1) / cb, &file);
    if (file.position > file.entry.size) {
      // Clusters for the longer file; what the disk cannot hold it does not get.
      if ((st = Grow(image, file, (uint64_t{file.position} + cb - 1) / cb)) != Status::Ok) {
        return st;
      }
      uint64_t held = uint64_t{file.chain.size()} * cb;
      uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(held, file.position));
      if (!WithinImage(image, file, file.entry.size, length)) return Status::SectorNotFound;
      std::vector<uint8_t> zeros(cb, 0);
      for (uint32_t at = file.entry.size; at < length;) {
        uint32_t n = std::min(length - at, cb - at % cb);
        st = WriteBytes(image, ClusterOffset(image, file.chain[at / cb]) + at % cb, zeros.data(), n);
        if (st != Status::Ok) return st;
        at += n;
      }
      file.entry.size = length;
    } else {
      file.entry.size = file.position;
    }
    file.changed = true;
    return Status::Ok;
  }
  // Clusters up to the end of this write, as many as the disk has. A disk
  // full before the write's start leaves the file as it was.
  const uint64_t end = uint64_t{file.position} + count;
  const size_t before = file.chain.size();
  if ((st = Grow(image, file, (end + cb - 1) / cb)) != Status::Ok) return st;
  const uint64_t held = uint64_t{file.chain.size()} * cb;
  if (held <= file.position) {
    FreeFrom(image, file.chain, before, &file);
    return Status::Ok;
  }
  const uint64_t last = std::min<uint64_t>(end, held);
  if (!WithinImage(image, file, std::min(file.entry.size, file.position), last)) {
    FreeFrom(image, file.chain, before, &file);
    return Status::SectorNotFound;
  }
  file.changed = true;
  const uint32_t wanted = static_cast<uint32_t>(last - file.position);
  auto* in = static_cast<const uint8_t*>(buffer);
  if (file.position <= file.entry.size && file.position / cb >= file.ownFrom) {
    // Into its own clusters only: gathered, after what is gathered before.
    if ((!file.gathered.empty() && file.gatheredAt + file.gathered.size() != file.position) ||
        file.gathered.size() + wanted > GatherLimit) {
      if ((st = WriteGathered(image, file)) != Status::Ok) return st;
    }
    if (file.gathered.empty()) file.gatheredAt = file.position;
    file.gathered.insert(file.gathered.end(), in, in + wanted);
    done = wanted;
    file.position += wanted;
    file.entry.size = std::max(file.entry.size, file.position);
    return Status::Ok;
  }
  if ((st = WriteGathered(image, file)) != Status::Ok) return st;
  // A gap between the old end and the write's start reads as zeros.
  std::vector<uint8_t> zeros;
  for (uint64_t at = file.entry.size; at < file.position;) {
    zeros.resize(cb, 0);
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(file.position - at, cb - at % cb));
    st = WriteBytes(image, ClusterOffset(image, file.chain[at / cb]) + at % cb, zeros.data(), n);
    if (st != Status::Ok) return st;
    at += n;
  }
  while (done < wanted) {
    uint32_t at = file.position;
    uint32_t n = Stretch(image, file.chain, at, wanted - done);
    st = WriteBytes(image, ClusterOffset(image, file.chain[at / cb]) + at % cb, in + done, n);
    if (st != Status::Ok) {
      if (done == 0) return st;
      break;
    }
    done += n;
    file.position += n;
  }
  file.entry.size = std::max(file.entry.size, file.position);
  return Status::Ok;
}

Status SeekFile(File& file, uint8_t origin, int32_t offset, uint32_t& position) {
  int64_t base = origin == dos::SeekStart     ? 0
                 : origin == dos::SeekCurrent ? int64_t{file.position}
                 : origin == dos::SeekEnd     ? int64_t{file.entry.size}
                                              : -1;
  if (base < 0) return Status::InvalidFunction;
  int64_t at = base + offset;
  if (at < 0 || at > int64_t{UINT32_MAX}) return Status::InvalidFunction;
  file.position = static_cast<uint32_t>(at);
  position = file.position;
  return Status::Ok;
}

Status SetFileTime(Image& image, File& file, Stamp stamp) {
  if (!image.writable) return Status::WriteProtected;
  file.stampSet = true;
  file.stamp = stamp;
  return Status::Ok;
}

Status CloseFile(Image& image, File& file, Stamp now) {
  if (file.lost) return Status::Damaged;
  if (!file.changed && !file.stampSet && file.held.empty()) return Status::Ok;
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  if ((st = Commit(image, file, file.stampSet ? file.stamp : now)) != Status::Ok) return st;
  file.changed = file.stampSet = false;
  return Status::Ok;
}

Status CheckAgainstDisk(Image& image, bool& changed) {
  changed = false;
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  image.dirsOnDisk.clear();
  std::vector<uint8_t> now;
  const bool root = !image.rootOnDisk.empty();
  if (root) {
    st = ReadSystemArea(image, now);
  } else {
    now.resize(image.fatOnDisk.size());
    st = ReadBytes(image, uint64_t{image.reservedSectors} * SectorBytes, now.data(), now.size());
  }
  if (st != Status::Ok) return st;
  changed = root && !std::equal(image.rootOnDisk.begin(), image.rootOnDisk.end(),
                                now.end() - static_cast<ptrdiff_t>(RootBytes(image)));
  for (size_t s = 0; s < image.fatDirty.size() && !changed; ++s) {
    if (image.fatDirty[s]) continue;  // ours, not written yet
    changed = std::memcmp(&now[s * SectorBytes], &image.fatOnDisk[s * SectorBytes], SectorBytes) != 0;
  }
  return Status::Ok;
}

void TakeOver(Image& image, Image&& fresh, const std::vector<File*>& files) {
  const bool sameDisk = fresh.fd >= 0 && !fresh.fatMissing && fresh.totalSectors == image.totalSectors &&
                        fresh.sectorsPerCluster == image.sectorsPerCluster &&
                        fresh.dataStart == image.dataStart && fresh.fatOnDisk.size() == image.fatOnDisk.size();
  for (File* file : files) {
    if (file->lost) continue;
    bool stands = sameDisk && !image.fatMissing;
    // Its entry as the file left it.
    uint8_t slot[EntryBytes];
    stands = stands && ReadBytes(fresh, file->entry.offset, slot, EntryBytes) == Status::Ok &&
             Get16(slot + 26) == file->diskFirst && Get32(slot + 28) == file->diskSize;
    if (stands) {
      char name[13];
      NameOf(slot, name);
      stands = slot[0] != 0 && slot[0] != DeletedMark && std::strcmp(name, file->entry.name) == 0;
    }
    // Every cluster it stands on, or took, as the disk held it before.
    auto same = [&](uint16_t c) {
      return c < image.clusterCount + 2u &&
             FatEntry(fresh.fatOnDisk, c) == FatEntry(image.fatOnDisk, c);
    };
    for (uint16_t c : file->chain) stands = stands && same(c);
    for (uint16_t c : file->oldChain) stands = stands && same(c);
    for (uint16_t c : file->held) stands = stands && same(c);
    if (!stands) {
      file->lost = true;
      file->gathered.clear();
      continue;
    }
    for (uint16_t c : file->held) SetFatEntry(fresh.fatBytes, c, FatGet(image, c));
  }
  // What was not written of the FAT is not written over the disk as it is now.
  std::fill(image.fatDirty.begin(), image.fatDirty.end(), false);
  image = std::move(fresh);
}

Status Delete(Image& image, std::string_view path) {
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  Named n;
  if ((st = FindNamed(image, path, n)) != Status::Ok) return st;
  if (n.entry.attributes & (dos::AttrDirectory | dos::AttrReadOnly)) return Status::AccessDenied;
  if (!image.writable) return Status::WriteProtected;
  std::vector<uint16_t> chain;
  if ((st = Chain(image, n.entry.firstCluster, chain)) != Status::Ok) return st;
  FreeFrom(image, chain, 0);
  if ((st = FlushFat(image)) != Status::Ok) return st;
  // The long-name pieces just before the entry go with it, so that no
  // orphan pieces are left for a checker to find.
  for (size_t i = n.slot + 1; i-- > 0;) {
    if (i != n.slot && n.dir.Slot(i)[11] != LongNamePiece) break;
    if (i != n.slot && n.dir.Slot(i)[0] == DeletedMark) break;
    n.dir.Slot(i)[0] = DeletedMark;
    if ((st = WriteSlot(image, n.dir, i)) != Status::Ok) return st;
  }
  return Status::Ok;
}

Status SetAttributes(Image& image, std::string_view path, uint8_t attributes) {
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  Named n;
  if ((st = FindNamed(image, path, n)) != Status::Ok) return st;
  if ((attributes & (dos::AttrVolume | dos::AttrDirectory)) ||
      (n.entry.attributes & dos::AttrDirectory)) {
    return Status::AccessDenied;
  }
  if (!image.writable) return Status::WriteProtected;
  n.dir.Slot(n.slot)[11] =
      attributes & (dos::AttrReadOnly | dos::AttrHidden | dos::AttrSystem | dos::AttrArchive);
  return WriteSlot(image, n.dir, n.slot);
}

Status GetFacts(Image& image, Facts& facts) {
  Status st = Usable(image);
  if (st != Status::Ok) return st;
  facts.mediaByte = image.mediaByte;
  facts.sectorsPerCluster = image.sectorsPerCluster;
  facts.bytesPerSector = image.bytesPerSector;
  facts.totalClusters = image.clusterCount;
  facts.freeClusters = FreeCount(image);
  return Status::Ok;
}

}  // namespace platform::fat
