/*
 * Shows a linked list of items in a scrolling window and uses it to display the README. InitList
 * counts the items, then RunList repeats: draw, take a key, move. ListUp and ListDown change the
 * indexes first and current; DrawList turns these into firstItem and currentItem, so the pointers
 * are valid from a drawing until the next move. ViewReadme finds the file on the destination,
 * copies its lines into one block, hangs a list item on each and runs the list as a viewer.
 */
#include "install/list.h"

#include <cstring>

#include "install/abort.h"
#include "install/copy.h"
#include "install/state.h"
#include "install/textfile.h"
#include "platform/pc/ascii.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace install {

using screen::PrintMsg;

namespace {

// A README line holds at most this many characters; the rest of a longer
// line goes on as the next line.
constexpr int ReadmeLineLength = 131;
// A stored line ends in a null that takes the room of its newline. A line cut at the length limit,
// or a last line without a newline, needs one byte more than it had in the file, and the slack
// provides it.
constexpr uint32_t ReadmeSlack = 133;

ListItem* ItemAt(ListItem* head, int index) {
  ListItem* item = head;
  for (int i = 0; item && i < index; ++i) item = item->next;
  return item;
}


// The next item after the current one whose text begins with letter,
// wrapping from the last item to the first; -1 when there is none.
int FindLetter(const ListBox* box, char letter) {
  // letter must be a capital, since the item's first character is raised before the comparison,
  // and DrawList must have set currentItem. The walk stops on coming back to the current item, so
  // a letter found there alone gives -1.
  ListItem* item = box->currentItem;
  int index = box->current;
  for (;;) {
    item = item->next;
    ++index;
    if (!item) {
      item = box->head;
      index = 0;
    }
    if (item == box->currentItem) return -1;
    if (item->text && platform::AsciiUpper(item->text[0]) == letter) return index;
  }
}

void FreeItems(ListItem* head) {
  while (head) {
    // Read before the item is freed. The texts are left alone: ViewReadme frees their common block
    // itself.
    ListItem* next = head->next;
    PoolFree(head);
    head = next;
  }
}

void PressEnterPrompt() {
  DiscardKeys();
  while (GetKeyOrAbort("") != key::Enter) {
  }
}

}  // namespace

ListBox* InitList(ListItem* items, int left, int top, int width, int height, int viewOnly) {
  auto* box = static_cast<ListBox*>(PoolAlloc(sizeof(ListBox)));
  if (!box) AbortInstall(2, "InitList");
  // DrawList puts a blank before each text, so a row starts one column left of it. For the README,
  // left 6 and width 68 give column 5 and rows of 70 cells, columns 5-74.
  box->column = static_cast<uint16_t>(left - 1);
  box->top = static_cast<uint16_t>(top);
  box->viewOnly = static_cast<uint16_t>(viewOnly);
  box->width = static_cast<uint16_t>(width);
  box->height = static_cast<uint16_t>(height);
  box->head = items;
  // count is raised from what PoolAlloc delivered, and first and current are not set at all, so
  // the block has to come zeroed.
  for (ListItem* item = items; item; item = item->next) ++box->count;
  return box;
}

void FrameList(ListBox* box) {
  if (box->viewOnly) return;
  // A row covers width + 2 cells from column; the frame stands two columns outside it on both
  // sides, leaving one blank column between.
  PrintMsg("%c%ws", 7, box->column - 2, box->top - 1, box->width + 6, box->height + 2);
}

void DrawList(ListBox* box) {
  box->firstItem = ItemAt(box->head, box->first);
  box->currentItem = ItemAt(box->head, box->current);
  PrintMsg("%p%l", box->column, box->top);
  ListItem* item = box->firstItem;
  for (int i = 0; item && i < box->height; ++i, item = item->next) {
    bool current = item == box->currentItem;
    if (current) screen::SetCursorPos(box->column, box->top + i);
    screen::SetTextAttr(current && !box->viewOnly ? 0x70 : 7);
    // strncpy writes no null when the text fills the limit; the zeroed extra byte ends the string.
    char shown[81] = {};
    if (item->text) std::strncpy(shown, item->text, box->width < 80 ? box->width : 80);
    PrintMsg(" %*s \r", box->width, shown);
  }
}

// The window moves by n when the new item lies above it: first 4, current 5 and n 3 give current 2
// and first 1. Both stop at 0, and first stays at or below current.
void ListUp(ListBox* box, int n) {
  int c = box->current - n;
  if (c < 0) c = 0;
  if (box->first > c) {
    int first = box->first - n;
    box->first = static_cast<uint16_t>(first < 0 ? 0 : first);
  }
  box->current = static_cast<uint16_t>(c);
}

// Needs a list with items, or c would become -1. With 20 items, height 5, first 12 and current 13,
// n = 5 gives current 18; first would be 17 and leave empty rows, so it becomes 14 and item 18
// takes the bottom row.
void ListDown(ListBox* box, int n) {
  int c = box->current + n;
  if (c > box->count - 1) c = box->count - 1;
  if (c - box->first >= box->height) {
    int first = box->first + n;
    if (first + box->height > box->count) first = c - box->height + 1;
    box->first = static_cast<uint16_t>(first);
  }
  box->current = static_cast<uint16_t>(c);
}

