// Cht2Qcd: the legacy charts of a directory in the browser, marked and
// converted into Qarvel 3 chart files in the target directory.
#include "chartconv/driver.h"

#include <cstring>

#include "chartconv/batch.h"
#include "common/colours.h"
#include "common/converter.h"
#include "common/dirlist.h"
#include "common/errors.h"
#include "common/listview.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace chartconv {

namespace {

using common::Directories;
using screen::KeyCode;
using screen::PrintMsg;
auto& ColourScheme = common::Colours.ColourScheme;

constexpr char Version[] = " Cht2Qcd - Version 2.00 ";
constexpr char Purpose[] = "CHT to QCD chart file translation program for Qarvel 3";

void DrawTitleLines() { common::DrawTitleLines(Version, Purpose); }

// Counts afresh instead of adjusting, so the total is right whatever was marked before: five files
// give 5 when selecting and 0 when deselecting. Sub-directories, which come before dirCount, keep
// their marks.
void MarkAllFiles(uint8_t mark) {
  Batch.SelectedCount = 0;
  for (int i = Directories.DirList.dirCount; Directories.DirList.entries[i]; ++i) {
    Directories.DirList.entries[i]->mark = mark;
    if (mark == MarkSelected) ++Batch.SelectedCount;
  }
}

void SelectAllFiles() {
  PrintMsg("%c%ws%p Select ALL files (y/n)", 0x70, 27, 13, 28, 3, 29, 14);
  if (common::AskYesNo()) MarkAllFiles(MarkSelected);
  // Needed after either answer, because the question box covers part of the list.
  common::RequestListRedraw();
}

void DeselectAllFiles() {
  PrintMsg("%c%ws%p Deselect ALL files (y/n)", 0x70, 27, 13, 31, 3, 29, 14);
  if (common::AskYesNo()) MarkAllFiles(common::MarkFile);
  common::RequestListRedraw();
}

void PromptTargetDirectory() {
  common::RequestListRedraw();
  // Room for the typed path and the "\*.*" of the search.
  char path[128 + 4];
  // The edit works on a copy, so Esc or a path that is not found leaves TargetDir as it was.
  std::strcpy(path, common::Directories.TargetDir);
  PrintMsg("%c%ws", ColourScheme[1], 10, 11, 60, 4);
  PrintMsg("%c%p Enter Target Drive/Directory Path ", ColourScheme[1], 12, 12);
  PrintMsg("%c%p%z", ColourScheme[11], 13, 13);
  if (screen::EditField(path, 54, 127, common::PathFilter) == key::Esc) {
    screen::HideCursor();
    return;
  }
  size_t n = std::strlen(path);
  // "C:\OUT" and "C:\OUT\" both become "C:\OUT\*.*" for the search.
  if (n == 0 || path[n - 1] != '\\') std::strcat(path, "\\");
  std::strcat(path, "*.*");
  dos::SearchRecord record;
  // Just PathNotFound refuses the path; a directory in which the search finds no file is accepted.
  if (dos::FindFirst(path, dos::AttrReadOnly, record) == dos::PathNotFound) {
    common::ShowError(21);
  } else {
    *std::strrchr(path, '\\') = 0;
    // Stored without its last backslash, so "C:\" is kept as "C:"; TargetPath in the batch puts
    // the backslash back when it builds a file name.
    std::strcpy(common::Directories.TargetDir, path);
  }
  screen::HideCursor();
}

void DrawConverterHelp() {
  PrintMsg("%c%wd", ColourScheme[3], 3, 5, 74, 18);
  PrintMsg("%p%l", 6, 6);
  PrintMsg("This program will translate older Qarvel I, II and II+ chart\r");
  PrintMsg("files into the new Qarvel 3 file format.  Filenames are shown\r");
  PrintMsg("in lowercase while any sub-directories are in uppercase.\r");
  PrintMsg("\r");
  PrintMsg("%p%l", 7, 10);
  int k = ColourScheme[9];
  // Each "%[" takes one colour from the arguments, so a key added to the text needs another k:
  // four here, five in the next call.
  PrintMsg(
      "%[ Ins ] is used to select and deselect one file at a time.\r"
      "%[ + ] and %[ - ] are used to select or deselect all the files at one\r"
      "      time, respectively.\r"
      "%[ Enter ] will start translating all selected files.\r",
      k, k, k, k);
  PrintMsg(
      "%[ F6 ] and %[ F8 ] are used to change the source or destination\r"
      "       directories, respectively.  OR by moving the selector bar\r"
      "       to a sub-directory listed and pressing %[ Enter ] will change\r"
      "       the source directory.\r"
      "%[ F9 ] will return you to the directory that was active when the\r"
      "       the program was started.\r"
      "%[ F10 ] will quit the program.",
      k, k, k, k, k);
}

void ClearSelectedCount() { Batch.SelectedCount = 0; }

// The entry under the selector is ignored: Enter on any file converts all the marked ones, and
// does nothing when none is marked. The batch draws over the screen and changes marks, so title
// and list are both drawn again.
void ConvertOnEnter(common::DirEntry&) {
  if (Batch.SelectedCount == 0) return;
  ConvertSelectedFiles();
  common::DrawTitleScreen(DrawTitleLines);
  common::RequestListRedraw();
}

// True means the key has been dealt with, even if it changed nothing; false hands it back to the
// caller.
bool ChartKey(KeyCode key, common::DirEntry* entry) {
  switch (key) {
    case key::Plus:
    case key::GreyPlus:
      SelectAllFiles();
      return true;
    case key::Minus:
    case key::GreyMinus:
      // With nothing selected there is no question to ask, but the key still counts as handled.
      if (Batch.SelectedCount != 0) DeselectAllFiles();
      return true;
    case key::Ins:
      if (!entry) return true;
      // The bit test also catches an entry left renamed by an aborted batch, which is still in
      // SelectedCount and must be taken out of it. An entry that is neither selected nor a plain
      // file keeps its mark, though the selector still moves on.
      if (entry->mark & common::MarkSelectedBit) {
        entry->mark = common::MarkFile;
        --Batch.SelectedCount;
      } else if (entry->mark == common::MarkFile) {
        entry->mark = MarkSelected;
        ++Batch.SelectedCount;
      }
      // The entry is drawn again with its mark when the selector leaves it.
      common::ListViewKey(key::Down);
      return true;
    case key::F8:
      PromptTargetDirectory();
      return true;
    default:
      return false;
  }
}

// The program's side of the shared frame: RunConverter reaches the selection and the batch through
// these functions.
const common::ConverterParams Params = {
    .version = Version, .drawTitleLines = DrawTitleLines,
    .browser = &common::ChartBrowser, .errorMessageCount = 22,
    // Every reading of the list starts with nothing selected.
    .listRead = ClearSelectedCount, .enterFile = ConvertOnEnter,
    .drawHelp = DrawConverterHelp, .ownKey = ChartKey,
};

}  // namespace

int Cht2QcdMain() { return common::RunConverter(Params); }

}  // namespace chartconv
