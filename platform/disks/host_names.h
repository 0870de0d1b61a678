// Host names as DOS sees them: which host names are their own 8.3 names,
// the aliases of the others, the host name of a file DOS creates, and the
// attributes of a host entry. Private to the platform.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FolderEntry;

// The characters DOS refuses in a name; the full stop only separates.
bool RefusedInDosName(unsigned char c);
// The DOS name of a host name that DOS shows as it is, in capitals: in code
// page 437, 8.3, and without a character DOS refuses. False for one that
// takes an alias.
bool DosFormOf(const std::string& host, std::string& dosName);
// A host name that a listing always shows as it is: 8.3, in capitals.
bool HostNameIsItsDosName(const std::string& host);
// Entries by their DOS names, which are the entries' own (an entry stays
// where it is while indexed): one table of entries, found by a hash of the
// name and the slots after it, kept at most half full.
class DosNameIndex {
 public:
  const FolderEntry* Find(std::string_view dosName) const;
  // e's DOS name is that of no entry indexed.
  void Add(const FolderEntry* e);
  // Adds e where no entry indexed has its DOS name; false, with nothing
  // added, where one has.
  bool AddNew(const FolderEntry* e);
  void Remove(const FolderEntry* e);
  void Clear();
  void Reserve(size_t entries);

 private:
  size_t SlotOf(std::string_view dosName) const;
  std::vector<const FolderEntry*> slots_;  // a power of two of them, or none
  size_t used_ = 0;
};
// The order of entries by host name, as positions in entries.
std::vector<uint32_t> HostOrder(const std::vector<FolderEntry>& entries);
// The DOS form of e's host name in e.dosName, "" for a name that takes an
// alias: true where that form is the host name itself. Where every entry
// of a folder is its own form, no two of them share a DOS name and none
// takes an alias.
bool FormDosName(FolderEntry& e);
// Gives each entry, in host-name order, its DOS name: its own in capitals
// where it is an 8.3 name (its form, FormDosName, made already), else an
// alias numbered over that order. Each goes into index, empty before; the
// number of aliases is returned.
size_t NameEntries(const std::vector<FolderEntry*>& inOrder, DosNameIndex& index);
// A path part as the program gave it (trimmed), case kept, cut to 8.3: the
// host name of a file created under it, its code page 437 letters in UTF-8.
std::string CreatedHostName(std::string_view part);
// The DOS attribute byte of a host entry.
uint8_t DosAttributes(const std::string& hostName, const struct stat& info);
// FCB form of a name or pattern ("*.TXT" -> "????????TXT").
void ToFcbPattern(std::string_view dosName, char (&fcb)[11]);
bool MatchesFcb(const char (&pattern)[11], std::string_view dosName);
// The host path of name in the host directory dir.
std::string JoinHost(const std::string& dir, const std::string& name);

}  // namespace platform
