// The directory list view: the page of four columns, the selector bar, the
// cursor keys and the type-ahead search.
#include "common/listview.h"

#include <cstring>

#include "common/colours.h"
#include "platform/pc/ascii.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace common {

ListViewState ListView;

namespace {

auto& DirList = Directories.DirList;
auto& ColourScheme = Colours.ColourScheme;

constexpr int LastRow = 18;
constexpr int FirstX = 8;
constexpr int LastX = 62;
constexpr int ColumnStep = 18;

// Going back to the start values also sets SelectorAttr to 0, so SetSelectorAttr has to be called
// again before a selector is drawn.
const platform::RunReset reset([] { ListView = {}; });

// Rows() must equal LastRow - Top() + 1: DrawListPage counts entries by screen rows, the cursor
// arithmetic by Rows(). With top 9 that is 10 rows and 40 entries a page.
int Rows() { return Directories.Browser->rowsPerColumn; }
int Top() { return Directories.Browser->top; }
int Count() { return DirList.entryCount; }

// The columns a directory line has for its path before the frame's right
// corner: the chart converter's two lines inside the box, the text
// converter's over its top edge.
constexpr size_t ChartPathColumns = 42;
constexpr size_t TextPathColumns = 54;

// A path longer than width shows its end after "...": the directory the
// user is in, not where its path began. out holds width + 1 bytes.
void FitPath(const char* path, size_t width, char* out) {
  const size_t length = std::strlen(path);
  if (length <= width) {
    std::memcpy(out, path, length + 1);
    return;
  }
  std::memcpy(out, "...", 3);
  // The three dots use up part of the width: at width 42, a path of 50 characters keeps its last
  // 39. The added 1 copies the closing zero.
  std::memcpy(out + 3, path + length - (width - 3), width - 3 + 1);
}

// MoveSelector repaints the cell in Previous. After a page change that cell must be the cursor's
// own, or a name of the old page would be written over the new one.
void SetPreviousToCursor() {
  const ListCursorRecord& c = ListView.ListCursor;
  ListView.Previous = {c.x, c.y, c.index};
}

// A page change: the whole page is drawn before the selector moves.
void Redraw() {
  // Nothing is drawn here; the flag waits for UpdateListView.
  RequestListRedraw();
  SetPreviousToCursor();
}

void ToPage(int pageStart) {
  ListView.ListCursor = {FirstX, Top(), pageStart, pageStart};
  Redraw();
}

// The index is not checked here, so callers must keep it below Count(). The mark stands one column
// left of the name, outside the selector's colour.
void DrawEntry(int x, int y, int index, uint8_t attr) {
  const DirEntry& entry = *DirList.entries[index];
  if (Directories.Browser->selectable) {
    int mark = (entry.mark & MarkSelectedBit) ? 0xFB : ' ';
    screen::PrintMsg("%p%g%[%-12s]", x - 1, y, mark, attr, entry.name);
  } else {
    screen::PrintMsg("%p%[%-12s]", x, y, attr, entry.name);
  }
}

void Up() {
  ListCursorRecord& c = ListView.ListCursor;
  int n = Count();
  if (c.y > Top() && n > 0) {
    --c.y;
    --c.index;
  } else if (c.y == Top() && c.x > FirstX) {
    c.x -= ColumnStep;
    c.y = LastRow;
    --c.index;
  } else if (c.y == Top() && c.pageStart >= PageSize()) {
    // The page before is always full, so the cursor lands in its last cell: from entry 40 with 40
    // to a page, pageStart becomes 0 and index 39.
    c.pageStart -= PageSize();
    --c.index;
    c.x = LastX;
    c.y = LastRow;
    Redraw();
  }
}

void Down() {
  ListCursorRecord& c = ListView.ListCursor;
  // This also covers the empty list, and it lets the steps below rely on a next entry, even the
  // one that opens a new page.
  if (c.index + 1 >= Count()) return;
  if (c.y < LastRow) {
    ++c.y;
    ++c.index;
  } else if (c.x < LastX) {
    c.x += ColumnStep;
    c.y = Top();
    ++c.index;
  } else {
    ToPage(c.pageStart + PageSize());
  }
}

void Left() {
  ListCursorRecord& c = ListView.ListCursor;
  int n = Count();
  int r = Rows();
  if (c.x > FirstX && n > 0) {
    c.x -= ColumnStep;
    c.index -= r;
  } else if (Directories.Browser->wrapLeftRight && c.x == FirstX && c.y > Top()) {
    // The last entry of the row above: the fourth column, or further left
    // where the last column is short.
    int target = c.index + 3 * r - 1;
    // With 10 rows and 25 entries, Left from entry 3 aims at 32, which is past the end. One step
    // back gives 22, at x 44 and one row up. The loop ends at index - 1 at the latest, which
    // exists because the cursor is below the top row.
    int steps = 0;
    while (target >= n) {
      target -= r;
      ++steps;
    }
    c.index = target;
    c.x = LastX - ColumnStep * steps;
    --c.y;
  }
}

void Right() {
  ListCursorRecord& c = ListView.ListCursor;
  int n = Count();
  int r = Rows();
  if (!Directories.Browser->wrapLeftRight) {
    // Without wrapping, Right moves only where the next column has an entry in the same row.
    if (c.index + r < n && c.x < LastX) {
      c.x += ColumnStep;
      c.index += r;
    }
    return;
  }
  if (c.index + r < n) {
    if (c.x < LastX) {
      c.x += ColumnStep;
      c.index += r;
    } else if (c.y < LastRow) {
      c.x = FirstX;
      ++c.y;
      // From the fourth column to the first, one row down: with 10 rows, entry 35 leads to 6.
      c.index -= 3 * r - 1;
    }
  } else if (c.y < LastRow) {
    // Nothing to the right: the first column of the next row, or back to
    // the top of the page from the end of the first column.
    int column = (c.x - FirstX) / ColumnStep;
    // With 10 rows and 25 entries, Right from 17 in the second column finds no entry 27, so it
    // goes to 17 - 9 = 8, the first column of the next row.
    if (column > 0) {
      c.index -= column * r - 1;
      ++c.y;
    } else if (c.index + 1 < n) {
      ++c.index;
      ++c.y;
    } else {
      c.index = c.pageStart;
      c.y = Top();
    }
    c.x = FirstX;
  }
}

void End() {
  ListCursorRecord& c = ListView.ListCursor;
  int n = Count();
  if (n == 0) return;
  // A page whose last cell is filled ends there. Otherwise the place follows from the m entries on
  // it: 25 entries in columns of 10 end at x 44, four rows below the top, index 24.
  if (c.pageStart + PageSize() - 1 < n) {
    c.x = LastX;
    c.y = LastRow;
    c.index = c.pageStart + PageSize() - 1;
  } else {
    int m = n - c.pageStart;
    c.x = FirstX + ColumnStep * ((m - 1) / Rows());
    c.y = Top() + (m - 1) % Rows();
    c.index = n - 1;
  }
}

}  // namespace

