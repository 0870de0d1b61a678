// Host folders under their DOS names, kept between services while a folder
// is unchanged. Private to the platform.
//
// A folder's names are kept while it is the same folder (device and inode)
// with the same change times (st_mtim and st_ctim, to the nanosecond), so
// that every service still sees a change made outside the program at once:
// one stat of the folder tells, where a reading of it costs a host call for
// every few hundred entries. Names are kept only of a folder last changed
// more than its file system's time-stamp granularity before it was read
// (ChangedBeforeGrain: a clock tick, or two seconds where the stamps are of
// whole seconds), so that a later change always gives it other times. A
// folder is not trusted on a change time from the fine clock after the
// reading, as an image file is (LaterChangesShow): that tells a later
// change only where the file system takes fine stamps after a stat. The disk's own creates
// and deletes keep the names up to date, and a folder it has just made is
// known to be empty. A kept folder below the root is checked in its kept
// parent (one stat there), once per service. A folder holding links is read
// afresh each time: where a link leads can change without its folder
// changing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disks/host_names.h"

namespace platform {

// One entry of a folder: its host name, its DOS name (its own in capitals,
// or an alias) and its kind. Other facts are stated when asked for.
struct FolderEntry {
  std::string host;
  char dosName[13];
  bool directory;
};

// The open folder of names that are kept: its entries are stated
// through it, relative to it, in one host call each.
struct FolderHandle {
  explicit FolderHandle(int open) : fd(open) {}
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int fd;
};

// A folder's entries in the order a listing gives them (by host name). A
// create or a delete changes one entry and its index, and moves the
// pointers of the order after it: no entry moves while the names are kept.
struct FolderNames {
  FolderNames() = default;
  FolderNames(const FolderNames&) = delete;
  FolderNames& operator=(const FolderNames&) = delete;

  // Where the names are kept: the folder, open. Its entries are files and
  // folders, no links.
  std::shared_ptr<const FolderHandle> folder;
  size_t aliases = 0;  // entries named by an alias
  // The unfinished new contents of files (IsUnfinishedName) the folder
  // holds: never listed, removed when the folder is next written where
  // their program has gone.
  std::vector<std::string> unfinished;

  size_t Size() const { return order_.size(); }
  // The entry at index i of the listing.
  const FolderEntry& At(size_t i) const { return *order_[i]; }
  const FolderEntry* Find(const std::string& dosName) const;
  // The entry of that very host name, or nullptr.
  const FolderEntry* FindHost(const std::string& host) const;
  // A folder's entries, as read with their DOS forms (FormDosName), taken
  // in the order of HostOrder and named (NameEntries); allOwn: every form
  // is its host name, and every entry is named already.
  void Take(std::vector<FolderEntry>&& read, const std::vector<uint32_t>& order, bool allOwn);
  void Insert(FolderEntry&& e);
  void Erase(const FolderEntry* e);
  std::shared_ptr<FolderNames> Copy() const;

 private:
  std::vector<FolderEntry*>::const_iterator Place(std::string_view host) const;
  // Into the entries, keyed by the entry's own dosName: made when first
  // asked where naming did not need it (a listing alone asks nothing).
  const DosNameIndex& Index() const;
  mutable DosNameIndex byDosName_;
  mutable bool indexed_ = false;
  // The entries in the order the folder gave them (never resized), and
  // those the disk has made since: they stay where they are, and order_
  // points into them.
  std::vector<FolderEntry> read_;
  std::deque<FolderEntry> added_;
  std::vector<FolderEntry*> order_;
};

// The folders of one disk under their DOS names, kept while unchanged.
class FolderCache {
 public:
  // A service begins: a kept folder is checked once in each.
  void BeginService(uint64_t step) { step_ = step; }

  // The entries of the host folder hostDir beneath root as a fresh listing
  // names them: those kept, while the folder is unchanged, else read now.
  // nullptr when the folder cannot be read, with the errno in *error.
  std::shared_ptr<const FolderNames> Listing(const std::string& root, const std::string& hostDir,
                                             int* error = nullptr);
  // The names kept of hostDir, while the folder is unchanged; nullptr where
  // none are kept. Nothing is read.
  std::shared_ptr<const FolderNames> Kept(const std::string& root, const std::string& hostDir);

  // The disk's own changes of a folder. BeforeChange comes right before the
  // host call that makes or removes an entry, the After call once it has
  // succeeded: the names kept stay, with the new entry or without the one
  // removed, only where the folder was unchanged up to the call and the
  // other names stay as they were; else they are read again when next
  // asked for.
  void BeforeChange(const std::string& root, const std::string& hostDir);
  void AfterCreate(const std::string& root, const std::string& hostDir, const std::string& host,
                   bool directory);
  void AfterRemove(const std::string& root, const std::string& hostDir, const std::string& host);
  // The disk has just made the folder hostDir: its names, none, are kept
  // from now on, with its stamp right after, as after any change the disk
  // makes itself (never where the stamps are whole seconds).
  void AfterMakeFolder(const std::string& root, const std::string& hostDir);
  // An entry no listing shows was made, renamed or removed (removed names
  // one of the folder's unfinished ones): the names stay.
  void AfterUnlistedChange(const std::string& root, const std::string& hostDir,
                           const std::string* removed = nullptr);

 private:
  struct KeptFolder {
    std::string root;
    std::string hostDir;
    struct stat stamp;  // of the folder when its names were last known
    uint64_t checkedStep = 0;  // the service step that last found it unchanged
    uint64_t lastUsed = 0;
    std::shared_ptr<FolderNames> names;
  };
  KeptFolder* Find(const std::string& root, const std::string& hostDir);
  void Drop(const KeptFolder* kept);
  KeptFolder* Checked(const std::string& root, const std::string& hostDir);
  int StatFolder(const std::string& root, const std::string& hostDir, struct stat& info);
  FolderNames* Changed(const std::string& root, const std::string& hostDir, bool keep);
  void Keep(const std::string& root, const std::string& hostDir, const struct stat& stamp,
            std::shared_ptr<FolderNames> names);

  std::vector<KeptFolder> kept_;
  uint64_t uses_ = 0;
  uint64_t step_ = 0;
};

// The host name of a file's new content while it is written (see
// FolderFile), and the process that writes it.
bool IsUnfinishedName(const std::string& host, long* pid = nullptr);


}  // namespace platform
