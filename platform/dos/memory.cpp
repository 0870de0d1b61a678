// Memory in paragraphs from an arena standing for free conventional memory.
// As in DOS, each block is preceded by a one-paragraph arena header, so the
// paragraphs given out and the headers add up to the arena.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/dos/state.h"

namespace platform {

namespace {

constexpr unsigned DefaultKiB = 560;
constexpr unsigned MaxKiB = 640;
constexpr uint16_t TopOfMemory = 0xA000;  // free memory ends at 640K

uint16_t ArenaParagraphs(const DosState& dos) {
  return static_cast<uint16_t>(dos.arenaSize / 16);
}

}  // namespace

bool InitMemory(DosState& dos, const MachineConfig& config, std::string& error) {
  unsigned kib = DefaultKiB;
  if (auto it = config.environment.find("QARV_DOS_MEMORY"); it != config.environment.end()) {
    const std::string& text = it->second;
    bool digits = !text.empty() && text.size() <= 3 &&
                  text.find_first_not_of("0123456789") == std::string::npos;
    kib = digits ? static_cast<unsigned>(std::stoul(text)) : 0;
    if (kib < 1 || kib > MaxKiB) {
      error = "QARV_DOS_MEMORY: '" + text + "' is not a size in KiB from 1 to 640";
      return false;
    }
  }
  dos.arenaSize = static_cast<size_t>(kib) * 1024;
  dos.arena.reset(static_cast<uint8_t*>(std::calloc(dos.arenaSize, 1)));
  if (!dos.arena) {
    error = "no room for " + std::to_string(kib) + " KiB of DOS memory";
    return false;
  }
  dos.arenaBase = static_cast<uint16_t>(TopOfMemory - kib * 64);
  return true;
}

}  // namespace platform

namespace dos {

using platform::Dos;
using platform::DosState;

uint16_t Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  platform::CheckBreak();
  DosState& dos = Dos();
  // The free gaps between blocks, each losing one paragraph to its header.
  uint32_t at = dos.arenaBase;
  const uint32_t end = dos.arenaBase + platform::ArenaParagraphs(dos);
  uint32_t best = 0;
  size_t index = 0;
  for (;; ++index) {
    uint32_t gapEnd = index < dos.blocks.size() ? dos.blocks[index].segment - 1u : end;
    uint32_t room = gapEnd > at ? gapEnd - at : 0;
    uint32_t usable = room > 0 ? room - 1 : 0;
    if (room > 0 && usable >= paragraphs) {
      segment = static_cast<uint16_t>(at + 1);
      dos.blocks.insert(dos.blocks.begin() + static_cast<ptrdiff_t>(index),
                        platform::MemoryBlock{segment, paragraphs});
      return Success;
    }
    best = std::max(best, usable);
    if (index >= dos.blocks.size()) break;
    at = dos.blocks[index].segment + static_cast<uint32_t>(dos.blocks[index].paragraphs);
  }
  largest = static_cast<uint16_t>(best);
  return InsufficientMemory;
}

uint16_t Free(uint16_t segment) {
  platform::CheckBreak();
  auto& blocks = Dos().blocks;
  auto it = std::find_if(blocks.begin(), blocks.end(),
                         [segment](const platform::MemoryBlock& b) { return b.segment == segment; });
  if (it == blocks.end()) return InvalidBlock;
  blocks.erase(it);
  return Success;
}

uint8_t* SegmentBytes(uint16_t segment) {
  DosState& dos = Dos();
  if (segment < dos.arenaBase) return nullptr;
  size_t offset = static_cast<size_t>(segment - dos.arenaBase) * 16;
  if (offset >= dos.arenaSize) return nullptr;
  return dos.arena.get() + offset;
}

}  // namespace dos
