// The BIOS's view of the disks: the equipment word's floppy drives and the
// fixed disk, from the drives DOS was configured with.
#include "platform/pc/bios.h"
#include <algorithm>

#include "platform/dos/state.h"

namespace bios {

namespace {

// Letters sharing a physical drive (B: as A:) count once.
int FloppyDrives() {
  int count = 0;
  for (const auto& d : platform::Dos().drives) count += d.present && d.floppy && d.sharesWith < 0;
  return count;
}

// One fixed disk holds every fixed drive.
int FixedDisks() {
  for (const auto& d : platform::Dos().drives) {
    if (d.present && !d.floppy) return 1;
  }
  return 0;
}

}  // namespace

uint16_t Equipment() {
  uint16_t word = platform::pc().config.startMode == 7 ? 0x0030 : 0x0020;
  int floppies = std::min(FloppyDrives(), 4);
  if (floppies > 0) word |= static_cast<uint16_t>(0x0001 | ((floppies - 1) << 6));
  return word;
}

bool GetDriveParameters(uint8_t drive, uint8_t& driveCount) {
  int count = drive & 0x80 ? FixedDisks() : FloppyDrives();
  if ((drive & 0x7F) >= count) return false;
  driveCount = static_cast<uint8_t>(count);
  return true;
}

}  // namespace bios
