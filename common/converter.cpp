/*
 * Runs a converter from start-up to its exit screen, with the program's own behaviour supplied
 * through ConverterParams. Start-up picks the browser, loads the colours and reads the directory;
 * the loop then alternates between updating the list view and handling one key. The program's key
 * hook is asked before the shared keys, and list changes go through the shared Directories and
 * ListView state. Only F10 handled here ends the loop.
 */
#include "common/converter.h"

#include "common/colours.h"
#include "common/errors.h"
#include "common/listview.h"
#include "platform/pc/ascii.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace common {

namespace {

// A reference, not a copy, so the attributes LoadColours stores later are seen here.
auto& ColourScheme = Colours.ColourScheme;

using screen::PrintMsg;

// Must follow each successful reading: HandleListKey indexes the entries with the list cursor, and
// an index left from a longer list could lie past the new one's end.
void ListWasRead(const ConverterParams& params) {
  if (params.listRead) params.listRead();
  ResetListCursor();
}

void ShowHelp(const ConverterParams& params) {
  params.drawHelp();
  PrintMsg("%c%p Press %[ Esc ] to continue ", ColourScheme[6], 28, 22, ColourScheme[9]);
  while (screen::GetKey() != key::Esc) screen::Beep();
  RequestListRedraw();
}

// Returns F10 when the program is to end, else 0.
KeyCode HandleListKey(const ConverterParams& params) {
  const KeyCode k = screen::GetKey();
  dos::InputStatus();
  const DirectoryList& list = Directories.DirList;
  DirEntry* entry = list.entryCount > 0 ? list.entries[ListView.ListCursor.index] : nullptr;
  // A key the hook takes skips the switch, F10 included, but is still recorded as PreviousKey
  // below.
  if (!params.ownKey || !params.ownKey(k, entry)) {
    switch (k) {
      case key::Enter:
        if (!entry) break;
        if (entry->mark == MarkDirectory) {
          if (EnterSubdirectory(*entry) == 1) ListWasRead(params);
        } else {
          params.enterFile(*entry);
        }
        break;
      case key::AltH:
        ShowHelp(params);
        break;
      case key::F6:
        if (ChangeDirectoryByPath() == 1) ListWasRead(params);
        break;
      case key::F9:
        if (ReturnToStartDirectory() == 1) ListWasRead(params);
        break;
      case key::F10:
        RestoreStartDirectory();
        // Recorded here because this return bypasses the common assignment at the end.
        ListView.PreviousKey = k;
        return key::F10;
      default:
        ListViewKey(k);
        break;
    }
  }
  ListView.PreviousKey = k;
  return 0;
}

}  // namespace

void DrawTitleLines(const char* version, const char* purpose) {
  PrintMsg("%p%s", 28, 1, version);
  PrintMsg("%p%s", 10, 2, purpose);
  PrintMsg("%p%s", 15, 3, screen::CopyrightLine);
}

void DrawTitleScreen(void (*drawTitleLines)()) {
  screen::ScrollWindow(0);
  PrintMsg("%c%ws", ColourScheme[3], 0, 1, 80, 23);
  PrintMsg("%c%wd%c", ColourScheme[1], 4, 0, 72, 5, ColourScheme[2]);
  drawTitleLines();
}

bool AskYesNo() {
  for (;;) {
    // Only the low byte of the key code is compared.
    const uint8_t c = platform::AsciiUpper(static_cast<uint8_t>(screen::GetKey()));
    if (c == 'Y') return true;
    if (c == 'N') return false;
    screen::Beep();
  }
}

int RunConverter(const ConverterParams& params) {
  screen::InitVideo();
  UseBrowser(*params.browser);
  Errors.ErrorMessageCount = params.errorMessageCount;
  ReadStartDir();
  LoadColours(dos::ProgramPath(), params.drawTitleLines);
  // Comes after LoadColours, so that the scheme is filled by then.
  SetSelectorAttr();
  if (params.afterColours) params.afterColours();
  // After the colours: a disk error while they load fails that read
  // instead of asking Retry or Abort.
  screen::InstallCriticalErrorHandler();
  DrawTitleScreen(params.drawTitleLines);
  if (params.cursorAfterTitle) screen::ShowCursor();
  RecordStartDrive();
  ShowAndReadDirectory();
  ListWasRead(params);
  DrawKeyHelp();

  // The view is updated before each key is awaited, so the list is on screen before the first one.
  do {
    UpdateListView();
  } while (HandleListKey(params) != key::F10);

  screen::ScrollWindow(0);
  PrintMsg("%c%w", ColourScheme[2], 0, 0, 80, 2);
  PrintMsg("%p%s", 28, 0, params.version);
  PrintMsg("%p%s", 15, 1, screen::CopyrightLine);
  screen::SetCursorPos(0, 2);
  screen::ShowCursor();
  return 0;
}

}  // namespace common
