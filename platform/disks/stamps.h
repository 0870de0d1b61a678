// DOS date and time stamps of host time stamps, in local time. Private to
// the platform.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

void ToDosStamp(time_t when, uint16_t& time, uint16_t& date);
// The zone local time is taken in, as TZ names it now (an unset TZ and an
// empty one differ). Stamps that are reported together (a search's
// entries) read it once and are converted in it.
std::string LocalZone();
void ToDosStamp(time_t when, std::string_view zone, uint16_t& time, uint16_t& date);

// The stamps of one search, in the zone TZ named when it began: each as
// ToDosStamp gives it in that zone. An hour of UTC whose offset ToDosStamp
// found steady, and the date of the last local day met, are kept here, so
// that a stamp of them is a few sums.
class LocalStamps {
 public:
  LocalStamps();
  void ToDos(time_t when, uint16_t& time, uint16_t& date);

 private:
  std::string zone_;
  bool hourKept_ = false;
  int64_t hourFirst_ = 0;  // the first second of the hour kept
  long offset_ = 0;
  int64_t day_ = 0;  // the local day of date_, where dayKept_
  bool dayKept_ = false;
  uint16_t date_ = 0;
  bool lastKept_ = false;  // the last stamp made by the sums
  time_t lastWhen_ = 0;
  uint16_t lastTime_ = 0, lastDate_ = 0;
};
time_t FromDosStamp(uint16_t time, uint16_t date);

// The host file's times, stated after started (CLOCK_REALTIME_COARSE, the
// clock the host stamps with), show any change made to it after the stat:
// - they lie before started by more than a time stamp's granularity, so
//   that a later change gives the file other times. Times without a
//   fraction of a second come from a file system of whole seconds or
//   coarser (two on FAT): two seconds are assumed, as the granularity
//   cannot be known;
// - or, where fineAfterStat, its change time has a fraction of a second
//   and lies not after the fine clock's time now (the call is made right
//   after the stat): Linux's multigrain stamps give the first change after
//   a stat a change time later than the one stated, whatever the tick, so
//   a later change shows. Whole seconds (ext4's small inodes) and a clock
//   ahead of this one do not pass. Elsewhere a coarse stamp of a later
//   tick looks the same, and a second change in that tick would not show.
bool LaterChangesShow(const struct stat& info, struct timespec started, bool fineAfterStat);

// Whether the file system of the open file fd gives a file a fine stamp
// at its first change after a stat: Linux 6.13 or later, on ext4, XFS,
// Btrfs or tmpfs.
bool FineStampsAfterAStat(int fd);
// The first of those alone: the times lie before started by more than a
// time stamp's granularity (two seconds where they are whole seconds).
bool ChangedBeforeGrain(const struct stat& info, struct timespec started);

// Times that carry no fraction of a second come from a file system that
// stamps in whole seconds, or coarser (two on vfat; many network file
// systems): its granularity cannot be known.
bool WholeSecondStamps(const struct stat& info);

}  // namespace platform
