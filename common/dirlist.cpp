// The directory list: reading and sorting the current directory, and the
// changes of directory and drive that read it again.
#include "common/dirlist.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/colours.h"
#include "common/errors.h"
#include "common/listview.h"
#include "platform/pc/ascii.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace common {

const char* const ExcludedExtensions[] = {".exe", ".com", ".cht", ".img", ".pdr", ".obj", ".lib",
                                          ".qcd", ".qpd", ".qpf", ".qef", ".qcg", ".qhp", nullptr};

const BrowserParams ChartBrowser = {
    "*.cht",
    nullptr,
    MarkFile,
    " Enter Source Drive/Directory Path ",
    10,
    9,
    true,
    12,
    true,
    false,
    {"%p%l%c%[ %g%g%g%g ] move selector     %[ Ins ] Select/Deselect       %[ Alt-H ] Help",
     "\r%[ Enter ] Translate        %[ + - ] Select/Deselect all   %[ F10 ] Quit!"},
};

const BrowserParams TextBrowser = {
    "*.*",
    ExcludedExtensions,
    MarkTextFile,
    " Enter Drive/Directory Path ",
    12,
    7,
    false,
    13,
    false,
    true,
    {"%p%l%cPress %[ %g%g%g%g ] to move selector, %[ ENTER ] to choose and process file",
     "\r     %[ Alt-H ] for help                  %[ F10 ] to quit QARVTXT "},
};

DirListState Directories;

namespace {

auto& DirList = Directories.DirList;
auto& ColourScheme = Colours.ColourScheme;

DirEntry Dirs[MaxDirs];
DirEntry Files[MaxFiles];
DirEntry* FileRefs[MaxFiles];

const platform::RunReset reset([] { Directories = {}; });


bool Excluded(const char* lowerName) {
  if (!Directories.Browser->excludedExtensions) return false;
  for (const char* const* e = Directories.Browser->excludedExtensions; *e; ++e) {
    if (std::strstr(lowerName, *e)) return true;
  }
  return false;
}

constexpr uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;

// The bytes of x that are zero flagged by their high bit: the lowest flag
// is exact.
constexpr uint64_t ZeroBytes(uint64_t x) { return (x - Ones) & ~x & Highs; }
// The low k bytes of a word (none for k below 1, all from 8).
constexpr uint64_t LowBytes(int k) {
  return k <= 0 ? 0 : k >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * k)) - 1;
}

// The ASCII capitals of x in small letters, eight bytes at once; other
// bytes as they are.
constexpr uint64_t LowerBytes(uint64_t x) {
  const uint64_t low = x & ~Highs;
  const uint64_t fromA = low + (0x80 - 'A') * Ones, pastZ = low + (0x7F - 'Z') * Ones;
  return x | (((fromA ^ pastZ) & ~x & Highs) >> 2);
}

// A search's DOS name as the list's file entry: "CHART1.CHT" becomes
// "chart1   cht", the base name padded to 9, then the extension without
// its full stop, in lower case. The name of an 8.3 form is made in two
// words; another byte by byte.
void MakeFileEntry(const char (&name)[13], DirEntry& entry) {
  uint64_t lo, hi = 0;
  std::memcpy(&lo, name, 8);
  std::memcpy(&hi, name + 8, 5);
  const uint64_t endLo = ZeroBytes(lo);
  const int length = endLo ? std::countr_zero(endLo) / 8 : 8 + std::countr_zero(ZeroBytes(hi)) / 8;
  lo &= LowBytes(length);
  hi &= LowBytes(length - 8);
  const uint64_t dotsLo = ZeroBytes(lo ^ ('.' * Ones)), dotsHi = ZeroBytes(hi ^ ('.' * Ones));
  int dot = dotsLo ? std::countr_zero(dotsLo) / 8 : dotsHi ? 8 + std::countr_zero(dotsHi) / 8 : length;
  const int ext = dot < length ? length - dot - 1 : 0;
  entry.mark = Directories.Browser->fileMark;
  if (std::endian::native == std::endian::little && dot <= 8 && ext <= 3) {
    lo = LowerBytes(lo);
    hi = LowerBytes(hi);
    const uint64_t blanks = ' ' * Ones;
    // Bytes 0-7, then 8-12: the base and its blanks; the blank at 8, and
    // the extension, from dot + 1 on, at 9.
    const uint64_t first = (lo & LowBytes(dot)) | (blanks & ~LowBytes(dot));
    const int from = dot + 1;
    const uint64_t after = from >= 8 ? hi >> (8 * (from - 8)) : lo >> (8 * from) | hi << (64 - 8 * from);
    const uint64_t second = ' ' | (after & LowBytes(ext)) << 8;
    std::memcpy(entry.name, &first, 8);
    std::memcpy(entry.name + 8, &second, 5);
    return;
  }
  std::memset(entry.name, 0, sizeof entry.name);
  int base = 0;
  for (; name[base] && name[base] != '.'; ++base) {
    if (base < 8) entry.name[base] = platform::AsciiLower(name[base]);
  }
  const char* stop = name[base] ? name + base : nullptr;
  if (base > 8) base = 8;
  std::memset(entry.name + base, ' ', static_cast<size_t>(9 - base));
  // At most three bytes of the extension: a name has 13 bytes with its end.
  if (stop) {
    for (int i = 0; i < 3 && stop[1 + i]; ++i) entry.name[9 + i] = platform::AsciiLower(stop[1 + i]);
  }
}

