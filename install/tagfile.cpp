/*
 * Reads the installation script from the master disk and carries it out. ReadTagFile turns each
 * line that is not a # remark into a Command: NewCmd links it to the list in TagFile and parse
 * fills it. RunCommands walks the list in file order, leaving out commands that do not suit the
 * destination's drive type or density. File contents gather in the copy buffer, which is flushed
 * before a master disk or subdirectory changes and at the end. The commands must stay allocated,
 * since Installer points into them.
 */
#include "install/tagfile.h"

#include <cstdio>
#include <cstring>

#include "install/abort.h"
#include "install/catalogue.h"
#include "install/copy.h"
#include "install/layout.h"
#include "install/state.h"
#include "install/textfile.h"
#include "platform/pc/ascii.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "screen/screen.h"

namespace install {

using screen::PrintMsg;

const char TagFilePath[] = "\\files\\tagfile.tag";
TagFileState TagFile;

namespace {

const platform::RunReset reset([] { TagFile = {}; });

constexpr int LineLength = 79;

// What fscanf's blank skips between lines.
bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Compares whole words without regard to case: "@low" equals "@Low", "@Lower" does not.
bool SameWord(const char* word, const char* keyword) {
  for (;; ++word, ++keyword) {
    const char a = platform::AsciiUpper(*word);
    const char b = platform::AsciiUpper(*keyword);
    if (a != b) return false;
    if (!a) return true;
  }
}

// The next blank-separated word from p into word (room for a line);
// false at the end of the line.
bool NextWord(const char*& p, char* word) {
  while (*p == ' ') ++p;
  // word is left untouched here; parse relies on that when it presets the volume to an empty
  // string.
  if (!*p) return false;
  int n = 0;
  while (*p && *p != ' ' && n < LineLength) word[n++] = *p++;
  word[n] = 0;
  return true;
}

// Callers need no null test, as lack of memory ends the installation; tag names the place for
// that.
char* Copy(const char* text, const char* tag) {
  char* copy = PoolCopy(text);
  if (!copy) AbortInstall(2, tag);
  return copy;
}

// The field takes over text, which must come from the pool or be null. A second file name on one
// line thus frees the first and takes its place.
void Replace(char*& field, char* text) {
  PoolFree(field);
  field = text;
}

const char* const ProgramDiskText[] = {
    "Qarvel supports many popular printers with special\r",
    "files called printer drivers.  When you select a printer,\r",
    "the appropriate driver will be copied, and you can later\r",
    "configure Qarvel to use that printer.\r\r",
    nullptr,
};

const char* const UtilityDiskText[] = {
    "Qarvel 3 has special utilities that allow you to import\r",
    "ASCII files from word processors or export PCX files to desktop\r",
    "publishers.  These files, as well as printer font files, will be\r",
    "copied next.",
    nullptr,
};

void PrintLines(const char* const* lines) {
  // Each line is passed as a format, so a percent sign in these texts would act as a code.
  for (; *lines; ++lines) PrintMsg(*lines);
}

// volume has the form parse stores, padded to 11 characters, so name needs the same length; hence
// the blank after "SAMPLE.TAG".
bool SameVolume(const char* volume, const char* name) {
  return volume && SameWord(volume, name);
}

// The sample question: false when the user declines.
bool AskForSamples() {
  ClearContent();
  PrintMsg("Qarvel 3 has a tutorial that we think you will find very\r");
  PrintMsg("valuable.  In order to use the tutorial, you will need sample\r");
  PrintMsg("charts copied to ");
  PrintMsg(Installer.FloppyTarget ? "a floppy." : "your hard disk.");
  PrintMsg("\r\rWould you like these sample files copied? (Y/N):%z");
  screen::ShowCursor();
  // A key typed ahead must not answer the question before it has been seen.
  DiscardKeys();
  KeyCode answer = AskKey("^YN", nullptr);
  PrintMsg("%g", answer & 0xFF);
  screen::HideCursor();
  return (answer & 0xFF) == 'Y';
}

// "@Next": false when the rest of the commands are not to run.
bool NextMasterDisk(const Command* command) {
  FlushCopyBuffer();
  SetStatus(nullptr);
  // A disk meant for hard-disk installations is passed over; true lets the commands after it run,
  // with the source disk unchanged.
  if (command->drive == Fixed && Installer.FloppyTarget) return true;
  if (SameVolume(command->text, "PROGRAM.TAG")) {
    ClearContent();
    PrintLines(ProgramDiskText);
  } else if (SameVolume(command->text, "UTILITY.TAG")) {
    ClearContent();
    PrintLines(UtilityDiskText);
  } else if (SameVolume(command->text, "SAMPLE.TAG ")) {
    // Declining ends the whole script, not just this disk. Nothing is left in the buffer, as it
    // was flushed above.
    if (!AskForSamples()) return false;
  }
  SetStatus("Next disk");
  // Columns 10-74 hold 37 columns of words and the disk's name.
  char name[PathSize];
  FitText(name, sizeof name, command->prompt ? command->prompt : "", 65 - 37, false);
  PrintMsg("%pPlace %[%s] in drive %g: and press %[ Enter ]:%z", 10, 17, 3, name,
           Installer.SourcePath[0], 0x70);
  WaitForEnter();
  char path[PathSize];
  std::snprintf(path, sizeof path, "%s", Installer.SourcePath);
  // The disk is recognised by its volume file in the source directory; the prompt repeats until
  // that file is there.
  JoinPath(path, command->text ? command->text : "");
  while (!FileExists(path)) ErrorBox("Incorrect disk!  Place the correct disk in the drive.");
  // These point at the command's own strings, so the command must not be freed or parsed again
  // while the disk is in use.
  Installer.SourceVolume = command->text;
  Installer.SourcePrompt = command->prompt;
  ClearContent();
  return true;
}

}  // namespace

void ReadTagFile() {
  uint16_t handle;
  // Without the file the list keeps no commands, and no error is shown.
  if (dos::Open(TagFilePath, dos::OpenRead, handle) != dos::Success) return;
  TextReader in{handle};
  Command* last = nullptr;
  for (;;) {
    char line[LineLength + 1];
    int n = 0;
    // Stops at 79 characters without taking the next one, so the rest of a longer line is read as
    // a line of its own: 100 characters give 79 and 21.
    for (int c = in.Peek(); c >= 0 && c != '\n' && n < LineLength; c = in.Peek()) {
      line[n++] = static_cast<char>(c);
      in.Take();
    }
    // True on the first pass at most, for an empty file or one that begins with a newline; later
    // blank lines are skipped as white space below.
    if (n == 0) break;
    line[n] = 0;
    while (IsWhite(in.Peek())) in.Take();
    if (line[0] != '#') {
      last = NewCmd(last);
      parse(last, line);
    }
    if (in.Peek() < 0) break;
  }
  dos::Close(handle);
}

Command* NewCmd(Command* previous) {
  // next, text and prompt are read before anything sets them (Replace frees the old value), so the
  // block has to come zeroed.
  auto* command = static_cast<Command*>(PoolAlloc(sizeof(Command)));
  if (!command) AbortInstall(2, "NewCmd");
  if (previous) {
    previous->next = command;
  } else {
    TagFile.CommandList = command;
  }
  return command;
}

void parse(Command* command, const char* line) {
  command->drive = AnyDrive;
  command->level = AnyLevel;
  char word[LineLength + 1];
  const char* p = line;
  // Kind and conditions go to separate fields, so "@Fixed" may stand before or after a file name.
  // An @ word not listed here is ignored.
  while (NextWord(p, word)) {
    if (word[0] != '@') {
      command->kind = CopyFiles;
      Replace(command->text, Copy(word, "parse.name_of_file"));
    } else if (SameWord(word, "@Next")) {
      command->kind = NextDisk;
      // The name starts right after the one blank that ends "@Next".
      if (*p == ' ') ++p;
      while (*p == '"') ++p;
      // @Next "Sample Disk" SAMPLE.TAG @Fixed gives the prompt Sample Disk and the text
      // "SAMPLE.TAG " with one blank added; the loop then reads @Fixed. Without a closing quote
      // the rest of the line is the prompt and the volume is 11 blanks.
      const char* end = std::strchr(p, '"');
      if (!end) end = p + std::strlen(p);
      char prompt[LineLength + 1];
      std::snprintf(prompt, sizeof prompt, "%.*s", static_cast<int>(end - p), p);
      Replace(command->prompt, Copy(prompt, "parse.prompt|volume"));
      p = *end == '"' ? end + 1 : end;
      char volume[LineLength + 1] = "";
      NextWord(p, volume);
      char padded[12];
      std::snprintf(padded, sizeof padded, "%-11.11s", volume);
      Replace(command->text, Copy(padded, "parse.prompt|volume"));
    } else if (SameWord(word, "@Subdir")) {
      command->kind = Subdir;
      char name[LineLength + 1];
      // The word after @Subdir is taken as the name whatever it is, so conditions go before
      // @Subdir or after the name. With no name the text is null, which RunCommands turns into
      // DestPath itself.
      Replace(command->text, NextWord(p, name) ? Copy(name, "parse.subdir") : nullptr);
    } else if (SameWord(word, "@Removable")) {
      command->drive = Removable;
    } else if (SameWord(word, "@Fixed")) {
      command->drive = Fixed;
    } else if (SameWord(word, "@Low")) {
      command->level = Low;
    } else if (SameWord(word, "@High")) {
      command->level = High;
    } else if (SameWord(word, "@VeryHigh")) {
      command->level = VeryHigh;
    } else if (SameWord(word, "@NewDisk")) {
      command->kind = NewDisk;
    } else if (SameWord(word, "@Select")) {
      command->kind = SelectPrinters;
    } else if (SameWord(word, "@CopyQpds")) {
      command->kind = CopyQpds;
    }
  }
}

void RunCommands(Command* first) {
  ClearContent();
  screen::HideCursor();
  ResetCopyBuffer();
  for (Command* command = first; command; command = command->next) {
    switch (command->kind) {
      case CopyFiles:
        if (command->drive == Fixed && Installer.FloppyTarget) break;
        // Files for a higher density than the target's are left out: level 2 is skipped on a level
        // 1 floppy but copied at level 3. While LevelKnown is 0 no file is left out for its level.
        if (command->level != AnyLevel && Installer.LevelKnown &&
            command->level > Installer.TargetLevel) {
          break;
        }
        SetStatus("Copying files");
        CopyFileSpec(command);
        break;
      case NewDisk:
        if (command->drive == Removable && Installer.FloppyTarget) Installer.NewDiskPending = 1;
        // Unlike the file test this asks for an equal level, so a break between disks applies to
        // one density alone. A line with neither @Removable nor a level asks for no new disk.
        if (command->level != AnyLevel && Installer.LevelKnown &&
            command->level == Installer.TargetLevel) {
          Installer.NewDiskPending = 1;
        }
        if (Installer.NewDiskPending && PendingFiles.first) FlushCopyBuffer();
        // Files after this go into DestPath itself until the next @Subdir.
        Installer.DestSubdir[0] = 0;
        break;
      case NextDisk:
        if (!NextMasterDisk(command)) return;
        break;
      case Subdir:
        // Done before the tests, so the buffer is emptied even when the command is then skipped
        // and DestSubdir stays as it was.
        FlushCopyBuffer();
        if (command->drive == Fixed && Installer.FloppyTarget) break;
        if (command->level != AnyLevel && command->level > Installer.TargetLevel) break;
        std::snprintf(Installer.DestSubdir, PathSize, "%s", command->text ? command->text : "");
        break;
      case SelectPrinters:
        SetStatus("Building Printer List");
        // The drivers are on the master disk, which a flush may have swapped
        // for a copy disk.
        AskForSourceDisk();
        BuildCatalogue(Installer.SourcePath);
        ChoosePrinter("Select Printer");
        PrinterDialogue();
        break;
      case CopyQpds:
        CopyDrivers();
        break;
      default:
        break;
    }
  }
  FlushCopyBuffer();
}

void CopyFileSpec(const Command* command) {
  const char* spec = command->text;
  if (!spec) return;
  // A flush since the last search may have left a copy disk in the shared
  // drive: searching that disk would find nothing and silently leave the
  // master disk's files out of the installation.
  AskForSourceDisk();
  char directory[PathSize];
  // If the directory cannot be entered, the specification is passed over without a message.
  if (!SpecDirectory(spec, directory)) return;
  // The pattern is searched for where the directory part has led.
  char pattern[PathSize];
  // From \work, the specification "files\*.tag" makes directory "\work\files" and the pattern
  // "\work\files\*.tag". The full path is needed because SpecDirectory has already moved there,
  // and "files" would now be sought below itself.
  std::snprintf(pattern, sizeof pattern, "%s", directory);
  const char* slash = std::strrchr(spec, '\\');
  if (slash) JoinPath(pattern, slash + 1);
  dos::SearchRecord found;
  const char* search = slash ? pattern : spec;
  for (uint16_t result = dos::FindFirst(search, dos::AttrReadOnly | dos::AttrHidden, found);
       result == dos::Success; result = dos::FindNext(found)) {
    char path[PathSize];
    std::snprintf(path, sizeof path, "%s", directory);
    if (directory[0]) {
      JoinPath(path, found.name);
    } else {
      std::snprintf(path, sizeof path, "%s", found.name);
    }
    // False asks for the buffer to be emptied. The calls after it pass nullptr in place of the
    // path, to go on with the file already begun, until one returns true.
    if (!ReadIntoBuffer(path, command->level)) {
      do {
        FlushCopyBuffer();
      } while (!ReadIntoBuffer(nullptr, command->level));
    }
  }
}

// Makes the directory part of spec current and writes it to directory, a buffer of PathSize bytes,
// as a path from the root. It stays empty for a bare name or the root itself. Returns 0 when the
// change fails.
int SpecDirectory(const char* spec, char* directory) {
  directory[0] = 0;
  const char* slash = std::strrchr(spec, '\\');
  if (!slash) return 1;
  std::snprintf(directory, PathSize, "%.*s", static_cast<int>(slash - spec), spec);
  // Not undone: a relative directory of a later specification counts from here.
  if (dos::ChangeDir(directory[0] ? directory : "\\") != dos::Success) return 0;
  if (!directory[0]) return 1;  // the root: the names found stand alone
  // Where that led, from the root of the drive it names (or the current one).
  char current[dos::CurrentDirSize] = "";
  // GetCurrentDir takes 0 for the current drive and 1 for A, so "b:" gives 2, and the letter is
  // rebuilt from it as 'A' + 2 - 1.
  uint8_t drive = 0;
  if (directory[1] == ':') {
    drive = static_cast<uint8_t>(platform::AsciiUpper(directory[0]) - 'A' + 1);
  }
  dos::GetCurrentDir(drive, current);
  if (drive) {
    std::snprintf(directory, PathSize, "%c:\\%s", 'A' + drive - 1, current);
  } else {
    std::snprintf(directory, PathSize, "\\%s", current);
  }
  return 1;
}

}  // namespace install
