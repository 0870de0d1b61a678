/*
 * Runs the installation from start-up to exit, either as a first install from the master disks or
 * as the adding of printer drivers to an installed copy. DecideMode settles which of the two it is
 * and puts source and destination paths into Installer, the state the later steps share. A first
 * install then has the user choose a destination before the tag file's commands run; the other
 * branch goes straight to the printer dialogue and the copy engine. Many steps work on DOS's
 * current drive and directory, so their order matters.
 */
#include "install/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/colours.h"
#include "install/abort.h"
#include "install/catalogue.h"
#include "install/copy.h"
#include "install/layout.h"
#include "install/list.h"
#include "install/state.h"
#include "install/tagfile.h"
#include "platform/pc/ascii.h"
#include "platform/pc/bios.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "screen/screen.h"

namespace install {

using screen::PrintMsg;

namespace {

// AskProgramDrive's letter to propose, and whether it has been asked before.
struct AskingState {
  // Taken when the user presses Enter alone; replaced by each letter AskProgramDrive accepts.
  char ProposedDrive = 'A';
  bool FirstAsk = true;
};
AskingState Asking;

const platform::RunReset reset([] { Asking = {}; });

const char* const FirstInstallWelcome[] = {
    "Welcome to the Qarvel 3 Installation Program.  This",
    "program will copy the necessary files from our master disks",
    "to your hard or floppy disk(s), and then allow you to choose",
    "a printer driver that supports your particular printer.",
    "",
    "You can also view the README file which contains information",
    "about program changes that may not be included in the manual.",
    "",
    nullptr,
};

const char* const AddPrintersWelcome[] = {
    "Welcome to the Qarvel 3 Installation Program.  This",
    "program will allow you to add additional printer drivers to",
    "Qarvel.  After the installation, your printer model",
    "will appear in a list whenever you configure Qarvel.",
    "",
    "You can also view the README file which contains information",
    "about program changes that may not be included in the manual.",
    "",
    nullptr,
};

// The colour block's marker in an installed qarv.exe.
const uint8_t ProgramMarker[4] = {0xFF, 0xEE, 0xDD, 0xCC};


// A = 0, as dos::SetDrive and dos::GetDrive count. Installer.DestDrive and dos::GetCurrentDir
// count from A = 1 instead.
uint8_t DriveIndex(char letter) { return static_cast<uint8_t>(platform::AsciiUpper(letter) - 'A'); }

// The current drive and directory, "A:\DIR".
void CurrentDriveAndDir(char* out) {
  // DOS gives the directory without its leading backslash, so the format adds it; in the root dir
  // is empty and the result is "A:\".
  char dir[dos::CurrentDirSize] = "";
  uint8_t drive = dos::GetDrive();
  dos::GetCurrentDir(0, dir);
  std::snprintf(out, PathSize, "%c:\\%s", 'A' + drive, dir);
}

// One attempt at a destination: true when it is accepted.
bool TryDestination() {
  screen::ClearRect(ContentRect, 7);
  PrintMsg("%c%p%l", 7, 7, 7);
  PrintMsg("%cEnter the destination drive and path for Qarvel 3:\r%z", 7);
  // The position after the prompt is kept while the hints are printed below it, then restored so
  // that the path is edited under the prompt.
  int column, row;
  screen::GetOutputPos(column, row);
  PrintMsg("\r\rYou can accept the name above by pressing %[ Enter ], or type a\r", 0x70);
  PrintMsg("new drive and path by backspacing over the existing one. Qarvel\r");
  PrintMsg("3 and other files will be copied to the drive and sub-\r");
  PrintMsg("directory that you specify.");
  screen::SetOutputPos(column, row);
  EditPath(Installer.DestPath, 57);
  PrintMsg("%c%w", 7, 7, 10, 68, 4);

  // Only a drive of the machine: DOS takes drive number 0 ("@:") for the
  // current drive, which is the master disk's.
  const char* dest = Installer.DestPath;
  // DriveExists takes capital letters only, so the subtraction below gives 1 to 26: "C:\QARV3"
  // makes DestDrive 3.
  if (!std::strchr(dest, ':') || dest[1] != ':' || !DriveExists(dest[0])) {
    ErrorBox("You must specify a drive letter!");
    return false;
  }
  Installer.DestLetter = Installer.DestPath[0];
  Installer.DestDrive = static_cast<uint16_t>(Installer.DestLetter - 'A' + 1);
  Installer.DestSubdir[0] = 0;

  if (IsFloppy(Installer.DestLetter)) {
    // Floppies are filled from their root.
    std::snprintf(Installer.DestPath, PathSize, "%c:\\", Installer.DestLetter);
    // On a machine with one floppy drive, B is the same drive as A. Prompts and the shared-drive
    // test use DestLetter and so see A, while DestPath and DestDrive still say B.
    if (Installer.DestLetter == 'B' && Installer.LastFloppy == 'A') Installer.DestLetter = 'A';
    Installer.FloppyTarget = true;
    // A hard-disk directory refused before leaves its level behind; a
    // floppy's level is known only from its first new disk.
    Installer.LevelKnown = 0;
    Installer.TargetLevel = 0;
    return true;
  }

  // Must come after DestDrive is set and before ChangeDir below, which replaces the directory
  // being saved.
  SaveDestDir();
  Installer.LevelKnown = 1;
  Installer.FloppyTarget = false;
  // The highest level DetectLevel gives. FlushCopyBuffer writes files up to the target level, so a
  // hard disk gets those of levels 1 to 3.
  Installer.TargetLevel = 3;
  // Serves as the test for existence and also makes the directory current on its drive.
  if (dos::ChangeDir(Installer.DestPath) == dos::Success) return true;
  // Within the content area, columns 7-74, whatever the path's length.
  constexpr int Room = 68, Words = 32;  // "The directory, " and ", does not exist."
  char shown[PathSize];
  FitText(shown, sizeof shown, Installer.DestPath, Room - Words, true);
  // Keeps the row within 68 columns: a path of 30 characters leaves 68 - 32 - 30 = 6 blanks, one
  // of 10 gets the full 20.
  int blanks = std::min(20, Room - Words - static_cast<int>(std::strlen(shown)));
  PrintMsg("%c%pThe directory, %s, does not exist.", 7, 7, 10, shown);
  if (blanks > 0) PrintMsg("%r ", blanks);
  PrintMsg("\r");
  PrintMsg("Would you like to create it? (Y/N): %z");
  if (!IsYes(AskKey("^YN", nullptr))) return false;
  PrintMsg("Y");
  // DOS creates only the last directory of a path, so a missing parent ends in the error box and a
  // new question.
  const uint16_t error = dos::MakeDir(Installer.DestPath);
  if (error == dos::Success) {
    dos::ChangeDir(Installer.DestPath);
    return true;
  }
  // Another path would not cure this error, so asking again is pointless.
  if (error == dos::TooManyOpenFiles) AbortInstall(6, Installer.DestPath);
  ErrorBox("Cannot create that directory!");
  return false;
}

}  // namespace

int QarvInstMain() {
  // Taken first, because DecideMode changes the current drive and directory.
  CurrentDriveAndDir(Installer.StartupDir);
  screen::InitVideo();
  // Every attribute shows as on a monochrome screen, also on a colour one.
  screen::Video.ColourDisplay = 0;
  dos::SetBreakHandler(BreakAbort);
  // BREAK ON: a break during a long copy ends the installation at once.
  dos::SetBreakChecking(true);
  screen::InstallCriticalErrorHandler();
  // Bits 6 and 7 of the equipment word hold the number of floppy drives less one: 0 gives A, 1
  // gives B. Needed before DecideMode, since IsFloppy falls back on it under DOS before 3.
  Installer.LastFloppy = static_cast<char>('A' + ((bios::Equipment() >> 6) & 3));
  DrawInstallTitle();
  SetStatus(nullptr);
  DecideMode(dos::ProgramPath());

  if (Installer.FirstInstall) {
    HelpMsg(FirstInstallWelcome);
    AskDestination();
    ReadTagFile();
    RunCommands(TagFile.CommandList);
    ViewReadme();
    // Does not return, so a first install never runs on into the printer branch.
    FinishInstall();
  }
  HelpMsg(AddPrintersWelcome);
  // Allocates the buffer before drivers are read; with no free bytes ReadIntoBuffer would read
  // nothing. CopyDrivers leaves data in it that the flush below writes out.
  ResetCopyBuffer();
  PrinterDialogue();
  CopyDrivers();
  FlushCopyBuffer();
  ViewReadme();
  FinishInstall();
}

// From DOS 3 on, the program's own path tells where it was started. Earlier versions don't supply
// it, so the current directory is searched and the user asked for a drive until something is
// found.
void DecideMode(const char* programPath) {
  if (dos::GetVersion().major >= 3) {
    dos::SetDrive(DriveIndex(programPath[0]));
    char dir[PathSize];
    std::snprintf(dir, sizeof dir, "%s", programPath);
    char* slash = std::strrchr(dir, '\\');
    if (slash) *slash = 0;
    // "A:\X.EXE" is cut to "A:", which DOS reads as the current directory of A; the backslash
    // makes it the root.
    if (std::strlen(dir) == 2) std::strcat(dir, "\\");
    dos::ChangeDir(dir);
    CurrentDriveAndDir(Installer.SourcePath);
    // Started from a hard disk, the installer only adds printers.
    Installer.FirstInstall = IsFloppy(Installer.SourcePath[0]) && FileExists(TagFilePath);
  } else {
    for (;;) {
      // The tag file is tried first, so a disk holding both it and the program counts as a first
      // install.
      if (FileExists(TagFilePath)) {
        Installer.FirstInstall = true;
        break;
      }
      if (CheckInstalledProgram() == 0) {
        Installer.FirstInstall = false;
        break;
      }
      AskProgramDrive();
    }
    CurrentDriveAndDir(Installer.SourcePath);
  }

  if (Installer.FirstInstall) {
    std::strcpy(Installer.DestPath, HardDiskPresent() ? "C:\\QARV3" : "A:\\");
  } else {
    // When adding printers the program's own directory is the destination. The question mark holds
    // the place of the source drive's letter, not known yet.
    std::strcpy(Installer.DestPath, Installer.SourcePath);
    std::strcpy(Installer.SourcePath, "?:\\");
  }
}

// Returns 0 when the program is found and 1 when not. The name has no path, so the current
// directory is searched; a QARV.EXE without the marker counts as absent.
int CheckInstalledProgram() {
  uint16_t handle;
  if (dos::Open("QARV.EXE", dos::OpenRead, handle) != dos::Success) return 1;
  bool found = common::FindMarker(handle, ProgramMarker, 4);
  dos::Close(handle);
  return found ? 0 : 1;
}

// Only makes a drive current, in its root; whether the files are there is tested by DecideMode,
// which calls again if not. That second call shows the beep and the message.
void AskProgramDrive() {
  for (;;) {
    PrintMsg("%c%p%l", 7, 7, 7);
    PrintMsg("You are preparing to install Qarvel for the First time\r");
    PrintMsg("Enter which floppy drive the \"Program\" disk is located %c%g:%c", 0x30,
             Asking.ProposedDrive, 7);
    if (!Asking.FirstAsk) {
      screen::Beep();
      PrintMsg("\r\rThat Drive does not have the needed files, please enter another");
      PrintMsg("\rchoice or Ctrl-C to abort");
    }
    screen::SetCursorPos(62, 8);
    KeyCode key = GetKeyOrAbort(nullptr);
    char choice = platform::AsciiUpper(static_cast<char>(key & 0xFF));
    if (choice < 'A' || choice > 'Z') {
      if (key != key::Enter) continue;
      choice = Asking.ProposedDrive;
    }
    PrintMsg("%p%[%g]", 62, 8, 0x30, choice);
    if (IsFloppy(choice)) {
      dos::SetDrive(DriveIndex(choice));
    } else {
      ErrorBox("You must specifiy a floppy drive!");
    }
    // DOS ignores a request for a drive it does not have, so the current drive is read back to see
    // whether the change took place.
    if (dos::GetDrive() == DriveIndex(choice)) {
      dos::ChangeDir("\\");
      Asking.ProposedDrive = choice;
      Asking.FirstAsk = false;
      return;
    }
  }
}

// 0x80 is the BIOS number of the first hard disk; a failed call counts as no disk.
int HardDiskPresent() {
  uint8_t count = 0;
  return bios::GetDriveParameters(0x80, count) ? count : 0;
}

void AskDestination() {
  while (!TryDestination()) {
  }
  const char dest = Installer.DestLetter;
  // When set, the copy engine asks for master and copy disks to be swapped. Needs SourcePath from
  // DecideMode.
  Installer.SharedDrive =
      dest == Installer.SourcePath[0] || (dest == 'B' && Installer.LastFloppy == 'A');
  if (Installer.FloppyTarget) ShowDisksNeeded();
}

void ShowDisksNeeded() {
  screen::ClearRect(ContentRect, 7);
  PrintMsg("%c%p%l", 7, 7, 7);
  PrintMsg("You must have blank, freshly formatted disk(s) available to\r");
  PrintMsg("complete this installation.  Refer to the table below to see\r");
  PrintMsg("how many disks you will need based on the type of floppy you\r");
  PrintMsg("will be using.\r\r");
  PrintMsg("%r Floppy type   disks needed\r", 16);
  PrintMsg("%r ---------------------------\r", 16);
  PrintMsg("%r 5-1/4  360K%r 2\r", 16, 8);
  PrintMsg("%r 5-1/4  1.2M%r 1\r", 16, 8);
  PrintMsg("%r 3-1/2  720K%r 1\r", 16, 8);
  PrintMsg("%r 3-1/2  1.4M%r 1\r\r", 16, 8);
  PrintMsg("If you do not have these disks ready now, press %[ Ctrl-C ]\r", 0x70);
  PrintMsg("to exit this program, and then use the DOS format command to\r");
  PrintMsg("prepare them.  Otherwise, press %[ Enter ] to continue:%z", 0x70);
  WaitForEnter();
  ClearContent();
}

// DestSavedDir stays empty when the drive cannot be selected. The current drive is put back at the
// end.
void SaveDestDir() {
  uint8_t remembered = dos::GetDrive();
  uint8_t dest = static_cast<uint8_t>(Installer.DestDrive - 1);
  dos::SetDrive(dest);
  Installer.DestSavedDir[0] = 0;
  if (dos::GetDrive() == dest) {
    char dir[dos::CurrentDirSize] = "";
    dos::GetCurrentDir(static_cast<uint8_t>(Installer.DestDrive), dir);
    std::snprintf(Installer.DestSavedDir, PathSize, "%c:\\%s", 'A' + dest, dir);
  }
  dos::SetDrive(remembered);
}

void FinishInstall() {
  // Goes by DestPath, which both modes fill, and leaves the user in the program's directory so
  // that typing QARV starts it.
  dos::SetDrive(DriveIndex(Installer.DestPath[0]));
  dos::ChangeDir(Installer.DestPath);
  screen::ScrollWindow(0);
  PrintMsg("%c%p%l--- Installation complete. ---\r\r", 14, 0, 0);
  if (Installer.FirstInstall) {
    PrintMsg("%cQarvel 3 has been successfully installed.  The only task\r", 7);
    PrintMsg("remaining is to configure the program for your specific printer,\r");
    PrintMsg("printer port, and paper size.  Consult the manual or the program's\r");
    PrintMsg("on-line help for instructions.\r\r");
    PrintMsg("To run Qarvel now, ");
    if (Installer.FloppyTarget) {
      PrintMsg("place the new program disk in drive %g:\r", Installer.DestLetter);
      PrintMsg("and ");
    }
    PrintMsg("type:\r\r     %cQARV\r\r", 3);
  } else {
    PrintMsg("%cIf you have selected a printer, you will have to configure\r", 7);
    PrintMsg("Qarvel 3 for that printer.  Consult the manual for\r");
    PrintMsg("instructions.  To run Qarvel 3 now, type:\r\r");
    PrintMsg("     %cQARV\r\r", 3);
  }
  PrintMsg("%z");
  screen::ShowCursor();
  dos::Exit(0);
}

}  // namespace install
