// DOS date and time stamps of host time stamps, in local time.
#include "platform/disks/stamps.h"

#include <sys/statfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/pc/machine.h"

namespace platform {

namespace {

// The civil date and time of a count of seconds since 1970 read as local
// time: the days from the proleptic Gregorian calendar's own arithmetic.
struct Civil {
  int year, month, day, hour, minute, second;  // month 1-12
};

// The date of a count of days since 1970.
struct CivilDate {
  int year, month, day;
};

CivilDate DateOf(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  CivilDate d;
  d.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(yearOfEra + era * 400 + (d.month <= 2));
  return d;
}

Civil CivilOf(int64_t local) {
  int64_t days = local / 86400, seconds = local % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // A folder's stamps mostly fall on few days: the last day's date is kept.
  static int64_t lastDays = INT64_MIN;
  static CivilDate lastDate;
  if (days != lastDays) {
    lastDate = DateOf(days);
    lastDays = days;
  }
  Civil c;
  c.year = lastDate.year;
  c.month = lastDate.month;
  c.day = lastDate.day;
  c.hour = static_cast<int>(seconds / 3600);
  c.minute = static_cast<int>(seconds / 60 % 60);
  c.second = static_cast<int>(seconds % 60);
  return c;
}

Civil CivilOf(const struct tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

bool operator==(const Civil& a, const Civil& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// The zone's offset from UTC through one hour of UTC: a listing's files
// mostly fall in few hours, and localtime_r costs a lookup of the zone's
// rules each time. An hour is kept only where localtime_r gives its first
// and its last second the same offset, and its first second the date and
// time that offset gives (a zone counting leap seconds does not): a change
// of offset inside it (a DST edge at a half hour of UTC) leaves it to
// localtime_r. Kept for the zone it was found in.
struct HourMemo {
  bool valid = false;
  int64_t hour = 0;
  long offset = 0;
  std::string zone;
};
HourMemo LastHour;
const RunReset hourReset([] { LastHour = HourMemo{}; });

// An unset TZ and an empty one name different zones.
std::string_view Zone() {
  const char* tz = std::getenv("TZ");
  return tz ? std::string_view(tz) : std::string_view("\0", 1);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0); }

// An hour kept under zone (TZ as it was read for this stamp, or for the
// search it belongs to) serves; else localtime_r answers in the zone TZ
// names now, and that is what is kept.
Civil LocalCivil(time_t when, std::string_view zone) {
  const int64_t hour = FloorDiv(when, 3600);
  if (LastHour.valid && LastHour.hour == hour && LastHour.zone == zone) {
    return CivilOf(int64_t{when} + LastHour.offset);
  }
  zone = Zone();
  if (LastHour.valid && LastHour.zone != zone) {
    // localtime_r itself need not look at TZ again: the zone is read anew,
    // so that what is kept under the new TZ comes from it.
    tzset();
  }
  struct tm t {};
  const time_t first = static_cast<time_t>(hour * 3600), last = first + 3599;
  localtime_r(&first, &t);
  const long offset = t.tm_gmtoff;
  const bool steady = CivilOf(int64_t{first} + offset) == CivilOf(t);
  localtime_r(&last, &t);
  if (steady && t.tm_gmtoff == offset) {
    LastHour.valid = true;
    LastHour.hour = hour;
    LastHour.offset = offset;
    LastHour.zone.assign(zone);
    return CivilOf(int64_t{when} + offset);
  }
  t = {};
  localtime_r(&when, &t);
  return CivilOf(t);
}

}  // namespace

std::string LocalZone() { return std::string(Zone()); }

void ToDosStamp(time_t when, uint16_t& time, uint16_t& date) { ToDosStamp(when, Zone(), time, date); }

void ToDosStamp(time_t when, std::string_view zone, uint16_t& time, uint16_t& date) {
  Civil t = LocalCivil(when, zone);
  if (t.year < 1980) {  // DOS dates begin in 1980
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  if (t.year > 1980 + 127) t.year = 1980 + 127;
  time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  date = static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
}

LocalStamps::LocalStamps() : zone_(LocalZone()) {}

void LocalStamps::ToDos(time_t when, uint16_t& time, uint16_t& date) {
  // Files made together share their second.
  if (lastKept_ && when == lastWhen_) {
    time = lastTime_;
    date = lastDate_;
    return;
  }
  if (!hourKept_ || when < hourFirst_ || when - hourFirst_ >= 3600) {
    ToDosStamp(when, zone_, time, date);
    // The hour it found steady in this zone, if it did.
    hourKept_ = LastHour.valid && LastHour.zone == zone_ && LastHour.hour == FloorDiv(when, 3600);
    if (hourKept_) {
      hourFirst_ = LastHour.hour * 3600;
      offset_ = LastHour.offset;
    }
    return;
  }
  const int64_t local = int64_t{when} + offset_;
  const int64_t days = FloorDiv(local, 86400), seconds = local - days * 86400;
  if (!dayKept_ || days != day_) {
    const CivilDate d = DateOf(days);
    if (d.year < 1980) {  // DOS dates begin in 1980
      ToDosStamp(when, zone_, time, date);
      return;
    }
    date_ = static_cast<uint16_t>(((std::min(d.year, 1980 + 127) - 1980) << 9) | (d.month << 5) | d.day);
    day_ = days;
    dayKept_ = true;
  }
  const auto second = static_cast<uint32_t>(seconds);
  time = static_cast<uint16_t>((second / 3600 << 11) | (second / 60 % 60 << 5) | second % 60 / 2);
  date = date_;
  lastKept_ = true;
  lastWhen_ = when;
  lastTime_ = time;
  lastDate_ = date;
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
  const std::string_view zone = Zone();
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
  const int64_t changed = Nanoseconds(info.st_ctim);
  if (fineAfterStat && info.st_ctim.tv_nsec != 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return changed <= Nanoseconds(now);
  }
  return ChangedBeforeGrain(info, started);
}

bool WholeSecondStamps(const struct stat& info) {
  return info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
}

bool ChangedBeforeGrain(const struct stat& info, struct timespec started) {
  const int64_t from = Nanoseconds(started);
  const int64_t grain = WholeSecondStamps(info) ? 2000000000 : 0;
  return Nanoseconds(info.st_mtim) < from - grain && Nanoseconds(info.st_ctim) < from - grain;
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
