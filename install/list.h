// The installer's list control, a framed selection list (the printer models)
// or a plain text viewer (the README), and the README step.
#pragma once

#include <cstdint>

#include "install/layout.h"

namespace install {

// What a list shows: records that begin with these two fields (derive from
// ListItem). A null text shows as an empty line.
struct ListItem {
  ListItem* next;
  const char* text;
};

struct ListBox {
  uint16_t column;  // where each row starts: a blank, then the text
  uint16_t top;
  uint16_t viewOnly;
  uint16_t width;
  uint16_t height;
  uint16_t count;
  uint16_t first;    // index of the first visible item
  uint16_t current;  // index of the current item
  ListItem* head;
  ListItem* firstItem;    // found again at every drawing
  ListItem* currentItem;  // found again at every drawing
};

// From the pool, never freed; no memory ends the installation.
ListBox* InitList(ListItem* items, int left, int top, int width, int height, int viewOnly);
// Selection list: the item chosen with Enter, nullptr for an empty list.
// Viewer: left with Esc; the result means nothing. help (Alt-H) redraws the
// title and key line 1 afterwards.
ListItem* RunList(ListBox* box, HelpRoutine help, const char* title);
void FrameList(ListBox* box);
void DrawList(ListBox* box);
void ListUp(ListBox* box, int n);
void ListDown(ListBox* box, int n);

// Shows the file "readme" of the destination (asking first when adding
// printers).
void ViewReadme();

}  // namespace install