// Names in the list's order, ties of CompareNames (one name the start of
// the other) broken shorter first, so that any two names have one order.
bool NameBefore(const DirEntry& a, const DirEntry& b) {
  const int order = CompareNames(a, b);
  if (order != 2) return order == 0;
  return std::strlen(a.name) < std::strlen(b.name);
}

// The slot of the file table whose name comes last.
int LastByName() {
  int last = 0;
  for (int i = 1; i < DirList.fileCount; ++i) {
    if (NameBefore(Files[last], Files[i])) last = i;
  }
  return last;
}

// One file the search found, by its DOS name. The table holds 500 files:
// past that, a file takes the place of the last by name when it comes
// before it, so the list holds the first 500 by name whatever order the
// search returns them in.
void TakeFile(const char (&name)[13], int& last) {
  if (Directories.Browser->excludedExtensions) {
    char lower[13];
    for (int i = 0; i < 13; ++i) lower[i] = platform::AsciiLower(name[i]);
    lower[12] = 0;
    if (Excluded(lower)) return;
  }
  if (DirList.fileCount < MaxFiles) {
    DirEntry& entry = Files[DirList.fileCount];
    MakeFileEntry(name, entry);
    FileRefs[DirList.fileCount++] = &entry;
    return;
  }
  Directories.FilesCut = 1;
  DirEntry candidate;
  MakeFileEntry(name, candidate);
  if (last < 0) last = LastByName();
  if (NameBefore(candidate, Files[last])) {
    Files[last] = candidate;
    last = LastByName();
  }
}

// One subdirectory the search found: taken only when its attribute byte is
// exactly that of a directory (a directory with any further attribute bit
// is left out), at most 19.
void TakeSubdirectory(const dos::SearchRecord& record) {
  if (record.attribute != dos::AttrDirectory || DirList.dirCount >= MaxDirs) return;
  DirEntry& entry = Dirs[DirList.dirCount];
  std::memset(entry.name, 0, sizeof entry.name);
  for (int i = 0; i < 12 && record.name[i]; ++i) entry.name[i] = platform::AsciiUpper(record.name[i]);
  entry.mark = MarkDirectory;
  DirList.entries[DirList.dirCount++] = &entry;
}

// The files of the program's pattern (normal and read-only ones: hidden and
// system files are not found) and the subdirectories, in one search of
// every name with the directory attribute: it finds the same files, in the
// same order, as a search of the pattern with the read-only attribute, and
// each entry's facts are read once.
void ReadEntries() {
  DirList.fileCount = 0;
  DirList.dirCount = 0;
  Directories.FilesCut = 0;
  dos::SearchRecord record;
  uint16_t error = dos::FindFirst("*.*", dos::AttrDirectory, record);
  int last = -1;
  bool first = true;
  const std::string_view pattern = Directories.Browser->pattern;
  while (error == dos::Success) {
    if (!(record.attribute & dos::AttrDirectory)) {
      if (dos::MatchesName(pattern, record.name)) TakeFile(record.name, last);
    } else if (!(first && record.name[0] == '.')) {
      // In a subdirectory the search begins with ".", the directory itself.
      TakeSubdirectory(record);
    }
    first = false;
    error = dos::FindNext(record);
  }
  SortEntries(FileRefs, DirList.fileCount);
  SortEntries(DirList.entries, DirList.dirCount);
}