// Exchanges the two halves of the attribute byte: 0x17 becomes 0x71. The cast drops the bits
// shifted beyond the byte.
void SetSelectorAttr() {
  uint8_t a = ColourScheme[3];
  ListView.SelectorAttr = static_cast<uint8_t>((a << 4) | (a >> 4));
}

int PageSize() { return 4 * Rows(); }

void DrawListFrame() {
  const uint8_t* cs = ColourScheme;
  if (Directories.Browser->targetLine) {
    screen::PrintMsg("%c%wd", cs[3], 3, 8, 74, 15);
    screen::PrintMsg("%p%r\xC4", 5, 19, 70);
    screen::PrintMsg("%c%wd", cs[3], 3, 5, 74, 4);
    // The upper box covers rows 5 to 8 and so shares row 8 with the lower one. The joining pieces
    // go on last, over the corners both boxes left there.
    screen::PrintMsg("%p%g%p%g", 4, 8, 0xCC, 75, 8, 0xB9);
    char source[ChartPathColumns + 1];
    char target[ChartPathColumns + 1];
    FitPath(Directories.SourceDir, ChartPathColumns, source);
    FitPath(Directories.TargetDir, ChartPathColumns, target);
    screen::PrintMsg("%c%p%[ F6 ] Source Directory %[ %s ]%c", cs[5], 8, 6, cs[9], cs[6], source,
                     cs[3]);
    screen::PrintMsg("%c%p%[ F8 ] Target Directory %[ %s ]%c", cs[5], 8, 7, cs[9], cs[6], target,
                     cs[3]);
  } else {
    screen::PrintMsg("%c%wd", cs[3], 3, 6, 74, 17);
    screen::PrintMsg("%p%r\xC4", 5, 19, 70);
    char source[TextPathColumns + 1];
    FitPath(Directories.SourceDir, TextPathColumns, source);
    screen::PrintMsg("%c%p Directory %[ %s ]%c", cs[5], 8, 6, cs[6], source, cs[3]);
  }
}

void DrawKeyHelp() {
  const uint8_t* cs = ColourScheme;
  // The browser's two format strings must take their arguments in exactly this order; the four
  // codes are the up, down, left and right arrows of the PC character set.
  screen::PrintMsg(Directories.Browser->keyHelp[0], 7, 20, cs[6], cs[9], 0x18, 0x19, 0x1B, 0x1A,
                   cs[9], cs[9]);
  screen::PrintMsg(Directories.Browser->keyHelp[1], cs[9], cs[9], cs[9]);
  screen::HideCursor();
}

