// DOS date and time stamps of host time stamps, in local time.
#include "platform/disks/stamps.h"

#include <sys/statfs.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/pc/machine.h"

namespace platform {

void ToDosStamp(time_t when, uint16_t& time, uint16_t& date) {
  struct tm t {};
  localtime_r(&when, &t);
  if (t.tm_year < 80) {  // DOS dates begin in 1980
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  if (t.tm_year > 80 + 127) t.tm_year = 80 + 127;
  time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  date = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

namespace {

// The last stamp converted: files copied together mostly share one, and
// mktime reads the zone afresh each time. Kept for the zone it was made in.
struct StampMemo {
  bool valid = false;
  uint16_t time = 0;
  uint16_t date = 0;
  std::string zone;
  time_t when = 0;
};
StampMemo LastStamp;
const RunReset stampReset([] { LastStamp = StampMemo{}; });

}  // namespace

time_t FromDosStamp(uint16_t time, uint16_t date) {
  const char* tz = std::getenv("TZ");
  // An unset TZ and an empty one name different zones.
  const std::string_view zone = tz ? std::string_view(tz) : std::string_view("\0", 1);
  if (LastStamp.valid && LastStamp.time == time && LastStamp.date == date &&
      LastStamp.zone == zone) {
    return LastStamp.when;
  }
  struct tm t {};
  t.tm_year = (date >> 9) + 80;
  t.tm_mon = ((date >> 5) & 0x0F) - 1;
  t.tm_mday = date & 0x1F;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 0x3F;
  t.tm_sec = (time & 0x1F) * 2;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  LastStamp = StampMemo{true, time, date, std::string(zone), when};
  return when;
}

namespace {

int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

}  // namespace

bool LaterChangesShow(const struct stat& info, struct timespec started, bool fineAfterStat) {
  const int64_t from = Nanoseconds(started), changed = Nanoseconds(info.st_ctim);
  if (fineAfterStat && changed > from && info.st_ctim.tv_nsec % 10 != 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return changed <= Nanoseconds(now);
  }
  const int64_t grain = info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0 ? 2000000000 : 0;
  return Nanoseconds(info.st_mtim) < from - grain && changed < from - grain;
}

namespace {

bool KernelGivesFineStamps() {
  struct utsname name;
  int major = 0, minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 6 || (major == 6 && minor >= 13);
}

}  // namespace

bool FineStampsAfterAStat(int fd) {
  static const bool kernel = KernelGivesFineStamps();
  struct statfs fs;
  if (!kernel || fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
      return true;
    default:
      return false;
  }
}

}  // namespace platform
