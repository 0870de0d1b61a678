// The directory list of the two converters' browser: the current directory
// read into a sorted table of subdirectories and files, and the ways the
// user changes directory or drive (a subdirectory chosen in the list, a typed
// path, the return to the start directory).
//
// How a driver (the converters' frame, converter.h) uses it:
//   start-up   UseBrowser(ChartBrowser or TextBrowser); ReadStartDir();
//              after the colours, RecordStartDrive(); then ShowAndReadDirectory()
//              and the list view's ResetListCursor() (listview.h).
//   Enter      on an entry with MarkDirectory: EnterSubdirectory(entry).
//   F6         ChangeDirectoryByPath().
//   F9         ReturnToStartDirectory().
//   quitting   RestoreStartDirectory().
// Every call that returns 1 has read the list again: the driver then puts
// the list cursor on the first entry (ResetListCursor) so the page is drawn
// afresh.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

namespace common {

// The path filter of the line editor for drive and directory paths.
inline constexpr char PathFilter[] = "\"/[];|<>+=, ";

inline constexpr uint8_t MarkDirectory = 0x10;
inline constexpr uint8_t MarkFile = 0x02;      // a chart: can be selected
inline constexpr uint8_t MarkTextFile = 0x01;  // a text file: no selection
inline constexpr uint8_t MarkSelectedBit = 0x80;

struct DirEntry {
  // A file: lower case, the base name padded with blanks to 9 characters and
  // the extension right after ("chart1   cht"). A subdirectory: upper case
  // as found, ".." for the parent.
  char name[13];
  uint8_t mark;
};

inline constexpr int MaxDirs = 19;
inline constexpr int MaxFiles = 500;

struct DirectoryList {
  // Subdirectories first, then files, each sorted; a null after the last.
  DirEntry* entries[MaxDirs + MaxFiles + 1];
  int entryCount;
  int dirCount;
  int fileCount;
};

// What the two converters' browsers differ in. Drivers pick one of the two
// records below; nothing else is meant to build one.
struct BrowserParams {
  const char* pattern;                  // the file search
  const char* const* excludedExtensions;  // null-ended, or nullptr
  uint8_t fileMark;
  const char* promptTitle;  // of the F6 box
  // The list view (listview.h).
  int rowsPerColumn;
  int top;          // first list row; the last is always 18
  bool selectable;  // a mark column left of each name (0xFB when selected)
  int nameWidth;    // of a name on the page; 12 under the selector bar
  bool targetLine;  // the directory box shows source and target
  bool wrapLeftRight;
  // The key help at column 7, row 20: two formats, the first taking the
  // position, entry 6, entry 9, the four arrows and entry 9 twice; the
  // second entry 9 three times (each takes what it uses).
  const char* keyHelp[2];
};

extern const BrowserParams ChartBrowser;
extern const BrowserParams TextBrowser;
// The text converter passes over files whose lower-cased name holds one of
// these.
extern const char* const ExcludedExtensions[];

inline constexpr int DirPathSize = 3 + dos::CurrentDirSize;

struct DirListState {
  // The record in use; ChartBrowser until a driver picks.
  const BrowserParams* Browser = &ChartBrowser;
  DirectoryList DirList = {};
  // Full paths as "C:\DIR\SUB" ("C:\" at a root). TargetDir belongs to the
  // chart converter; the directory box shows it, so it lives here.
  char SourceDir[DirPathSize] = {};
  char StartDir[DirPathSize] = {};
  char TargetDir[DirPathSize] = {};
  uint8_t CurrentDrive = 0;  // 1 = A, as the program believes it
  uint8_t DirChanged = 0;
  // Set by a reading that found more files than the table holds.
  uint8_t FilesCut = 0;
};
extern DirListState Directories;
void UseBrowser(const BrowserParams& params);

// The current directory of the current drive as a full path into buffer (of
// DirPathSize bytes). Returns the DOS error; buffer is "" on failure.
uint16_t ReadCurrentDir(char* buffer);
// SourceDir := the current directory.
void ReadSourceDir();
// StartDir := the current directory, copied into SourceDir and TargetDir.
void ReadStartDir();
// CurrentDrive from DOS; DirChanged := 0.
void RecordStartDrive();

void ReadDirectory();
// 0 when a sorts before b, 1 after, 2 equal up to the end of the shorter.
// Bytes compare signed: 0x80-0xFF sort before plain characters.
int CompareNames(const char* a, const char* b);
// The same of two entries' names, as the list's sort compares them.
int CompareNames(const DirEntry& a, const DirEntry& b);
void SortEntries(DirEntry** table, int n);

// The empty list frame and the reading message, then ReadDirectory.
void ShowAndReadDirectory();

int EnterSubdirectory(const DirEntry& entry);
// The F6 dialogue; the caller reads SourceDir again just before.
int PromptDirectory();
// The F6 action: the dialogue on SourceDir read afresh, DirChanged set when
// the list was read again (1). Either way the page is to be drawn again.
int ChangeDirectoryByPath();
// drive: 1 = A. 0 on success or when it is already current.
int ChangeDrive(int drive);
// The F9 action, only after a directory change: 1 when the list was read
// again. Either way the page is to be drawn again.
int ReturnToStartDirectory();
void RestoreStartDirectory();

}  // namespace common