ListItem* RunList(ListBox* box, HelpRoutine help, const char* title) {
  if (box->count == 0) return nullptr;
  FrameList(box);
  DiscardKeys();
  for (;;) {
    DrawList(box);
    KeyCode key = GetKeyOrAbort("");
    if (key == key::Enter && !box->viewOnly) return box->currentItem;
    switch (key) {
      // Enter gets here in a viewer alone, as a selection list has returned above.
      case key::Enter:
      case key::AltH:
        if (help) {
          help();
          SetStatus(title);
          ShowKeyLine(1);
        }
        break;
      case key::Esc:
        if (box->viewOnly) return box->currentItem;
        // In a selection list Esc goes back to the first item instead of leaving.
        ListUp(box, box->current);
        break;
      case key::Home: ListUp(box, box->current); break;
      case key::End: ListDown(box, box->count); break;
      case key::Up: ListUp(box, 1); break;
      case key::Down: ListDown(box, 1); break;
      case key::PgUp: ListUp(box, box->height); break;
      case key::PgDn: ListDown(box, box->height); break;
      default:
        if (!box->viewOnly && key >= 'A' && key <= 'Z') {
          int index = FindLetter(box, static_cast<char>(key));
          // ListDown makes current equal to index, so the second test then fails and the move is
          // not undone.
          if (index > box->current) ListDown(box, index - box->current);
          if (index >= 0 && index < box->current) ListUp(box, box->current - index);
        }
        break;
    }
  }
}

void ViewReadme() {
  SetStatus("View Readme");
  ClearContent();
  if (!Installer.FirstInstall) {
    PrintMsg("Would you like to view the README file? (Y/N):%z");
    screen::ShowCursor();
    if (AskKey("^YN", nullptr) != 'Y') {
      ShowKeyLine(2);
      return;
    }
    PrintMsg("Y");
  }
  if (Installer.FloppyTarget) {
    PrintMsg("%pPlace your new Program Disk in drive %g: and press %[ Enter ]:%z", 10, 15,
             Installer.DestLetter, 0x70);
    PressEnterPrompt();
    screen::HideCursor();
    // DestDrive counts A as 1, SetDrive as 0. Drive and directory become current so that the bare
    // name "readme" means the destination's file.
    dos::SetDrive(static_cast<uint8_t>(Installer.DestDrive - 1));
    dos::ChangeDir(Installer.DestPath);
    while (!FileExists("readme")) ErrorBox("Incorrect disk!  Place the correct disk in the drive.");
    PrintMsg("%p%r ", 10, 15, 60);
  } else {
    // While printers are added DestDrive is 0, and the current drive is kept.
    if (Installer.DestDrive != 0) dos::SetDrive(static_cast<uint8_t>(Installer.DestDrive - 1));
    dos::ChangeDir(Installer.DestPath);
  }

  uint32_t capacity = FileLength("readme") + ReadmeSlack;
  auto* text = static_cast<char*>(PoolAlloc(capacity));
  if (!text) {
    ErrorBox("Not enough memory to view readme file.");
    return;
  }
  uint16_t handle;
  if (dos::Open("readme", dos::OpenRead, handle) != dos::Success) {
    ErrorBox("The README file was not found!");
    PoolFree(text);
    ShowKeyLine(2);
    return;
  }

  TextReader reader{handle};
  ListItem* head = nullptr;
  // Points at the field that takes the next item, head at first and then the last item's next, so
  // the first item needs no special case.
  ListItem** link = &head;
  uint32_t used = 0;
  bool outOfMemory = false;
  auto addItem = [&](const char* lineText) {
    auto* item = static_cast<ListItem*>(PoolAlloc(sizeof(ListItem)));
    if (!item) {
      outOfMemory = true;
      return;
    }
    item->text = lineText;
    *link = item;
    link = &item->next;
  };
  char line[ReadmeLineLength + 1];
  int count = 0;
  // A file that grew since its length was taken is shown as far as it fits.
  while (!outOfMemory && reader.Line(line, ReadmeLineLength, count)) {
    // A blank line arrives as a lone newline and is stored as an empty string. reader.Line must
    // deliver at least one character when it returns true, or the index would be -1.
    if (line[count - 1] == '\n') {
      --count;
    } else if (count == ReadmeLineLength) {
      reader.EndOfFullLine();
    }
    if (used + static_cast<uint32_t>(count) + 1 > capacity) break;
    char* stored = text + used;
    std::memcpy(stored, line, static_cast<size_t>(count));
    stored[count] = 0;
    used += static_cast<uint32_t>(count) + 1;
    addItem(stored);
  }
  dos::Close(handle);
  // The closing item shows as an empty line and keeps the list from being empty: with an empty
  // file RunList would otherwise return at once without waiting for Esc.
  if (!outOfMemory) addItem(nullptr);
  if (outOfMemory) {
    FreeItems(head);
    PoolFree(text);
    ErrorBox("Not enough memory to view readme file.");
    ShowKeyLine(2);
    return;
  }

  screen::ClearRect(ContentRect, 7);
  ListBox* box = InitList(head, 6, 6, 68, 17, 1);
  SetStatus("View Readme");
  ShowKeyLine(3);
  screen::ShowCursor();
  RunList(box, nullptr, nullptr);
  FreeItems(head);
  screen::HideCursor();
  PoolFree(text);
  ShowKeyLine(2);
}

}  // namespace install
