// Find-first and find-next over a host directory, with DOS's attribute
// rules and the "." and ".." entries of a subdirectory.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/disks/folder_cache.h"
#include "platform/disks/image_disk.h"
#include "platform/dos/state.h"
#include "platform/disks/host_files.h"

namespace platform {

namespace {

// The entries of the search's directory as it is now (a change behind the
// program's back is seen at once), or as the previous step found them when
// that was this directory's listing (a find-next right after its search's
// previous step). 5, with no listing kept, when the host refuses to read
// the directory; names is nullptr when it cannot be read.
uint16_t SearchListing(const std::string& search, const std::string& root,
                       const std::string& hostDir, const FolderNames*& names) {
  DosState& dos = Dos();
  DosState::Listing& last = dos.lastListing;
  if (last.step == 0 || last.step + 1 != dos.steps || last.hostDir != hostDir || !last.names) {
    int error = 0;
    last.names = FolderListing(root, hostDir, &error);
    last.search = search;
    last.root = root;
    last.hostDir = hostDir;
    if (IsRefusal(error)) {
      last.step = 0;
      return dos::AccessDenied;
    }
  }
  last.step = dos.steps;
  names = last.names.get();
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
  if (reserved.next == OneNameDone) return dos::NoMoreFiles;
  // A step right after the previous one of the same search, past "." and
  // "..", finds its directory where that step did.
  const DosState::Listing& last = Dos().lastListing;
  const size_t dotCount = reserved.directory[0] ? 2 : 0;
  ResolvedPath r;
  if (last.step != 0 && last.step + 1 == Dos().steps && last.search == path && last.names &&
      reserved.next >= dotCount) {
    r.drive = reserved.drive;
    r.root = last.root;
    r.hostDir = last.hostDir;
  } else {
    uint16_t error = ResolvePath(path, r);
    if (error == CriticalPending) return error;
    if (error != dos::Success) return dos::NoMoreFiles;
  }

  // A subdirectory begins with "." and ".."; a root has neither. Their
  // facts are read while the search has them still to come.
  DirEntryInfo dots[2]{};
  if (reserved.next < dotCount) {
    std::snprintf(dots[0].dosName, sizeof dots[0].dosName, ".");
    std::snprintf(dots[1].dosName, sizeof dots[1].dosName, "..");
    // ".." is the directory DOS goes up to, not the host's parent of a link.
    std::string parent = r.root;
    for (size_t i = 0; i + 1 < r.hostParts.size(); ++i) parent = JoinHost(parent, r.hostParts[i]);
    if (Host().Stat(r.root, r.hostDir, dots[0].info) != 0 ||
        Host().Stat(r.root, parent, dots[1].info) != 0) {
      return HostError(errno, r.drive, false);
    }
  }
  const FolderNames* names = nullptr;
  uint16_t error = SearchListing(path, r.root, r.hostDir, names);
  if (error != dos::Success) return error;
  const size_t count = dotCount + (names ? names->entries.size() : 0);

  for (size_t i = reserved.next; i < count; ++i) {
    if (i < dotCount) {
      if (!(reserved.attributes & dos::AttrDirectory)) continue;
      if (!MatchesFcb(reserved.pattern, dots[i].dosName)) continue;
      reserved.next = static_cast<uint16_t>(i + 1);
      Report(record, dots[i].dosName, dos::AttrDirectory, dots[i].info);
      return dos::Success;
    }
    const FolderEntry& c = names->entries[i - dotCount];
    // DOS returns normal, read-only and archive entries whatever the search
    // asks; hidden, system and directories only when asked for. The
    // listing knows each entry's kind alone; the facts of the one found are
    // read now.
    uint8_t kind = (c.host[0] == '.' ? dos::AttrHidden : 0) | (c.directory ? dos::AttrDirectory : 0);
    if ((kind & SpecialAttributes) & ~reserved.attributes) continue;
    if (!MatchesFcb(reserved.pattern, c.dosName)) continue;
    struct stat info;
    // An entry gone since the listing was read is passed over. In a folder
    // whose names are kept (no links) it is stated in its open folder.
    int stated = names->folder ? Host().StatAt(names->folder->fd, c.host.c_str(), info) : -1;
    if (stated != 0 || S_ISLNK(info.st_mode)) {
      stated = Host().Stat(r.root, JoinHost(r.hostDir, c.host), info);
    }
    if (stated != 0) {
      if (IsRefusal(errno)) return dos::AccessDenied;
      continue;
    }
    uint8_t attr = DosAttributes(c.host, info);
    if ((attr & SpecialAttributes) & ~reserved.attributes) continue;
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