int DriveOf(const char* path) { return platform::AsciiUpper(path[0]) - 'A' + 1; }

}  // namespace

void UseBrowser(const BrowserParams& params) { Directories.Browser = &params; }

uint16_t ReadCurrentDir(char* buffer) {
  char path[dos::CurrentDirSize];
  uint16_t error = dos::GetCurrentDir(0, path);
  if (error != dos::Success) {
    buffer[0] = 0;
    return error;
  }
  std::snprintf(buffer, DirPathSize, "%c:\\%s", 'A' + dos::GetDrive(), path);
  return dos::Success;
}

void ReadSourceDir() { ReadCurrentDir(Directories.SourceDir); }

void ReadStartDir() {
  ReadCurrentDir(Directories.StartDir);
  std::memcpy(Directories.SourceDir, Directories.StartDir, DirPathSize);
  std::memcpy(Directories.TargetDir, Directories.StartDir, DirPathSize);
}

void RecordStartDrive() {
  Directories.CurrentDrive = static_cast<uint8_t>(dos::GetDrive() + 1);
  Directories.DirChanged = 0;
}

void ReadDirectory() {
  DirList.entryCount = DirList.dirCount = DirList.fileCount = 0;
  ReadEntries();
  for (int i = 0; i < DirList.fileCount; ++i) DirList.entries[DirList.dirCount + i] = FileRefs[i];
  DirList.entryCount = DirList.dirCount + DirList.fileCount;
  DirList.entries[DirList.entryCount] = nullptr;
}

int CompareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (!*a || !*b) return 2;
    auto ca = static_cast<signed char>(*a);
    auto cb = static_cast<signed char>(*b);
    if (ca > cb) return 1;
    if (ca < cb) return 0;
  }
}

// An entry's name holds 13 bytes whatever its length: its first eight are
// read as one word, and the first byte that differs or ends a name is
// found in both at once. Bytes after a name's end are never looked at.
int CompareNames(const DirEntry& a, const DirEntry& b) {
  static_assert(sizeof a.name >= 8);
  // The word's lowest byte must be the name's first.
  if constexpr (std::endian::native != std::endian::little) return CompareNames(a.name, b.name);
  uint64_t x, y;
  std::memcpy(&x, a.name, 8);
  std::memcpy(&y, b.name, 8);
  // The lowest byte flagged here is exact: a zero byte's test can flag
  // bytes past it only.
  const uint64_t stops = (x ^ y) | ZeroBytes(x) | ZeroBytes(y);
  if (stops == 0) return CompareNames(a.name + 8, b.name + 8);
  const int at = std::countr_zero(stops) / 8;
  if (!a.name[at] || !b.name[at]) return 2;
  return static_cast<signed char>(a.name[at]) > static_cast<signed char>(b.name[at]) ? 1 : 0;
}

namespace {

// The first eight bytes of a name as one number whose order is
// CompareNames' order of them (bytes signed, the first highest), where none
// of them ends the name: two such numbers that differ decide the pair.
bool NameKey(const DirEntry& e, uint64_t& key) {
  key = 0;
  for (int k = 0; k < 8; ++k) {
    if (!e.name[k]) return false;
    key = key << 8 | (static_cast<uint8_t>(e.name[k]) ^ 0x80u);
  }
  return true;
}

}  // namespace

