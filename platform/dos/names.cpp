// DOS names: the DOS form of a path part.
#include <cstring>

#include "platform/disks/host_names.h"
#include "platform/dos/state.h"
#include "platform/pc/ascii.h"

namespace platform {

std::string_view TrimName(std::string_view part) {
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  // Just one full stop goes, with the blanks before it: "FOO . " becomes "FOO". "." and ".." are
  // directory names and stay whole.
  if (!part.empty() && part.back() == '.' && part != "." && part != "..") {
    part.remove_suffix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  }
  return part;
}

bool NormalizeName(std::string_view part, std::string& dosName, bool allowWildcards) {
  part = TrimName(part);
  if (part == "." || part == "..") {
    dosName = std::string(part);
    return true;
  }
  size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  // A second full stop or an empty base, as in "A.B.C" or ".TXT", is refused, not cut.
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  // DOS cuts a name that is too long to 8.3 without a word.
  if (base.size() > 8) base = base.substr(0, 8);
  // The cut comes before the character check, so a refused character beyond it does not matter.
  // "LONGFILENAME.TEXT" becomes "LONGFILE.TEX".
  if (ext.size() > 3) ext = ext.substr(0, 3);
  for (std::string_view p : {base, ext}) {
    for (char c : p) {
      auto u = static_cast<unsigned char>(c);
      if (allowWildcards && (c == '*' || c == '?')) continue;
      if (RefusedInDosName(u)) return false;
    }
  }
  // Written only once every check has passed: after false, dosName is as the caller left it, which
  // ParsePath relies on.
  dosName.clear();
  for (char c : base) dosName += AsciiUpper(c);
  if (!ext.empty()) {
    dosName += '.';
    for (char c : ext) dosName += AsciiUpper(c);
  }
  return true;
}

}  // namespace platform
