/*
 * Makes the disks that the image fuzz targets start from, and tests whether a disk is still
 * consistent after a run. BaseImage formats and fills a disk through the engine and keeps its
 * bytes in memory; Spoil alters a string of such bytes as the input says. CheckWhole opens an
 * image file, lets Walk and Own follow the directory entries and their FAT chains, then compares
 * the owners found with the FAT itself.
 */
#include "tests/fuzz/fat_disks.h"

#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/state.h"
#include "platform/disks/fat12.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fuzz {

namespace {

namespace fat = platform::fat;
using platform::MediaType;

constexpr fat::Stamp SetUp{0x4A00, 0x5A21};

void Put(fat::Image& image, const std::string& path, size_t size) {
  fat::File f;
  Check(fat::CreateFile(image, path, 0, false, SetUp, f) == fat::Status::Ok, "setup create");
  std::string bytes(size, 'q');
  uint32_t done = 0;
  Check(fat::WriteFile(image, f, bytes.data(), static_cast<uint32_t>(size), done) ==
                fat::Status::Ok &&
            done == size,
        "setup write");
  Check(fat::CloseFile(image, f, SetUp) == fat::Status::Ok, "setup close");
}

uint16_t FatEntry(const fat::Image& image, uint16_t cluster) {
  // Entries are 12 bits wide, two to three bytes: cluster 2 takes the low 12 bits of bytes 3 and
  // 4, cluster 3 the high 12 bits of bytes 4 and 5.
  size_t at = cluster + cluster / 2u;
  uint16_t pair = static_cast<uint16_t>(image.fatBytes[at] | image.fatBytes[at + 1] << 8);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

// Marks the clusters of a chain as owned, once each.
void Own(const fat::Image& image, uint16_t first, std::vector<int>& owners) {
  // The bounds keep c inside owners and end the walk at a free entry or an end mark; a first
  // cluster of 0 marks nothing. A loop cannot run on, as its first repeated cluster counts 2.
  for (uint16_t c = first; c >= 2 && c <= image.clusterCount + 1; c = FatEntry(image, c)) {
    Check(++owners[c] == 1, "a cluster belongs to two chains, or a chain loops");
  }
}

void Walk(fat::Image& image, const std::string& dir, std::vector<int>& owners, int depth) {
  std::vector<fat::Entry> entries;
  Check(fat::List(image, dir, entries) == fat::Status::Ok, "a directory cannot be listed");
  for (const fat::Entry& e : entries) {
    std::string name = e.name;
    // Dot entries lead back to directories already reached, so following them would count chains
    // twice and recurse without end.
    if (name == "." || name == ".." || (e.attributes & dos::AttrVolume)) continue;
    std::string path = dir.empty() ? name : dir + "\\" + name;
    Own(image, e.firstCluster, owners);
    if (e.attributes & dos::AttrDirectory) {
      Check(depth < 16, "directories nest too deep");
      Walk(image, path, owners, depth + 1);
    } else {
      fat::File f;
      Check(fat::OpenFile(image, path, false, f) == fat::Status::Ok,
                  "a file's chain does not hold its size");
    }
  }
}

}  // namespace

const std::string& BaseImage(MediaType media) {
  static std::string made[4];
  // The index needs the four densities to be consecutive values with K360 first.
  std::string& bytes = made[static_cast<int>(media) - static_cast<int>(MediaType::K360)];
  if (!bytes.empty()) return bytes;
  const std::string path = ScratchFile("base.img");
  std::string error;
  Check(fat::FormatImage(path, media, error), "setup format");
  {
    fat::Image image;
    Check(fat::OpenImage(path, media, true, image, error), "setup open");
    Put(image, "FILE.DAT", 3000);
    Check(fat::MakeDir(image, "SUB", SetUp) == fat::Status::Ok, "setup mkdir");
    Put(image, "SUB\\A.TXT", 10);
    Check(fat::MakeDir(image, "SUB\\DEEP", SetUp) == fat::Status::Ok, "setup mkdir");
    Put(image, "SUB\\DEEP\\B", 700);
  }
  bytes = ReadScratch("base.img");
  return bytes;
}

bool Spoil(Input& in, std::string& bytes) {
  const uint8_t patches = in.Byte() % 8;
  for (uint8_t i = 0; i < patches; ++i) {
    size_t at = in.Word() % (64 * 512);
    std::string with = in.Bytes(in.Byte() % 16);
    bytes.replace(at, with.size(), with);
  }
  const uint8_t cut = in.Byte();
  // A cut of 64 keeps half the bytes.
  if (cut != 0 && cut < 0x80) bytes.resize(bytes.size() * cut / 128);
  // A patch of no bytes still counts as spoiling.
  return patches == 0 && (cut == 0 || cut >= 0x80);
}

void CheckWhole(const std::string& path) {
  fat::Image image;
  std::string error;
  Check(fat::OpenImage(path, MediaType::None, false, image, error), "cannot reopen");
  std::vector<int> owners(image.clusterCount + 2u, 0);
  Walk(image, "", owners, 0);
  for (uint16_t c = 2; c <= image.clusterCount + 1; ++c) {
    // Fails both ways: a used entry that no chain reaches, or a chain that runs into a free one.
    Check((FatEntry(image, c) != 0) == (owners[c] == 1), "a cluster is lost");
  }
}

}  // namespace fuzz