void SortEntries(DirEntry** table, int n) {
  // The exchange sort asks n * n / 2 questions of n names: each name's key
  // is made once and moves with it. Names that end within their first
  // eight bytes have none, and are compared whole.
  constexpr int Keys = MaxDirs + MaxFiles + 1;
  uint64_t key[Keys];
  bool keyed[Keys];
  bool allKeyed = n <= Keys;
  if (n <= Keys) {
    for (int i = 0; i < n; ++i) {
      keyed[i] = NameKey(*table[i], key[i]);
      allKeyed = allKeyed && keyed[i];
    }
  }
  auto exchange = [&](int i, int j) {
    std::swap(table[i], table[j]);
    if (n <= Keys) {
      std::swap(key[i], key[j]);
      std::swap(keyed[i], keyed[j]);
    }
  };
  if (allKeyed) {
    // The key of place i stays at hand while j runs on.
    for (int i = 0; i < n; ++i) {
      uint64_t first = key[i];
      for (int j = i + 1; j < n; ++j) {
        if (key[j] > first || (key[j] == first && CompareNames(*table[j], *table[i]) != 0)) continue;
        exchange(i, j);
        first = key[i];
      }
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const bool before = n <= Keys && keyed[i] && keyed[j] && key[i] != key[j]
                              ? key[j] < key[i]
                              : CompareNames(*table[j], *table[i]) == 0;
      if (before) exchange(i, j);
    }
  }
}

void ShowAndReadDirectory() {
  DrawListFrame();
  screen::PrintMsg("%c%p Reading and Sorting Directory", ColourScheme[3], 10, 10);
  ReadDirectory();
  if (Directories.FilesCut) {
    ShowNotice("This directory holds more files than the list can show:",
               "only the first 500 by name are listed.");
  }
}

int EnterSubdirectory(const DirEntry& entry) {
  if (dos::ChangeDir(entry.name) != dos::Success) {
    ShowError(1);
    return 0;
  }
  ReadSourceDir();
  ShowAndReadDirectory();
  screen::PrintMsg("%p%-40s", 10, 10, " ");
  Directories.DirChanged = 1;
  return 1;
}

int PromptDirectory() {
  screen::PrintMsg("%c%ws", ColourScheme[1], 10, 11, 60, 4);
  screen::PrintMsg("%c%p%s", ColourScheme[1], 12, 12, Directories.Browser->promptTitle);
  screen::PrintMsg("%c%p%z", ColourScheme[11], 13, 13);
  KeyCode key = screen::EditField(Directories.SourceDir, 54, 127, PathFilter);
  if (key != key::Enter) return 0;  // Esc: the editor has put the old text back
  if (!Directories.SourceDir[0]) {
    ReadSourceDir();
    return 0;
  }
  size_t length = std::strlen(Directories.SourceDir);
  if (Directories.SourceDir[length - 1] != ':' &&
      dos::ChangeDir(Directories.SourceDir) != dos::Success) {
    screen::PrintMsg("%c%ws", ColourScheme[10], 10, 11, 60, 4);
    screen::PrintMsg("%pInvalid Directory: ", 13, 12);
    screen::ShowFieldText(Directories.SourceDir, 13, 13, 54);
    screen::HideCursor();
    screen::GetKey();
    ReadSourceDir();
    return 0;
  }
  if (length >= 2 && Directories.SourceDir[1] == ':' &&
      ChangeDrive(DriveOf(Directories.SourceDir)) != 0) {
    ReadSourceDir();
    return 0;
  }
  ReadSourceDir();
  ShowAndReadDirectory();
  return 1;
}

int ChangeDirectoryByPath() {
  ReadSourceDir();
  const int read = PromptDirectory();
  if (read == 1) Directories.DirChanged = 1;
  screen::SetCursorPos(79, 24);
  RequestListRedraw();
  return read;
}

int ChangeDrive(int drive) {
  if (drive == Directories.CurrentDrive) return 0;
  dos::SetDrive(static_cast<uint8_t>(drive - 1));
  Directories.CurrentDrive = static_cast<uint8_t>(dos::GetDrive() + 1);
  if (Directories.CurrentDrive != drive) {
    ShowError(11);
    return 1;
  }
  return 0;
}

int ReturnToStartDirectory() {
  if (Directories.DirChanged != 1) return 0;
  int read = 0;
  ChangeDrive(DriveOf(Directories.StartDir));
  if (dos::ChangeDir(Directories.StartDir) != dos::Success) {
    ShowError(3);
  } else {
    ReadSourceDir();
    ShowAndReadDirectory();
    Directories.DirChanged = 0;
    read = 1;
  }
  screen::SetCursorPos(79, 24);
  RequestListRedraw();
  return read;
}

void RestoreStartDirectory() {
  if (Directories.DirChanged != 1) return;
  ChangeDrive(DriveOf(Directories.StartDir));
  if (dos::ChangeDir(Directories.StartDir) != dos::Success) ShowError(3);
}

}  // namespace common
