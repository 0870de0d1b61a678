/*
 * Runs the directory browser's main loop without a converter around it. After the screen and the
 * start directory are set up, each round redraws the list, waits for a key and acts on it, until
 * F10 ends the run.
 */
#include "tests/common/browser_driver.h"

#include "common/colours.h"
#include "common/listview.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace browser_test {

using namespace common;

void RunBrowser(const BrowserParams& params, std::string* endDir) {
  screen::InitVideo();
  UseBrowser(params);
  ReadStartDir();
  Colours.ColourMode = 1;
  DefaultColours();
  SetSelectorAttr();
  screen::InstallCriticalErrorHandler();
  ResetListCursor();
  RecordStartDrive();
  ShowAndReadDirectory();
  DrawKeyHelp();
  for (;;) {
    UpdateListView();
    KeyCode key = screen::GetKey();
    dos::InputStatus();
    int n = Directories.DirList.entryCount;
    // Null for an empty list, which Enter and Ins check for. Fetched anew for each key, since a
    // change of directory replaces the list.
    DirEntry* entry = n ? Directories.DirList.entries[ListView.ListCursor.index] : nullptr;
    switch (key) {
      case key::Enter:
        if (entry && entry->mark == MarkDirectory && EnterSubdirectory(*entry)) ResetListCursor();
        break;
      case key::Ins:
        if (entry && entry->mark != MarkDirectory) entry->mark ^= MarkSelectedBit;
        if (entry) ListViewKey(key::Down);
        break;
      case key::F6:
        if (ChangeDirectoryByPath()) ResetListCursor();
        break;
      case key::F9:
        if (ReturnToStartDirectory()) ResetListCursor();
        break;
      case key::F10: {
        // Comes before the directory is read, so endDir shows where the restore has led.
        RestoreStartDirectory();
        char dir[DirPathSize];
        ReadCurrentDir(dir);
        if (endDir) *endDir = dir;
        return;
      }
      default:
        ListViewKey(key);
    }
    ListView.PreviousKey = key;
  }
}

}  // namespace browser_test
