/*
 * Converts the marked legacy charts in two passes over the same list. ConvertSelectedFiles first
 * has CheckTargets ask about every target file that already exists, then ConvertFiles loads and
 * writes the charts one by one. The passes share Batch: names typed in the first are stored row by
 * row in NewNameTable and read back in the second, so both must walk the entries in the same order
 * and advance NameRow by the same rule. An entry's mark says whether it is still to be converted
 * and whether a typed name belongs to it.
 */
#include "chartconv/batch.h"

#include <cstdio>
#include <cstring>

#include "chartconv/legacy.h"
#include "chartconv/writer.h"
#include "common/colours.h"
#include "common/converter.h"
#include "common/dirlist.h"
#include "common/errors.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace chartconv {

BatchState Batch;

namespace {

using common::Directories;
using common::MarkFile;
using screen::PrintMsg;
auto& ColourScheme = common::Colours.ColourScheme;

// The path filter with the colon: a file name, not a path.
constexpr char NameFilter[] = "\"/[]:;|<>+=, ";

// One assignment restores the defaults, so a field added to BatchState needs no more than its own
// initializer to be reset.
const platform::RunReset reset([] { Batch = {}; });

// Tests the bit, not the whole mark: ConvertFiles relies on renamed entries passing this test as
// well.
bool Selected(const common::DirEntry& e) { return (e.mark & common::MarkSelectedBit) != 0; }

// The characters of s before the first of stops (or its end), into out.
void CopyUntil(char* out, size_t size, const char* s, const char* stops) {
  // With no stop character in s, or an empty stops, this is the full length; size must be at least
  // 1. Longer text is cut to leave room for the terminator.
  size_t n = std::strcspn(s, stops);
  if (n >= size) n = size - 1;
  std::memcpy(out, s, n);
  out[n] = 0;
}

// "chart1   cht" gives chart1.cht.
void BuildSourceName(const common::DirEntry& e) {
  char base[10];
  CopyUntil(base, sizeof base, e.name, " ");
  // For "chart1   cht" the base is 6 characters long, so ext starts at the first blank and the
  // loop moves it on to "cht".
  const char* ext = e.name + std::strlen(base);
  while (*ext == ' ') ++ext;
  std::strcpy(Batch.SourceFileName, base);
  std::strcat(Batch.SourceFileName, ".");
  // At most 3 characters, as the buffer's 13 bytes hold 8 + 1 + 3 and the terminator.
  std::strncat(Batch.SourceFileName, ext, 3);
}

// TargetFileName from a base name of up to 8 characters.
void SetTargetName(const char* base) {
  // The limit of 9 leaves 8 characters, and with ".qcd" and the terminator fills the 13 bytes
  // exactly. Both a list name and a typed one work here: "chart1   cht" stops at the blank,
  // "plan.x" at the dot. An empty base gives ".qcd", which ConvertFiles refuses.
  CopyUntil(Batch.TargetFileName, 9, base, ". ");
  std::strcat(Batch.TargetFileName, ".qcd");
}

// TargetDir, a backslash unless it ends with one, then name.
void TargetPath(char* out, size_t size, const char* name) {
  const char* dir = common::Directories.TargetDir;
  size_t n = std::strlen(dir);
  CopyUntil(out, size, dir, "");
  // The test for n == 0 must come first, since dir[n - 1] has no meaning for an empty string. An
  // empty directory gives "\chart1.qcd", "C:\OUT" gives "C:\OUT\chart1.qcd".
  if (n == 0 || dir[n - 1] != '\\') std::strncat(out, "\\", size - std::strlen(out) - 1);
  std::strncat(out, name, size - std::strlen(out) - 1);
}

// The name may be a pattern such as "*.qcd". Any result other than Success counts as not there.
bool TargetExists(const char* name) {
  char path[common::DirPathSize + 16];
  TargetPath(path, sizeof path, name);
  dos::SearchRecord record;
  return dos::FindFirst(path, dos::AttrReadOnly, record) == dos::Success;
}

void DrawCheckWindow() {
  PrintMsg("%c%wd", ColourScheme[11], 21, 9, 40, 9);
  PrintMsg("%pChecking Output Directory ", 29, 12);
  PrintMsg("%pPress %[ Esc ] to Abort ", 30, 14, ColourScheme[9]);
}

// A failed deletion is reported and nothing more; the callers carry on as if it had worked.
void DeleteTarget() {
  char path[common::DirPathSize + 16];
  TargetPath(path, sizeof path, Batch.TargetFileName);
  if (dos::Delete(path) != dos::Success) common::ShowError(17);
}

enum class CheckResult { Convert, Abort };

// Pass 1: asks for every selected file whose chart file exists already.
CheckResult CheckTargets() {
  DrawCheckWindow();
  // With no chart file in the target directory, no single name can clash, so the list need not be
  // searched.
  if (!TargetExists("*.qcd")) return CheckResult::Convert;
  // Sub-directories fill the entries before dirCount; a null entry ends the list.
  for (int i = Directories.DirList.dirCount; Directories.DirList.entries[i]; ++i) {
    // Polled once for each entry, so a long check can be stopped; another waiting key is read and
    // dropped.
    if (screen::KeyReady() && screen::GetKey() == key::Esc) return CheckResult::Abort;
    common::DirEntry& e = *Directories.DirList.entries[i];
    if (!Selected(e)) continue;
    SetTargetName(e.name);
    if (!TargetExists(Batch.TargetFileName)) continue;

    char* row = Batch.NewNameTable[Batch.NameRow];
    // The field opens with the existing base name, so Enter alone overwrites that file.
    CopyUntil(row, 9, Batch.TargetFileName, ".");
    PrintMsg("%c%wd", ColourScheme[10], 21, 9, 40, 9);
    PrintMsg("%p Warning ", 36, 9);
    PrintMsg("%p%lA file named \"%s\"", 24, 10, Batch.TargetFileName);
    PrintMsg("\ralready exists!  Press %[ Enter ] to", ColourScheme[9]);
    PrintMsg("\roverwrite the file or type in");
    PrintMsg("\ranother filename. %[ F5 ] skips file.", ColourScheme[9]);
    PrintMsg("\r%[ Esc ] aborts conversion.", ColourScheme[9]);
    PrintMsg("\r%[ F10 ] overwrites all files.", ColourScheme[9]);

    // Lets F5 and F10 end the edit; switched off again below so that other fields are not
    // affected.
    screen::Editor.EditEndsOnControlKey = 1;
    screen::KeyCode key;
    // Beeps when the prompt opens and again whenever the edit ends on a key it has no use for. A
    // code below 0x80 also ends the loop and is then handled like Enter.
    do {
      screen::Beep();
      PrintMsg("%pFilename %[%-9s]%p%c", 30, 16, ColourScheme[11], " ", 39, 16, ColourScheme[11]);
      key = screen::EditField(row, 9, 9, NameFilter);
    } while (key != key::F5 && key != key::F10 && key != key::Esc && key != key::Enter && key >= 0x80);
    screen::Editor.EditEndsOnControlKey = 0;

    if (key == key::Esc) return CheckResult::Abort;
    // The current file keeps its plain mark and so its own name; files renamed earlier keep their
    // rows.
    if (key == key::F10) return CheckResult::Convert;
    if (key == key::F5) {
      e.mark = MarkFile;
      --Batch.SelectedCount;
    } else {
      e.mark = MarkRenamed;
      // Advances for accepted names alone: after F5 the next prompt fills the same row again. The
      // index stops at 499, inside the table.
      if (Batch.NameRow < NewNameRows - 1) ++Batch.NameRow;
    }
    DrawCheckWindow();
  }
  return CheckResult::Convert;
}

// The key check after a file is written. False when the batch is to end.
bool AfterFileKeys() {
  // The file is already written when the keys are read, so skipping it or aborting means deleting
  // it.
  if (!screen::KeyReady()) return true;
  screen::KeyCode key = screen::GetKey();
  if (key != key::Esc && key != key::F5) return true;
  // Columns 21-62 and rows 9-19 are 42 x 11 cells of 2 bytes, plus 4.
  static uint8_t saved[42 * 11 * 2 + 4];
  const screen::Rect area{21, 9, 62, 19};
  screen::SaveRect(area, saved);
  PrintMsg("%c%wd", ColourScheme[10], 21, 9, 40, 9);
  PrintMsg("%p Warning ", 36, 9);
  if (key == key::Esc) {
    PrintMsg("%p%lDo you want to abort (Y/N)", 27, 13);
    if (common::AskYesNo()) {
      DeleteTarget();
      return false;
    }
  } else {
    PrintMsg("%p%lSkip \"%s\" (Y/N)", 28, 13, Batch.TargetFileName);
    if (common::AskYesNo()) DeleteTarget();
  }
  screen::RestoreRect(saved);
  return true;
}

// Pass 2: converts each selected file.
void ConvertFiles() {
  // Back to the first row, to take the names in the order CheckTargets stored them.
  Batch.NameRow = 0;
  PrintMsg("%c%wd", ColourScheme[11], 21, 9, 40, 9);
  PrintMsg("%pProcessing -", 24, 10);
  PrintMsg("%pSource: %[%-12s]", 29, 11, ColourScheme[4], "");
  PrintMsg("%pTarget: %[%-12s]", 29, 12, ColourScheme[4], "");
  PrintMsg("%p%[ F5 ] skip file,  %[ Esc ] abort", 26, 16, ColourScheme[9], ColourScheme[9]);

  for (int i = Directories.DirList.dirCount; Directories.DirList.entries[i]; ++i) {
    common::DirEntry& e = *Directories.DirList.entries[i];
    if (!Selected(e)) continue;
    // Lowered before the conversion, hence the + 1 in the progress line: three files show 3, 2, 1.
    // After an abort it counts the files still marked.
    --Batch.SelectedCount;
    BuildSourceName(e);
    PrintMsg("%p%cSource: %[%-12s]", 29, 11, ColourScheme[11], ColourScheme[4],
             Batch.SourceFileName);
    // Padded to the window's border, so that a count with fewer digits
    // leaves nothing of the longer line before it.
    char progress[40];
    std::snprintf(progress, sizeof progress, ">>>> %d file(s) to go <<<<",
                  Batch.SelectedCount + 1);
    PrintMsg("%p%c%-31s", 28, 14, ColourScheme[11], progress);
    screen::SetCursorPos(8, 23);

    if (e.mark == MarkRenamed) {
      SetTargetName(Batch.NewNameTable[Batch.NameRow]);
      // Done before the chart is loaded, so a file that then fails has still used up its row and
      // later files get their own names.
      if (Batch.NameRow < NewNameRows - 1) ++Batch.NameRow;
    } else {
      SetTargetName(e.name);
    }
    PrintMsg("%p%cTarget: %[%-12s]", 29, 12, ColourScheme[11], ColourScheme[4],
             Batch.TargetFileName);

    LegacyResult loaded = LoadLegacyChart(Batch.SourceFileName);
    if (loaded == LegacyCannotOpen) {
      e.mark = MarkFile;
      common::ShowError(20);
      continue;
    }
    if (loaded == LegacyEmpty) {
      e.mark = MarkFile;
      continue;
    }
    // A name cleared in the overwrite prompt leaves only the extension.
    if (loaded == LegacyInvalidHeader || Batch.TargetFileName[0] == '.') {
      e.mark = MarkFile;
      screen::SetCursorPos(8, 22);
      common::ShowError(19);
      continue;
    }
    // A short chart gets here too: LoadLegacyChart has warned about it and filled it up with
    // blanks.
    const ChartWriteResult written =
        WriteChartFile(common::Directories.TargetDir, Batch.TargetFileName, Legacy.ChartGrid);
    if (written != ChartWritten) {
      e.mark = MarkFile;
      continue;
    }
    if (!AfterFileKeys()) {
      e.mark = MarkFile;
      return;
    }
    e.mark = MarkFile;
  }
}

}  // namespace

void ConvertSelectedFiles() {
  // The error messages read the names through these pointers, so they show whichever file is
  // current.
  common::Errors.ErrorSourceName = Batch.SourceFileName;
  common::Errors.ErrorTargetName = Batch.TargetFileName;
  std::memset(Batch.NewNameTable, 0, sizeof Batch.NewNameTable);
  Batch.NameRow = 0;
  // A name typed for a file in an aborted batch must not be given to
  // another file in this one: such files are asked about again.
  for (int i = Directories.DirList.dirCount; Directories.DirList.entries[i]; ++i) {
    common::DirEntry& e = *Directories.DirList.entries[i];
    if (e.mark == MarkRenamed) e.mark = MarkSelected;
  }
  // Nothing has been written yet at this point; files skipped with F5 before the abort stay
  // deselected.
  if (CheckTargets() == CheckResult::Abort) return;
  ConvertFiles();
}

}  // namespace chartconv
