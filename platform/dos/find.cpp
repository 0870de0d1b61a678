// Find-first and find-next with DOS's attribute rules, on whichever disk
// holds the directory.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/state.h"

namespace platform {

namespace {

// The next of a search for one name without wildcards once that name's
// entry has been looked for: a directory holds one entry of a name at most.
constexpr uint16_t OneNameDone = 0xFFFF;

constexpr uint8_t SpecialAttributes = dos::AttrHidden | dos::AttrSystem | dos::AttrDirectory;

// DOS returns normal, read-only and archive entries whatever the search
// asks; hidden, system and directories only when asked for. The volume
// label only when asked for, and nothing else when it alone is.
bool Wanted(uint8_t attributes, uint8_t asked) {
  if (attributes & dos::AttrVolume) return (asked & dos::AttrVolume) != 0;
  if (asked == dos::AttrVolume) return false;
  return ((attributes & SpecialAttributes) & ~asked) == 0;
}

void Report(dos::SearchRecord& record, const DiskEntry& e) {
  record.attribute = e.attributes;
  record.time = e.stamp.time;
  record.date = e.stamp.date;
  record.size = (e.attributes & dos::AttrDirectory) ? 0 : e.size;
  // A DOS name has at most 12 bytes: the 13 are copied whole, its end with
  // them.
  static_assert(sizeof record.name == sizeof e.dosName);
  std::memcpy(record.name, e.dosName, sizeof record.name);
  record.name[sizeof record.name - 1] = 0;
}

// The directory of the last search step, as that step found it: a
// find-next right after it, with nothing between (no other service, no
// console turn), in the same directory, goes on from there without taking
// the directory's path apart and walking it again. The disk is still begun
// for the step, and decides whether its listing stands.
struct LastStep {
  uint64_t step = 0;  // 0 for none
  uint8_t drive = 0;
  std::string dosDir;
  Disk* disk = nullptr;
  Located at;
};
LastStep Last;
const RunReset lastStepReset([] { Last = LastStep{}; });

// The disk and directory of record's search: where its previous step found
// them when it came right before, else found now from the root.
uint16_t FindDirectory(const dos::SearchRecord& record, bool goesOn, Disk*& disk,
                       const Located*& at) {
  const auto& reserved = record.reserved;
  if (goesOn && Last.step != 0 && Last.step + 1 == Dos().steps && Last.drive == reserved.drive &&
      Last.dosDir == reserved.directory) {
    disk = Last.disk;
    Begin(*disk);
    at = &Last.at;
    return dos::Success;
  }
  Last.step = 0;
  // The directory is found as LocatePath finds its path from the root; its
  // parts are DOS names already.
  DosPath path;
  path.drive = reserved.drive;
  for (std::string_view dir = reserved.directory; !dir.empty();) {
    const size_t cut = dir.find('\\');
    path.steps.emplace_back(dir.substr(0, cut));
    dir = cut == std::string_view::npos ? std::string_view() : dir.substr(cut + 1);
  }
  uint16_t error = DiskIn(path.drive, disk);
  if (error == dos::Success) error = Answer(disk->Locate(path, Last.at), path.drive, false);
  if (error != dos::Success) return error;
  Last.drive = reserved.drive;
  Last.dosDir = reserved.directory;
  Last.disk = disk;
  at = &Last.at;
  return dos::Success;
}

// Carries the search of record on from its next entry. An unchanged
// directory gives the same entries in the same order.
uint16_t Continue(dos::SearchRecord& record, bool goesOn) {
  auto& reserved = record.reserved;
  if (reserved.next == OneNameDone) return dos::NoMoreFiles;
  Disk* disk;
  const Located* at;
  uint16_t error = FindDirectory(record, goesOn, disk, at);
  if (error == CriticalPending) return error;
  if (error != dos::Success) return dos::NoMoreFiles;
  std::shared_ptr<const DiskListing> listing;
  DiskStatus st = disk->List(*at, goesOn, listing);
  if (st == DiskStatus::PathNotFound) return dos::NoMoreFiles;
  if (st != DiskStatus::Ok) return Answer(st, reserved.drive, false);
  Last.step = Dos().steps;
  const size_t count = listing->Count();
  for (size_t i = reserved.next; i < count; ++i) {
    // What the listing knows of an entry first; the facts of one that may
    // be found are read now.
    if (!Wanted(listing->Kind(i), reserved.attributes)) continue;
    if (!MatchesFcb(reserved.pattern, listing->DosName(i))) continue;
    DiskEntry e;
    st = listing->Facts(i, e);
    if (st == DiskStatus::FileNotFound) continue;  // gone since the listing was read
    if (st != DiskStatus::Ok) return Answer(st, reserved.drive, false);
    if (!Wanted(e.attributes, reserved.attributes)) continue;
    reserved.next = static_cast<uint16_t>(i + 1);
    Report(record, e);
    return dos::Success;
  }
  reserved.next = static_cast<uint16_t>(count);
  return dos::NoMoreFiles;
}

}  // namespace

}  // namespace platform

namespace dos {

uint16_t FindFirst(std::string_view path, uint8_t attributes, SearchRecord& record) {
  return platform::Service([&]() -> uint16_t {
    platform::Disk* disk;
    platform::Located at;
    uint16_t error = platform::LocatePath(path, true, disk, at);
    if (error != Success) return error;
    if (at.name.empty()) return NoMoreFiles;
    if (at.dosName.empty()) return PathNotFound;
    if (at.dosDir.size() >= sizeof record.reserved.directory) return PathNotFound;
    record = SearchRecord{};
    record.reserved.drive = at.drive;
    record.reserved.attributes = attributes;
    platform::ToFcbPattern(at.dosName, record.reserved.pattern);
    std::snprintf(record.reserved.directory, sizeof record.reserved.directory, "%s",
                  at.dosDir.c_str());
    record.reserved.next = 0;
    if (at.dosName.find_first_of("*?") == std::string::npos) {
      // A search for one name is a lookup of it: the entry of that name,
      // when the search's attributes let it be found.
      record.reserved.next = platform::OneNameDone;
      if (!at.found || !platform::Wanted(at.entry.attributes, attributes)) return NoMoreFiles;
      platform::Report(record, at.entry);
      return Success;
    }
    // A new search reads its directory afresh, even right after another
    // search's last step there: only a find-next goes on from that listing.
    return platform::Continue(record, false);
  });
}

uint16_t FindNext(SearchRecord& record) {
  return platform::Service([&]() -> uint16_t { return platform::Continue(record, true); });
}

bool MatchesName(std::string_view pattern, std::string_view name) {
  // A caller tests the names of a whole search against one pattern: it is
  // taken apart once.
  static std::string last;
  static bool valid = false;
  static char fcb[11];
  if (pattern != last) {
    last = pattern;
    std::string dosPattern;
    valid = platform::NormalizeName(pattern, dosPattern, true);
    if (valid) platform::ToFcbPattern(dosPattern, fcb);
  }
  return valid && platform::MatchesFcb(fcb, name);
}

}  // namespace dos
