#include "tools/colourfiles.h"

#include <cstring>

namespace tools {

namespace {

void PutWord(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::vector<uint8_t> MakeQcg(uint8_t mode, const uint8_t scheme[12], uint16_t check) {
  std::vector<uint8_t> out(128, 0);
  std::memcpy(out.data(), "QCG", 3);
  PutWord(out, 4, check);
  out[12] = mode;
  std::memcpy(out.data() + 102, scheme, 12);
  return out;
}

std::vector<uint8_t> MakeProgramFile(uint8_t mode, const uint8_t colour[12],
                                     const uint8_t mono[12]) {
  // Where things stand: the marker at 300, the block 20 bytes after the 9
  // bytes that follow the marker; inside the block the mode byte at 10, the
  // colour table at 20 and the monochrome table at 40.
  constexpr size_t MarkerAt = 300, Gap = 20;
  constexpr size_t BlockAt = MarkerAt + 4 + 9 + Gap;
  constexpr size_t ModeAt = 10, ColourAt = 20, MonoAt = 40;
  std::vector<uint8_t> out(BlockAt + 400 + 200, 0x90);
  out[0] = 'M';
  out[1] = 'Z';
  // A near miss before the marker: the search must go back and go on.
  out[200] = 0xFF;
  out[201] = 0xEE;
  out[202] = 0x00;
  const uint8_t marker[4] = {0xFF, 0xEE, 0xDD, 0xCC};
  std::memcpy(out.data() + MarkerAt, marker, 4);
  PutWord(out, MarkerAt + 4 + 7, static_cast<uint16_t>(Gap + 2));
  out[BlockAt + ModeAt] = mode;
  std::memcpy(out.data() + BlockAt + ColourAt, colour, 12);
  std::memcpy(out.data() + BlockAt + MonoAt, mono, 12);
  PutWord(out, BlockAt + 393, static_cast<uint16_t>(393 - ModeAt));
  PutWord(out, BlockAt + 395, static_cast<uint16_t>(395 - ColourAt));
  PutWord(out, BlockAt + 397, static_cast<uint16_t>(397 - MonoAt));
  return out;
}

}  // namespace tools
