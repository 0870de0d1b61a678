// Host folders under their DOS names, kept while a folder is unchanged.
#include "platform/disks/folder_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/disks/folder_lookup.h"
#include "platform/disks/host_names.h"
#include "platform/disks/host_files.h"
#include "platform/disks/stamps.h"

namespace platform {

FolderHandle::~FolderHandle() { Host().Close(fd); }

bool IsUnfinishedName(const std::string& host, long* pid) {
  // ".qarv-PID-N.new"
  constexpr std::string_view Prefix = ".qarv-", Suffix = ".new";
  if (host.size() <= Prefix.size() + Suffix.size() || host.compare(0, Prefix.size(), Prefix) != 0 ||
      host.compare(host.size() - Suffix.size(), Suffix.size(), Suffix) != 0) {
    return false;
  }
  char* end = nullptr;
  long number = std::strtol(host.c_str() + Prefix.size(), &end, 10);
  if (end == host.c_str() + Prefix.size() || *end != '-') return false;
  if (pid) *pid = number;
  return true;
}

namespace {

// The folders a program works in (an installation's set of folders, its
// sources and destinations); a kept folder of 10,000 entries holds about a
// megabyte. The least recently used goes first.
constexpr size_t KeptFolders = 16;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFolder(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && SameTime(a.st_mtim, b.st_mtim) &&
         SameTime(a.st_ctim, b.st_ctim);
}

// Reads the folder; links tells whether it holds an entry whose kind the
// folder alone does not tell.
// size is the folder's st_size.
std::shared_ptr<FolderNames> Read(const std::string& root, const std::string& hostDir, off_t size,
                                  bool& links) {
  HostFiles& host = Host();
  links = false;
  int fd = host.Open(root, hostDir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return nullptr;
  auto names = std::make_shared<FolderNames>();
  std::vector<FolderEntry> entries;
  // Room for the most entries a folder of that size holds (a record of a
  // short name takes 12 bytes or more on the common file systems), so
  // that the entries are not moved as they come; pages never written are
  // never touched.
  constexpr off_t MostReserved = 1 << 20;
  entries.reserve(static_cast<size_t>(std::clamp<off_t>(size / 12, 0, MostReserved)));
  bool allOwn = true;
  host.ReadEntries(fd, [&](const char* name, unsigned char type) {
    if (name[0] == '.') {
      if (name[1] == 0 || (name[1] == '.' && name[2] == 0)) return;
      std::string entry(name);
      if (IsUnfinishedName(entry)) {
        names->unfinished.push_back(std::move(entry));
        return;
      }
    }
    // Made where it stays, named as it comes.
    bool directory = type == DT_DIR;
    if (type != DT_REG && type != DT_DIR) {
      links = true;
      struct stat info;
      if (!ListedKind(root, hostDir, fd, name, type, info)) return;
      directory = S_ISDIR(info.st_mode);
    }
    FolderEntry& e = entries.emplace_back();
    e.host.assign(name);
    e.directory = directory;
    allOwn = FormDosName(e) && allOwn;
  });
  // A folder without links keeps its descriptor, for its names to be kept.
  if (links) {
    host.Close(fd);
  } else {
    names->folder = std::make_shared<const FolderHandle>(fd);
  }
  const std::vector<uint32_t> order = HostOrder(entries);
  names->Take(std::move(entries), order, allOwn);
  return names;
}

}  // namespace

const DosNameIndex& FolderNames::Index() const {
  if (!indexed_) {
    byDosName_.Clear();
    byDosName_.Reserve(order_.size());
    for (const FolderEntry* e : order_) byDosName_.Add(e);
    indexed_ = true;
  }
  return byDosName_;
}

const FolderEntry* FolderNames::Find(const std::string& dosName) const {
  return Index().Find(dosName);
}

std::vector<FolderEntry*>::const_iterator FolderNames::Place(std::string_view host) const {
  return std::lower_bound(order_.begin(), order_.end(), host,
                          [](const FolderEntry* e, std::string_view h) { return e->host < h; });
}

const FolderEntry* FolderNames::FindHost(const std::string& host) const {
  auto at = Place(host);
  return at != order_.end() && (*at)->host == host ? *at : nullptr;
}

void FolderNames::Take(std::vector<FolderEntry>&& read, const std::vector<uint32_t>& order,
                       bool allOwn) {
  added_.clear();
  read_ = std::move(read);
  order_.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) order_[i] = &read_[order[i]];
  byDosName_.Clear();
  indexed_ = !allOwn;
  aliases = 0;
  if (allOwn) return;
  // Named in place: the DOS name is no part of the order.
  byDosName_.Reserve(order_.size());
  aliases = NameEntries(order_, byDosName_);
}

void FolderNames::Insert(FolderEntry&& e) {
  auto at = Place(e.host);
  if (at != order_.end() && (*at)->host == e.host) return;
  added_.push_back(std::move(e));
  order_.insert(at, &added_.back());
  if (indexed_) byDosName_.Add(&added_.back());
}

void FolderNames::Erase(const FolderEntry* e) {
  if (indexed_) byDosName_.Remove(e);
  auto at = Place(e->host);
  if (at != order_.end() && *at == e) order_.erase(at);
}

std::shared_ptr<FolderNames> FolderNames::Copy() const {
  auto copy = std::make_shared<FolderNames>();
  copy->read_.reserve(order_.size());
  for (const FolderEntry* e : order_) copy->read_.push_back(*e);
  copy->order_.resize(copy->read_.size());
  for (size_t i = 0; i < copy->read_.size(); ++i) copy->order_[i] = &copy->read_[i];
  copy->folder = folder;
  copy->aliases = aliases;
  copy->unfinished = unfinished;
  return copy;
}

FolderCache::KeptFolder* FolderCache::Find(const std::string& root, const std::string& hostDir) {
  for (auto& k : kept_) {
    if (k.hostDir == hostDir && k.root == root) return &k;
  }
  return nullptr;
}

void FolderCache::Drop(const KeptFolder* kept) {
  if (!kept) return;
  kept_.erase(kept_.begin() + (kept - kept_.data()));
}

// The folder's kept names when the folder is as it was when they were
// known, checked once per service step.
FolderCache::KeptFolder* FolderCache::Checked(const std::string& root, const std::string& hostDir) {
  KeptFolder* kept = Find(root, hostDir);
  if (!kept) return nullptr;
  if (kept->checkedStep == step_) return kept;
  struct stat now;
  if (StatFolder(root, hostDir, now) != 0 || !SameFolder(now, kept->stamp)) {
    Drop(Find(root, hostDir));
    return nullptr;
  }
  kept = Find(root, hostDir);
  kept->checkedStep = step_;
  return kept;
}

// A folder below the root whose parent is kept and unchanged in this
// service is the entry of its name in that open parent: one stat there,
// in place of a walk from the root. The parent's unchanged times say that
// the name still leads where it led, and a kept folder holds no links.
int FolderCache::StatFolder(const std::string& root, const std::string& hostDir,
                            struct stat& info) {
  const size_t slash = hostDir.rfind('/');
  if (hostDir.size() > root.size() && slash != std::string::npos && slash + 1 >= root.size()) {
    const std::string parent = slash <= root.size() ? root : hostDir.substr(0, slash);
    const std::string name = hostDir.substr(slash + 1);
    if (KeptFolder* up = parent == hostDir ? nullptr : Checked(root, parent)) {
      const FolderEntry* e = up->names->FindHost(name);
      if (e && e->directory && up->names->folder) {
        if (Host().StatAt(up->names->folder->fd, name.c_str(), info) != 0) return -1;
        if (S_ISDIR(info.st_mode)) return 0;
      }
    }
  }
  return Host().Stat(root, hostDir, info);
}

std::shared_ptr<const FolderNames> FolderCache::Kept(const std::string& root,
                                                     const std::string& hostDir) {
  KeptFolder* kept = Checked(root, hostDir);
  if (!kept) return nullptr;
  kept->lastUsed = ++uses_;
  return kept->names;
}

std::shared_ptr<const FolderNames> FolderCache::Listing(const std::string& root,
                                                        const std::string& hostDir, int* error) {
  if (error) *error = 0;
  KeptFolder* kept = Checked(root, hostDir);
  if (kept) {
    kept->lastUsed = ++uses_;
    return kept->names;
  }
  // The clock the host stamps changes with, read before the folder: a
  // folder changed since then may have changed again in the same tick
  // without its times showing it, and is read afresh next time.
  struct timespec started;
  clock_gettime(CLOCK_REALTIME_COARSE, &started);
  struct stat stamp;
  if (Host().Stat(root, hostDir, stamp) != 0) {
    if (error) *error = errno;
    return nullptr;
  }
  bool links;
  std::shared_ptr<FolderNames> names = Read(root, hostDir, stamp.st_size, links);
  if (!names && error) *error = errno;
  // The open folder is the one stated: its entries are stated through it,
  // and the folders below it are checked in it.
  struct stat opened;
  if (!names || links || !ChangedBeforeGrain(stamp, started) ||
      Host().StatOpen(names->folder->fd, opened) != 0 || opened.st_dev != stamp.st_dev ||
      opened.st_ino != stamp.st_ino) {
    if (names) names->folder.reset();
    return names;
  }
  Keep(root, hostDir, stamp, names);
  return names;
}

void FolderCache::Keep(const std::string& root, const std::string& hostDir,
                       const struct stat& stamp, std::shared_ptr<FolderNames> names) {
  if (kept_.size() >= KeptFolders) {
    Drop(&*std::min_element(kept_.begin(), kept_.end(),
                            [](const auto& a, const auto& b) { return a.lastUsed < b.lastUsed; }));
  }
  kept_.push_back({root, hostDir, stamp, step_, ++uses_, std::move(names)});
}

void FolderCache::BeforeChange(const std::string& root, const std::string& hostDir) {
  Checked(root, hostDir);
}

// The kept names of a folder the disk has just changed, ready to be
// changed too, with the folder's new stamp; nullptr when they are not
// known to be right up to the change.
FolderNames* FolderCache::Changed(const std::string& root, const std::string& hostDir, bool keep) {
  KeptFolder* kept = Find(root, hostDir);
  if (!kept) return nullptr;
  struct stat now;
  // On a file system of whole seconds another program's change in the
  // same second as the disk's own would not show: the names are read again.
  const bool stated = keep && kept->checkedStep == step_ && StatFolder(root, hostDir, now) == 0;
  kept = Find(root, hostDir);  // the parent's check may have let others go
  if (!kept) return nullptr;
  if (!stated || now.st_dev != kept->stamp.st_dev || now.st_ino != kept->stamp.st_ino ||
      WholeSecondStamps(now)) {
    Drop(kept);
    return nullptr;
  }
  kept->stamp = now;
  // A search may still hold the names as they were.
  if (kept->names.use_count() > 1) kept->names = kept->names->Copy();
  return kept->names.get();
}

void FolderCache::AfterCreate(const std::string& root, const std::string& hostDir,
                              const std::string& host, bool directory) {
  // A new name that is its own DOS name, one that no entry holds (else it
  // had been found), leaves every other name as it was: no alias is such a
  // name, and no other entry wanted it.
  std::string dosName;
  bool own = DosFormOf(host, dosName);
  FolderNames* names = Changed(root, hostDir, own);
  if (!names) return;
  if (names->Find(dosName) || names->FindHost(host)) {
    Drop(Find(root, hostDir));
    return;
  }
  FolderEntry e{host, {}, directory};
  std::snprintf(e.dosName, sizeof e.dosName, "%s", dosName.c_str());
  names->Insert(std::move(e));
}

void FolderCache::AfterMakeFolder(const std::string& root, const std::string& hostDir) {
  if (Find(root, hostDir)) return;
  // Empty as made: its stamp right after, as after any change of the
  // disk's own. On a file system of whole seconds a change made outside in
  // the same second would not show.
  struct stat stamp;
  if (Host().Stat(root, hostDir, stamp) != 0 || WholeSecondStamps(stamp)) return;
  const int fd = Host().Open(root, hostDir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  auto names = std::make_shared<FolderNames>();
  names->folder = std::make_shared<const FolderHandle>(fd);
  Keep(root, hostDir, stamp, std::move(names));
}

void FolderCache::AfterUnlistedChange(const std::string& root, const std::string& hostDir,
                                      const std::string* removed) {
  FolderNames* names = Changed(root, hostDir, true);
  if (!names || !removed) return;
  auto& unfinished = names->unfinished;
  unfinished.erase(std::remove(unfinished.begin(), unfinished.end(), *removed), unfinished.end());
}

void FolderCache::AfterRemove(const std::string& root, const std::string& hostDir,
                              const std::string& host) {
  // Without aliases no entry's name depends on another's; with them, one
  // removed can give its name or its number to another.
  KeptFolder* kept = Find(root, hostDir);
  bool keep = kept && kept->names->aliases == 0 && kept->names->FindHost(host);
  FolderNames* names = Changed(root, hostDir, keep);
  if (!names) return;
  names->Erase(names->FindHost(host));
}

}  // namespace platform
