// The directory list view of the two converters: the DirList as a page of
// four columns in a framed box, a selector bar that the cursor keys move page
// by page, and type-ahead on the first letter of file names.
//
// The main loop of a driver (the converters' frame, converter.h), once per
// key:
//   HideCursor(); if ListRedraw: DrawListPage(ListCursor.pageStart) and
//   ListRedraw = 0; MoveSelector(ListCursor.x, ListCursor.y, ListCursor.index)
//   (UpdateListView() does these three); then read a key, act on the driver's
//   own keys, pass every other key to ListViewKey(key), and set PreviousKey
//   to the key, whatever it was.
// After every new reading of the list (dirlist.h calls that return 1, and
// start-up) the driver calls ResetListCursor().
#pragma once

#include <cstdint>

#include "common/dirlist.h"
#include "platform/pc/machine.h"

namespace common {

using platform::KeyCode;

struct ListCursorRecord {
  int x;          // screen column of the selected name: 8, 26, 44 or 62
  int y;          // screen row, top to 18
  int index;      // the selected entry in DirList
  int pageStart;  // first entry of the page, a multiple of the page size
};

// The view's state for one run, as it is at start.
struct ListViewState {
  ListCursorRecord ListCursor = {8, 9, 0, 0};
  uint8_t ListRedraw = 1;
  // ColourScheme entry 3 with foreground and background exchanged; set after
  // the colours are loaded (SetSelectorAttr).
  uint8_t SelectorAttr = 0;
  // The last key the driver handled, of any kind: a letter typed again walks
  // on through the files that begin with it.
  KeyCode PreviousKey = 0;
  // Where the selector bar was last drawn, to be taken off there.
  struct {
    int x = 8, y = 9, index = 0;
  } Previous;
  // The entry the last type-ahead search stopped on.
  int LastMatch = 0;
};
extern ListViewState ListView;

void SetSelectorAttr();
// Entries on one page of the browser in use.
int PageSize();

void DrawListFrame();
// The chart converter's and the text converter's key help lines.
void DrawKeyHelp();
void DrawListPage(int pageStart);
void MoveSelector(int x, int y, int index);
void MoveCursorTo(int index);
void FindByLetter(KeyCode key, int repeated);
// The cursor keys (Up, Down, Space, Left, Right, Home, End, PgUp, PgDn,
// Ctrl-PgUp, Ctrl-PgDn); any other key whose character byte is below 0x80
// goes to FindByLetter. Returns 0 for a key it does not take (0x80 and up).
int ListViewKey(KeyCode key);

// The cursor on entry 0 of page 0, the page to be drawn again.
void ResetListCursor();
// Sets ListRedraw: the whole page is drawn again before the selector moves
// next (UpdateListView), as after anything drawn over the list.
void RequestListRedraw();
// The part of the main loop before each key.
void UpdateListView();

}  // namespace common
