// DOS paths taken apart: the drive, the steps from the root or the current
// directory, and the last part, for the drive's disk to find.
#include "platform/dos/state.h"
#include "platform/pc/ascii.h"

namespace platform {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> SplitPath(std::string_view s) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  // One step past the end closes the last piece, so "\A\" gives "", "A", "" and an empty path
  // gives one empty piece.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || IsSeparator(s[i])) {
      pieces.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

int TakeDrive(std::string_view& path) {
  if (path.size() < 2 || path[1] != ':') return Dos().currentDrive;
  char letter = AsciiUpper(path[0]);
  path.remove_prefix(2);
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

// Splits "C:\CHARTS\OLD\*.DAT" into the steps CHARTS and OLD and the name "*.DAT".
uint16_t ParsePath(std::string_view path, bool wildcards, DosPath& out) {
  out = DosPath{};
  int drive = TakeDrive(path);
  if (!DriveOf(drive)) return dos::InvalidDrive;
  out.drive = static_cast<uint8_t>(drive);
  // A path without a leading separator, "C:X" too, starts at that drive's own current place. from
  // points into the drive's state and holds no copy.
  if (path.empty() || !IsSeparator(path[0])) out.from = &Dos().drives[drive].currentPlace;
  auto pieces = SplitPath(path);
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view part = pieces[i];
    bool last = i + 1 == pieces.size();
    if (part.empty()) {
      // A separator at the start, or at the end after a directory.
      if (i == 0 || last) continue;
      // An empty part in the middle, as in "A\\B", ends the parsing. The result is still Success:
      // the caller learns of it through brokenStep.
      out.brokenStep = true;
      return dos::Success;
    }
    std::string_view trimmed = TrimName(part);
    // A last "." or ".." is a directory, so it is handled as a step and name stays empty.
    if (last && trimmed != "." && trimmed != "..") {
      out.name = std::string(trimmed);
      break;
    }
    std::string dosName;
    if (!NormalizeName(part, dosName, false)) {
      out.brokenStep = true;
      return dos::Success;
    }
    if (dosName != ".") out.steps.push_back(std::move(dosName));
  }
  // When DOS refuses the last part, name is set but dosName stays empty.
  if (!out.name.empty() && NormalizeName(out.name, out.dosName, wildcards)) {
    out.wildcards = out.dosName.find_first_of("*?") != std::string::npos;
  }
  return dos::Success;
}

// The result may be CriticalPending, which must go back to Service unchanged so that it can ask
// the handler and try again.
uint16_t LocatePath(std::string_view path, bool wildcards, Disk*& disk, Located& out) {
  DosPath parsed;
  uint16_t error = ParsePath(path, wildcards, parsed);
  if (error != dos::Success) return error;
  if ((error = DiskIn(parsed.drive, disk)) != dos::Success) return error;
  return Answer(disk->Locate(parsed, out), parsed.drive, false);
}

}  // namespace platform
