/*
 * Decides whether a disk image is consistent by working out twice which clusters are in use. Walk
 * goes down the directory tree and Own counts every cluster its chains reach in the shared owners
 * table; CheckWhole then holds that table against the FAT. The tree must be walked completely
 * before the comparison.
 */
#include "tests/fuzz/fat_whole.h"

#include <vector>

#include "platform/dos.h"
#include "platform/dos_state.h"
#include "platform/fat_image.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fuzz {

namespace {

namespace fat = platform::fat;
using platform::MediaType;

uint16_t FatEntry(const fat::Image& image, uint16_t cluster) {
  size_t at = cluster + cluster / 2u;
  uint16_t pair = static_cast<uint16_t>(image.fatBytes[at] | image.fatBytes[at + 1] << 8);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

// Marks the clusters of a chain as owned, once each.
void Own(const fat::Image& image, uint16_t first, std::vector<int>& owners) {
  // Values outside 2 to clusterCount + 1 end the chain, which also keeps the index within owners.
  for (uint16_t c = first; c >= 2 && c <= image.clusterCount + 1; c = FatEntry(image, c)) {
    Check(++owners[c] == 1, "a cluster belongs to two chains, or a chain loops");
  }
}

void Walk(fat::Image& image, const std::string& dir, std::vector<int>& owners, int depth) {
  std::vector<fat::Entry> entries;
  Check(fat::List(image, dir, entries) == fat::Status::Ok, "a directory cannot be listed");
  for (const fat::Entry& e : entries) {
    std::string name = e.name;
    if (name == "." || name == ".." || (e.attributes & dos::AttrVolume)) continue;
    std::string path = dir.empty() ? name : dir + "\\" + name;
    Own(image, e.firstCluster, owners);
    if (e.attributes & dos::AttrDirectory) {
      // The root is depth 0, so a directory found while listing at depth 16 aborts before the
      // recursion goes further.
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

void CheckWhole(const std::string& path) {
  fat::Image image;
  std::string error;
  Check(fat::OpenImage(path, MediaType::None, false, image, error), "cannot reopen");
  std::vector<int> owners(image.clusterCount + 2u, 0);
  Walk(image, "", owners, 0);
  for (uint16_t c = 2; c <= image.clusterCount + 1; ++c) {
    // An owned cluster must have a nonzero entry and an unowned one a zero entry.
    Check((FatEntry(image, c) != 0) == (owners[c] == 1), "a cluster is lost");
  }
}

}  // namespace fuzz
