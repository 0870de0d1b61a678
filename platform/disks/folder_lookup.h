// The lookup of one DOS name in a host folder: the answer a fresh listing
// gives, from a single stat where that is the same. Private to the folder
// disks.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace platform {

class FolderCache;

// An entry of a host directory as DOS sees it.
struct DirEntryInfo {
  std::string host;   // the host name
  char dosName[13];   // the 8.3 name (its capitals, or an alias)
  struct stat info;
};

// What a lookup found. Refused: the host refused the permission to look
// (DOS error 5).
enum class Scan { Found, NotFound, NoDirectory, Refused };
// A permission the host refuses, as DOS sees it: error 5.
inline bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

// The kind of the entry name of the open folder dirFd (hostDir beneath
// root), which the folder says is of type (a DT_ value), in info.st_mode:
// false for an entry that is no file of a DOS disk (a device, a link that
// leads out of the drive).
bool ListedKind(const std::string& root, const std::string& hostDir, int dirFd, const char* name,
                unsigned char type, struct stat& info);

// The entry of hostDir whose DOS name is dosName (as NormalizeName gives
// it), stated. Never NoDirectory.
Scan LookUpEntry(FolderCache& cache, const std::string& root, const std::string& hostDir,
                 const std::string& dosName, DirEntryInfo& out);
// The lookup of dosName in the names kept of hostDir while it is unchanged,
// with no host call but the stat of the entry found (in its open folder):
// the answer LookUpEntry gives. False, with nothing looked up, where no
// names of hostDir are kept.
bool LookUpKept(FolderCache& cache, const std::string& root, const std::string& hostDir,
                const std::string& dosName, DirEntryInfo& out, Scan& scan);
// The entry of that very host name in hostDir, when it is a file or a
// directory: the listing's answer for a name that is its own DOS name.
Scan StatOwnName(const std::string& root, const std::string& hostDir, const std::string& dosName,
                 DirEntryInfo& out);
// A name in capitals without a '~', once no entry of that very name is
// there: only a name that differs from it in case can carry it, the first
// of them in sorted order. In a folder the host lets be searched but not
// read, that one is found as FindUnlisted finds it.
Scan ScanOtherCase(FolderCache& cache, const std::string& root, const std::string& hostDir,
                   const std::string& dosName, DirEntryInfo& out);

// In a folder the host lets be searched but not read, the entry a listing
// would give dosName (no alias): of the spellings of it that differ in case
// only, the first in sorted order (capitals sort first) that is a file or
// a folder of the drive, found by a stat of each in turn. Refused where the
// folder cannot be searched either.
Scan FindUnlisted(const std::string& root, const std::string& hostDir, const std::string& dosName,
                  DirEntryInfo& out);
// The entry host of such a folder under the DOS name a listing would give
// it: its own name in capitals, where no other spelling of it sorts before
// it. False where only the listing can tell (a name that takes an alias).
bool FindUnlistedHost(const std::string& root, const std::string& hostDir,
                      const std::string& host, DirEntryInfo& out);

}  // namespace platform
