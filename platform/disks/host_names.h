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
// Gives each entry its DOS name: its own in capitals where it is an 8.3
// name, else an alias, counted in aliases. Sorts entries by host name, over
// which aliases are numbered.
void NameEntries(std::vector<FolderEntry>& entries, size_t& aliases);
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
