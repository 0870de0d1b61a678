// The DOS services on a drive whose disks are images: a disk with files and
// directories, spoilt by the input's patches and maybe cut short, and a
// blank image not yet made, as the set of A:; then the input's services
// run on them, with the disk changed between them. Every service must give
// a DOS answer (a critical error reaches the handler, which fails it), the
// image keeps its length, a read gives no more than asked; on a disk left
// whole no critical error is met, and afterwards both disks are whole.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/state.h"
#include "platform/disks/fat12.h"
#include "platform/pc/keys.h"
#include "tests/fuzz/fat_disks.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fat = platform::fat;
using platform::MediaType;

namespace {

const struct {
  MediaType media;
  const char* option;
} Medias[] = {{MediaType::K360, "360k"},
              {MediaType::K720, "720k"},
              {MediaType::M12, "1.2m"},
              {MediaType::M144, "1.44m"}};

const char* const Paths[] = {
    "A:\\FILE.DAT", "A:\\SUB\\A.TXT", "SUB\\DEEP\\B", "A:\\NEW.TXT", "SUB\\NEW.TXT",
    "..",           "A:\\SUB",        "SUB\\DEEP",   "A:\\*.*",     "SUB\\*.*",
    "A:\\SUB\\DEEP\\..\\..\\FILE.DAT", "A:\\NONE\\X", "B:\\FILE.DAT", "A:\\NEWD", "\\", "A:",
};

int criticalErrors = 0;
uint8_t FailEach(uint8_t, uint8_t, uint8_t code) {
  fuzz::Check(code <= dos::CriticalGeneralFailure, "a critical error DOS does not have");
  ++criticalErrors;
  return 3;
}

// The answers the services may give here.
bool Known(uint16_t answer) {
  switch (answer) {
    case dos::Success:
    case dos::InvalidFunction:
    case dos::FileNotFound:
    case dos::PathNotFound:
    case dos::TooManyOpenFiles:
    case dos::AccessDenied:
    case dos::InvalidHandle:
    case dos::InvalidAccess:
    case dos::InvalidDrive:
    case dos::NoMoreFiles:
    case dos::FileExists:
    case dos::FailOnInt24: return true;
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string scratch = fuzz::FreshScratch();
  const int density = in.Byte() % 4;
  std::string bytes = fuzz::BaseImage(Medias[density].media);
  const bool whole = fuzz::Spoil(in, bytes);
  const std::string disk = scratch + "/disk.img", blank = scratch + "/blank.img";
  fuzz::WriteScratch("disk.img", bytes);
  {
    // A disk DOS refuses at the start is not run on.
    fat::Image image;
    std::string error;
    if (!fat::OpenImage(disk, Medias[density].media, false, image, error)) {
      fuzz::Check(!whole, "a whole image was refused");
      return 0;
    }
  }

  criticalErrors = 0;
  fuzz::RunFuzzed(
      [&] {
        dos::SetCriticalErrorHandler(FailEach);
        auto check = [](uint16_t answer) {
          fuzz::Check(Known(answer), "an answer DOS does not give");
        };
        // One file open at a time, closed before a file is opened, created or
        // deleted: two handles on one file spoil a disk on DOS as well.
        bool open = false;
        uint16_t handle = 0;
        auto closeOpen = [&] {
          if (open) dos::Close(handle);
          open = false;
        };
        std::vector<char> buffer(16384);
        for (int step = 0; step < 48; ++step) {
          const uint8_t op = in.Byte();
          const char* p = Paths[in.Byte() % std::size(Paths)];
          if (op == 0 && step > 0) break;
          uint16_t done = 0;
          switch (op % 14) {
            case 0: {
              dos::SearchRecord record;
              uint16_t answer = dos::FindFirst(p, in.Byte() & 0x3F, record);
              for (int n = 0; answer == dos::Success && n < 40; ++n) {
                answer = dos::FindNext(record);
              }
              check(answer);
              break;
            }
            case 1:
            case 2: {
              closeOpen();
              uint16_t answer = op % 14 == 1 ? dos::Open(p, in.Byte() % 3, handle)
                                             : dos::Create(p, in.Byte() & 7, handle);
              check(answer);
              open = answer == dos::Success;
              break;
            }
            case 3:
              if (open) {
                uint16_t count = static_cast<uint16_t>(in.Word() % buffer.size());
                check(dos::Read(handle, buffer.data(), count, done));
                fuzz::Check(done <= count, "a read gave more than asked");
              }
              break;
            case 4:
              if (open) {
                uint16_t count = static_cast<uint16_t>(in.Word() % buffer.size());
                check(dos::Write(handle, buffer.data(), count, done));
                fuzz::Check(done <= count, "a write did more than asked");
              }
              break;
            case 5:
              if (open) {
                uint32_t position;
                check(dos::Seek(handle, in.Byte() % 3, static_cast<int16_t>(in.Word()) * 8,
                                position));
              }
              break;
            case 6:
              if (open) {
                uint16_t answer = dos::Close(handle);
                check(answer);
                open = answer != dos::Success;
              }
              break;
            case 7:
              closeOpen();
              check(dos::Delete(p));
              break;
            case 8:
              check(dos::MakeDir(p));
              break;
            case 9:
              check(dos::ChangeDir(p));
              break;
            case 10: {
              dos::DiskFree free{};
              uint16_t answer = dos::GetDiskFree(1, free);
              check(answer);
              if (answer == dos::Success) {
                fuzz::Check(free.freeClusters <= free.totalClusters, "more free than there is");
              }
              dos::AllocationInfo info;
              check(dos::GetAllocationInfo(1, info));
              break;
            }
            case 11: {
              uint8_t attributes;
              check(dos::GetAttributes(p, attributes));
              check(dos::SetAttributes(p, in.Byte() & 0x27));
              break;
            }
            case 12:
              if (open) {
                uint16_t time, date;
                check(dos::GetFileTime(handle, time, date));
                check(dos::SetFileTime(handle, in.Word(), in.Word()));
              }
              break;
            case 13: {
              char name[dos::CurrentDirSize];
              check(dos::TrueName(p, name));
              check(dos::GetCurrentDir(1, name));
              if (in.Byte() & 1) platform::pc().TypeKey(key::F12);
              break;
            }
          }
        }
        closeOpen();
      },
      {},
      {{"QARV_DRIVE_A", std::string(Medias[density].option) + ":" + disk + "|" + blank},
       {"QARV_START", "A:\\"}});

  fuzz::Check(fuzz::ReadScratch("disk.img").size() == bytes.size(),
              "the image file changed its length");
  if (!whole) return 0;
  fuzz::Check(criticalErrors == 0, "a whole disk met a critical error");
  fuzz::CheckWhole(disk);
  struct stat info;
  if (stat(blank.c_str(), &info) == 0) fuzz::CheckWhole(blank);
  return 0;
}
