// The FAT12 image engine over spoilt disks and any sequence of operations.
// A disk of a density, with files and directories made by the engine, gets
// the input's patches and may be cut short; then the input's operations run
// on it. Every operation must end with a status of its own, the image file
// keeps its length and its boot sector, a read gives no more than asked.
// On a disk left whole, no operation may find damage, and afterwards every
// cluster in use belongs to exactly one file or directory and every file's
// chain holds its size.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/state.h"
#include "platform/disks/fat12.h"
#include "tests/fuzz/fat_disks.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fat = platform::fat;
using platform::MediaType;

namespace {

constexpr fat::Stamp Now{0x4A00, 0x5A21};

const MediaType Medias[] = {MediaType::K360, MediaType::K720, MediaType::M12, MediaType::M144};

const char* const Paths[] = {
    "",         "FILE.DAT",     "SUB",        "SUB\\A.TXT", "SUB\\DEEP", "SUB\\DEEP\\B",
    "NEW.TXT",  "SUB\\NEW.TXT", "SUB\\..",    "SUB\\DEEP\\..\\..\\FILE.DAT",
    "SUB\\NEWD", "NONE\\X",
};

bool Known(fat::Status st) { return st <= fat::Status::WriteFault; }

bool Harmful(fat::Status st) {
  return st == fat::Status::SectorNotFound || st == fat::Status::Damaged ||
         st == fat::Status::ReadFault || st == fat::Status::WriteFault;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string scratch = fuzz::FreshScratch();
  const MediaType media = Medias[in.Byte() % 4];
  std::string bytes = fuzz::BaseImage(media);
  const bool whole = fuzz::Spoil(in, bytes);
  const std::string path = scratch + "/disk.img";
  fuzz::WriteScratch("disk.img", bytes);
  const std::string boot = bytes.substr(0, 512);

  fat::Image image;
  std::string error;
  if (!fat::OpenImage(path, MediaType::None, true, image, error)) {
    fuzz::Check(!error.empty() && !whole, "an image was refused with no reason");
    return 0;
  }
  auto check = [&](fat::Status st) {
    fuzz::Check(Known(st), "a status the engine does not have");
    fuzz::Check(!whole || !Harmful(st), "a whole disk was found damaged");
  };
  fat::File file;
  bool open = false;
  std::vector<char> buffer(16384);
  for (int step = 0; step < 48; ++step) {
    const uint8_t op = in.Byte();
    const std::string p = Paths[in.Byte() % std::size(Paths)];
    if (op == 0 && step > 0) break;
    uint32_t done = 0;
    switch (op % 12) {
      case 0:
      case 1: {
        std::vector<fat::Entry> entries;
        check(fat::List(image, p, entries));
        break;
      }
      case 2: {
        fat::Entry e;
        check(fat::LookUp(image, p, e));
        break;
      }
      case 3:
      case 4: {
        if (open) check(fat::CloseFile(image, file, Now));
        fat::Status st = op % 12 == 3 ? fat::OpenFile(image, p, in.Byte() & 1, file)
                                      : fat::CreateFile(image, p, in.Byte() & 7, false, Now, file);
        check(st);
        open = st == fat::Status::Ok;
        break;
      }
      case 5:
        if (open) {
          uint32_t count = in.Word() % buffer.size();
          check(fat::ReadFile(image, file, buffer.data(), count, done));
          fuzz::Check(done <= count, "a read gave more than asked");
        }
        break;
      case 6:
        if (open) {
          uint32_t count = in.Word() % buffer.size();
          check(fat::WriteFile(image, file, buffer.data(), count, done));
          fuzz::Check(done <= count, "a write did more than asked");
        }
        break;
      case 7:
        if (open) {
          uint32_t position;
          uint8_t origin = in.Byte() % 3;
          check(fat::SeekFile(file, origin, static_cast<int16_t>(in.Word()) * 8, position));
        }
        break;
      case 8:
        // Deleting an open file is the program's fault on DOS too.
        if (open) check(fat::CloseFile(image, file, Now));
        open = false;
        check(fat::Delete(image, p));
        break;
      case 9:
        check(fat::MakeDir(image, p, Now));
        break;
      case 10:
        check(fat::SetAttributes(image, p, in.Byte() & 0x27));
        break;
      case 11: {
        fat::Facts facts;
        fat::Status st = fat::GetFacts(image, facts);
        check(st);
        if (st == fat::Status::Ok)
          fuzz::Check(facts.freeClusters <= facts.totalClusters, "more free than there is");
        break;
      }
    }
  }
  if (open) check(fat::CloseFile(image, file, Now));
  check(fat::CloseImage(image));
  const std::string after = fuzz::ReadScratch("disk.img");
  fuzz::Check(after.size() == bytes.size(), "the image file changed its length");
  fuzz::Check(after.compare(0, 512, boot) == 0 || bytes.size() < 512, "the boot sector changed");
  if (whole) fuzz::CheckWhole(path);
  return 0;
}