// Draws frame, help and names but no selector; MoveSelector has to follow. It leaves ListRedraw as
// it is, so the caller clears it.
void DrawListPage(int pageStart) {
  const uint8_t* cs = ColourScheme;
  DrawListFrame();
  screen::HideCursor();
  SetPreviousToCursor();
  int n = Count();
  if (n == 0) {
    screen::PrintMsg("%c%wd", cs[10], 20, 11, 40, 4);
    screen::PrintMsg("%p%lNo files to display \rPress %[ F6 ] to change directories", 23, 12,
                     cs[9]);
    return;
  }
  DrawKeyHelp();
  screen::PrintMsg("%c", cs[3]);
  // Column separators at 22, 40 and 59: the format has one blank more
  // before its third repeat.
  for (int y = Top(); y <= LastRow; ++y) {
    screen::PrintMsg("%p%r \xB3%r \xB3 %r \xB3%r ", 5, y, 17, 17, 17, 15);
  }
  int i = pageStart;
  for (int k = 0; k < 4; ++k) {
    // Entries run down each column before the next begins: with 10 rows, the third row of the
    // second column is pageStart + 12. Cells past the last entry get a blank name.
    for (int y = Top(); y <= LastRow; ++y, ++i) {
      bool entry = i < n;
      if (Directories.Browser->selectable) {
        int mark = entry && (DirList.entries[i]->mark & MarkSelectedBit) ? 0xFB : ' ';
        screen::PrintMsg("%p%g%[%-12s]", 7 + ColumnStep * k, y, mark, cs[3],
                         entry ? DirList.entries[i]->name : "");
      } else {
        screen::PrintMsg("%p%-13s", FirstX + ColumnStep * k, y,
                         entry ? DirList.entries[i]->name : " ");
      }
    }
  }
}

void MoveSelector(int x, int y, int index) {
  auto& previous = ListView.Previous;
  // The old cell is restored first, so that the selector stays visible when both cells are the
  // same. The checks against Count() cover an empty list and a Previous left from a longer one.
  if (previous.index < Count()) DrawEntry(previous.x, previous.y, previous.index, ColourScheme[3]);
  if (index < Count()) DrawEntry(x, y, index, ListView.SelectorAttr);
  ListView.Previous = {x, y, index};
}

// index must be an existing entry. With 10 rows, going from page 0 to entry 57 gives pageStart 40,
// x 26 and seven rows below the top.
void MoveCursorTo(int index) {
  ListCursorRecord& c = ListView.ListCursor;
  int p = PageSize();
  bool pageChanged = false;
  if (index >= c.pageStart + p) {
    while (c.pageStart < Count() && c.pageStart + p <= index) c.pageStart += p;
    pageChanged = true;
  } else if (c.pageStart > index) {
    while (c.pageStart > index) c.pageStart -= p;
    pageChanged = true;
  }
  c.index = index;
  c.x = FirstX + ColumnStep * ((index - c.pageStart) / Rows());
  c.y = Top() + (index - c.pageStart) % Rows();
  // This comes after x, y and index are set, because Redraw copies them into Previous.
  if (pageChanged) Redraw();
}

void FindByLetter(KeyCode key, int repeated) {
  int c = platform::AsciiLower(static_cast<uint8_t>(key));
  int n = Count();
  auto first = [](int i) { return static_cast<signed char>(DirList.entries[i]->name[0]); };
  // A repeated letter takes the next entry if it matches, else the search below starts over: with
  // files 5 to 7 on one letter, the key leads to 5, 6, 7 and 5 again. Only the typed letter is
  // folded, so names must begin with small letters to match.
  if (repeated && ListView.LastMatch + 1 < n && first(ListView.LastMatch + 1) == c) {
    MoveCursorTo(++ListView.LastMatch);
    return;
  }
  // Files are sorted, so the first one not below c is the only candidate.
  int i = DirList.dirCount;
  while (i < n && first(i) < c) ++i;
  if (i < n && first(i) == c) {
    ListView.LastMatch = i;
    MoveCursorTo(i);
  }
}

int ListViewKey(KeyCode key) {
  ListCursorRecord& c = ListView.ListCursor;
  int p = PageSize();
  int n = Count();
  switch (key) {
    case key::Up:
      Up();
      break;
    case key::Down:
    case key::Space:
      Down();
      break;
    case key::Left:
      Left();
      break;
    case key::Right:
      Right();
      break;
    case key::Home:
      c.x = FirstX;
      c.y = Top();
      c.index = c.pageStart;
      break;
    case key::End:
      End();
      break;
    case key::PgUp:
      if (c.pageStart >= p) ToPage(c.pageStart - p);
      break;
    case key::PgDn:
      if (c.pageStart + p < n) ToPage(c.pageStart + p);
      break;
    case key::CtrlPgUp:
      ToPage(0);
      break;
    case key::CtrlPgDn:
      // Taking n - 1 keeps a full last page from counting as one more: 80 entries at 40 a page
      // give 40, not the empty page at 80.
      if (n > p) ToPage((n - 1) / p * p);
      break;
    default:
      if ((key & 0xFF) >= 0x80) return 0;
      FindByLetter(key, key == ListView.PreviousKey);
  }
  return 1;
}

void ResetListCursor() { ToPage(0); }

void RequestListRedraw() { ListView.ListRedraw = 1; }

void UpdateListView() {
  screen::HideCursor();
  // The page is drawn before the selector because it would paint over it. With no redraw pending,
  // only the old and the new cell are written.
  if (ListView.ListRedraw) {
    DrawListPage(ListView.ListCursor.pageStart);
    ListView.ListRedraw = 0;
  }
  MoveSelector(ListView.ListCursor.x, ListView.ListCursor.y, ListView.ListCursor.index);
}

}  // namespace common
