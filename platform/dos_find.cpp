// Find-first and find-next over a host directory, with DOS's attribute
// rules and the "." and ".." entries of a subdirectory.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_image.h"
#include "platform/dos_state.h"
#include "platform/host_files.h"

namespace platform {

namespace {

// The entries of the search's directory: read afresh, so that a disk
// changed behind the program's back is seen at once, unless the previous
// step was this directory's listing (a find-next right after its search's
// previous step). 5, with no listing kept, when the host refuses to read
// the directory.
uint16_t SearchListing(const std::string& root, const std::string& hostDir,
                       const std::vector<DirEntryInfo>*& entries) {
  DosState& dos = Dos();
  DosState::Listing& last = dos.lastListing;
  if (last.step == 0 || last.step + 1 != dos.steps || last.hostDir != hostDir) {
    int error = 0;
    last.entries = ListHostDirectory(root, hostDir, KindsOnly, &error);
    last.hostDir = hostDir;
    if (IsRefusal(error)) {
      last.step = 0;
      return dos::AccessDenied;
    }
  }
  last.step = dos.steps;
  entries = &last.entries;
  return dos::Success;
}

// The next of a search for one name without wildcards once that name's
// entry has been looked for: a directory holds one entry of a name at most.
constexpr uint16_t OneNameDone = 0xFFFF;

const uint8_t SpecialAttributes = dos::AttrHidden | dos::AttrSystem | dos::AttrDirectory;

void Report(dos::SearchRecord& record, const char* dosName, uint8_t attr, const struct stat& info) {
  record.attribute = attr;
  ToDosStamp(info.st_mtime, record.time, record.date);
  record.size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint32_t>(info.st_size);
  std::snprintf(record.name, sizeof record.name, "%s", dosName);
}

// A search for one name is a lookup of it: the entry of that name, when
// the search's attributes let it be found.
uint16_t FindOneName(const ResolvedPath& r, const std::string& dosName, dos::SearchRecord& record) {
  record.reserved.next = OneNameDone;
  DirEntryInfo e;
  Scan scan = LookUpName(r, dosName, e);
  if (scan == Scan::Refused) return dos::AccessDenied;
  if (scan != Scan::Found) return dos::NoMoreFiles;
  uint8_t attr = DosAttributes(e.host, e.info);
  if ((attr & SpecialAttributes) & ~record.reserved.attributes) return dos::NoMoreFiles;
  Report(record, e.dosName, attr, e.info);
  return dos::Success;
}

// Carries the search of record on from its next entry. An unchanged
// directory gives the same entries in the same order.
uint16_t Continue(dos::SearchRecord& record) {
  auto& reserved = record.reserved;
  std::string path = std::string(1, static_cast<char>('A' + reserved.drive)) + ":\\" +
                     reserved.directory + (reserved.directory[0] ? "\\" : "");
  ResolvedPath r;
  uint16_t error = ResolvePath(path, r);
  if (error == CriticalPending) return error;
  if (error != dos::Success || reserved.next == OneNameDone) return dos::NoMoreFiles;

  // A subdirectory begins with "." and ".."; a root has neither.
  DirEntryInfo dots[2]{};
  size_t dotCount = 0;
  if (!r.dosDir.empty()) {
    std::snprintf(dots[0].dosName, sizeof dots[0].dosName, ".");
    std::snprintf(dots[1].dosName, sizeof dots[1].dosName, "..");
    // ".." is the directory DOS goes up to, not the host's parent of a link.
    std::string parent = r.root;
    for (size_t i = 0; i + 1 < r.hostParts.size(); ++i) parent = JoinHost(parent, r.hostParts[i]);
    if (Host().Stat(r.root, r.hostDir, dots[0].info) != 0 ||
        Host().Stat(r.root, parent, dots[1].info) != 0) {
      return HostError(errno, r.drive, false);
    }
    dotCount = 2;
  }
  const std::vector<DirEntryInfo>* listing = nullptr;
  error = SearchListing(r.root, r.hostDir, listing);
  if (error != dos::Success) return error;
  const std::vector<DirEntryInfo>& entries = *listing;
  const size_t count = dotCount + entries.size();

  for (size_t i = reserved.next; i < count; ++i) {
    const DirEntryInfo& c = i < dotCount ? dots[i] : entries[i - dotCount];
    uint8_t attr = c.host.empty() ? uint8_t{dos::AttrDirectory} : DosAttributes(c.host, c.info);
    // DOS returns normal, read-only and archive entries whatever the search
    // asks; hidden, system and directories only when asked for.
    if ((attr & SpecialAttributes) & ~reserved.attributes) continue;
    if (!MatchesFcb(reserved.pattern, c.dosName)) continue;
    // The listing knows each entry's kind alone; the facts of the one found
    // are read now.
    struct stat info = c.info;
    if (!c.host.empty()) {
      // An entry gone since the listing was read is passed over.
      if (Host().Stat(r.root, JoinHost(r.hostDir, c.host), info) != 0) {
        if (IsRefusal(errno)) return dos::AccessDenied;
        continue;
      }
      attr = DosAttributes(c.host, info);
      if ((attr & SpecialAttributes) & ~reserved.attributes) continue;
    }
    reserved.next = static_cast<uint16_t>(i + 1);
    Report(record, c.dosName, attr, info);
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
    if (platform::OnImage(platform::LetterOfPath(path))) {
      return platform::ImageFindFirst(path, attributes, record);
    }
    platform::ResolvedPath r;
    uint16_t error = platform::ResolvePath(path, r);
    if (error != Success) return error;
    std::string pattern;
    if (r.name.empty()) return NoMoreFiles;
    if (!platform::NormalizeName(r.name, pattern, true)) return PathNotFound;
    if (r.dosDir.size() >= sizeof record.reserved.directory) return PathNotFound;
    record = SearchRecord{};
    record.reserved.drive = r.drive;
    record.reserved.attributes = attributes;
    platform::ToFcbPattern(pattern, record.reserved.pattern);
    std::snprintf(record.reserved.directory, sizeof record.reserved.directory, "%s",
                  r.dosDir.c_str());
    record.reserved.next = 0;
    // A new search reads its directory afresh, even right after another
    // search's last step there: only a find-next goes on from that listing.
    platform::Dos().lastListing.step = 0;
    if (pattern.find_first_of("*?") == std::string::npos) {
      return platform::FindOneName(r, pattern, record);
    }
    return platform::Continue(record);
  });
}

uint16_t FindNext(SearchRecord& record) {
  return platform::Service([&]() -> uint16_t {
    if (platform::OnImage(record.reserved.drive)) return platform::ImageFindNext(record);
    return platform::Continue(record);
  });
}

}  // namespace dos
