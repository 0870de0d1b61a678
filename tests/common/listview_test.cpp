// The list view: its pages for both converters, the cursor keys' page
// arithmetic and the type-ahead search.
#include <cstdio>

#include "common/colours.h"
#include "tests/common/browser_fixture.h"

namespace {

using browser_test::Browse;
using browser_test::Disk;
using common::BrowserParams;
using common::ChartBrowser;
using common::ListView;
using common::TextBrowser;
using platform::KeyCode;

// One key press and where it must leave the cursor. A page has four columns, 18 screen columns
// apart from x = 8, filled downwards. So index = pageStart + (x - 8) / 18 * rows + (y - top). With
// 100 charts, End from entry 85 gives 99: 19 past the page start at 80, thus second column, tenth
// row, x = 26 and y = 18.
struct Move {
  const BrowserParams* params;
  int entries;  // files f000 ... in the list
  int start;    // the entry the cursor is walked to with Down
  KeyCode key;
  // x and y are screen positions counted from 0. index counts over the whole list, not the page,
  // and pageStart is a multiple of the page size, 40 or 48.
  int x, y, index, pageStart;
};

// A few rows come straight from the layout's arithmetic: 41 entries put
// entry 40 on page 2; End with 25 and 20 entries; 30 entries Right from
// entry 20 in the text converter.
const Move Moves[] = {
    // chart converter: 10 rows from row 9, 40 a page
    {&ChartBrowser, 41, 39, key::Down, 8, 9, 40, 40},
    {&ChartBrowser, 41, 40, key::Up, 62, 18, 39, 0},
    {&ChartBrowser, 41, 0, key::Up, 8, 9, 0, 0},
    {&ChartBrowser, 41, 10, key::Up, 8, 18, 9, 0},
    {&ChartBrowser, 41, 40, key::Down, 8, 9, 40, 40},
    {&ChartBrowser, 41, 9, key::Space, 26, 9, 10, 0},
    {&ChartBrowser, 25, 0, key::End, 44, 13, 24, 0},
    {&ChartBrowser, 20, 0, key::End, 26, 18, 19, 0},
    {&ChartBrowser, 100, 3, key::End, 62, 18, 39, 0},
    {&ChartBrowser, 100, 85, key::End, 26, 18, 99, 80},
    {&ChartBrowser, 100, 45, key::Home, 8, 9, 40, 40},
    {&ChartBrowser, 25, 5, key::Right, 26, 14, 15, 0},
    {&ChartBrowser, 25, 15, key::Right, 26, 14, 15, 0},  // nothing to the right
    {&ChartBrowser, 100, 39, key::Right, 62, 18, 39, 0},  // no wrap to the next page
    {&ChartBrowser, 25, 12, key::Left, 8, 11, 2, 0},
    {&ChartBrowser, 25, 2, key::Left, 8, 11, 2, 0},  // first column stays
    {&ChartBrowser, 100, 3, key::PgDn, 8, 9, 40, 40},
    {&ChartBrowser, 100, 85, key::PgDn, 8, 14, 85, 80},  // last page: nothing
    {&ChartBrowser, 100, 45, key::PgUp, 8, 9, 0, 0},
    {&ChartBrowser, 100, 5, key::PgUp, 8, 14, 5, 0},
    {&ChartBrowser, 100, 5, key::CtrlPgDn, 8, 9, 80, 80},
    {&ChartBrowser, 80, 5, key::CtrlPgDn, 8, 9, 40, 40},
    {&ChartBrowser, 40, 5, key::CtrlPgDn, 8, 14, 5, 0},
    {&ChartBrowser, 100, 85, key::CtrlPgUp, 8, 9, 0, 0},
    // text converter: 12 rows from row 7, 48 a page
    {&TextBrowser, 30, 20, key::Right, 8, 16, 9, 0},
    {&TextBrowser, 5, 4, key::Right, 8, 7, 0, 0},  // end of the first column: top of page
    {&TextBrowser, 5, 2, key::Right, 8, 10, 3, 0},
    {&TextBrowser, 30, 0, key::Right, 26, 7, 12, 0},
    {&TextBrowser, 30, 24, key::Right, 8, 8, 1, 0},
    {&TextBrowser, 100, 36, key::Right, 8, 8, 1, 0},  // wraps from the fourth column
    {&TextBrowser, 100, 47, key::Right, 62, 18, 47, 0},
    {&TextBrowser, 30, 1, key::Left, 44, 7, 24, 0},  // the row above ends in column 3
    {&TextBrowser, 100, 5, key::Left, 62, 11, 40, 0},
    {&TextBrowser, 30, 14, key::Left, 8, 9, 2, 0},
    {&TextBrowser, 30, 0, key::Left, 8, 7, 0, 0},
    {&TextBrowser, 100, 47, key::Down, 8, 7, 48, 48},
    {&TextBrowser, 100, 48, key::Up, 62, 18, 47, 0},
    {&TextBrowser, 30, 0, key::End, 44, 12, 29, 0},
    {&TextBrowser, 100, 50, key::End, 62, 18, 95, 48},
    {&TextBrowser, 100, 3, key::CtrlPgDn, 8, 7, 96, 96},
};

// The two converters differ in Left and Right. In the chart converter the cursor stays put when
// there is no column on that side. In the text converter it goes on along the rows: Right from
// entry 36 of 100, the top of the fourth column, leads to entry 1, and Left from entry 5 leads to
// 40, one row up in the last column. Ctrl-PgDn shows why full pages matter: 80 charts end on the
// page at 40, not on an empty one at 80.
TEST(ListViewKeys, CursorKeysFollowThePageArithmetic) {
  for (const Move& m : Moves) {
    bool text = m.params == &TextBrowser;
    std::string what = std::string(text ? "text" : "chart") + ", " + std::to_string(m.entries) +
                       " entries, from " + std::to_string(m.start) + ", key " +
                       std::to_string(m.key);
    // A new disk and a new run for each row of the table, because the list's cursor is a global
    // and must not carry over from the row before.
    Disk disk;
    // The extension has to suit the converter, or the list would be empty. Three fixed digits make
    // the order by name equal to the order by number.
    disk.Numbered(m.entries, text ? "txt" : "cht");
    Browse run;
    run.Start(*m.params, disk);
    // Walking with Down also crosses page ends, so a start such as 85 is reached with its page
    // already turned.
    run.Press(key::Down, m.start);
    // Stops the test here if the walk went wrong, as the expected position holds only from this
    // entry.
    ASSERT_EQ(ListView.ListCursor.index, m.start) << what;
    run.Press(m.key);
    EXPECT_EQ(ListView.ListCursor.x, m.x) << what;
    EXPECT_EQ(ListView.ListCursor.y, m.y) << what;
    EXPECT_EQ(ListView.ListCursor.index, m.index) << what;
    EXPECT_EQ(ListView.ListCursor.pageStart, m.pageStart) << what;
    // The screen agrees: the page begins with its first entry and the bar
    // is on the selected one.
    char first[16], selected[16];
    // The base name is padded to eight columns and followed by a blank and the extension, 12
    // columns in all. With the row's "|\n" and the end byte that is 15 of the 16 bytes.
    std::snprintf(first, sizeof first, "f%03d     %s|\n", m.pageStart, text ? "txt" : "cht");
    std::snprintf(selected, sizeof selected, "f%03d     %s|\n", m.index, text ? "txt" : "cht");
    EXPECT_EQ(run.Rows(m.params->top, 1, 8, 12), first) << what;
    EXPECT_EQ(run.Rows(m.y, 1, m.x, 12), selected) << what;
    // Looks at the bar's first cell, so a cursor that moved without its bar being redrawn is
    // noticed.
    EXPECT_EQ(run.console.machine().ScreenAttr(m.x, m.y), common::ListView.SelectorAttr) << what;
    // A key with nowhere to go is passed over silently, too.
    EXPECT_EQ(run.Beeps(), 0) << what;
  }
}

// With no entries there is no last one to go to: an End that took the count less one would land on
// -1. The keys follow one another in the same run, so a position spoiled by one of them would also
// show up after the next.
TEST(ListViewKeys, AnEmptyListMovesNothing) {
  for (const BrowserParams* params : {&ChartBrowser, &TextBrowser}) {
    Disk disk;
    Browse run;
    run.Start(*params, disk);
    for (KeyCode k : {key::Up, key::Down, key::Space, key::Left, key::Right, key::Home, key::End,
                      key::PgUp, key::PgDn, key::CtrlPgUp, key::CtrlPgDn, key::ForChar('a')}) {
      run.Press(k);
      EXPECT_EQ(ListView.ListCursor.index, 0);
      EXPECT_EQ(ListView.ListCursor.x, 8);
      EXPECT_EQ(ListView.ListCursor.y, params->top);
      EXPECT_EQ(ListView.ListCursor.pageStart, 0);
    }
  }
}

// The list is CAVE, cat, cow, dog with indexes 0 to 3. Pressing the same letter again goes on to
// the next match, while a different key in between makes the search begin at the first match.
TEST(FindByLetter, RepeatedLettersWalkThroughTheFiles) {
  Disk disk;
  disk.Dirs({"cave"});
  disk.Files({"cat.txt", "cow.txt", "dog.txt"});
  Browse run;
  run.Start(TextBrowser, disk);
  // The steps share one run, so each depends on the keys before it. Upper and lower case find the
  // same files but count as different keys: C straight after c gives 1 again, and only the second
  // C goes on to 2. Down from cow is followed by 1, which shows that the search does not start at
  // the cursor.
  struct Step {
    KeyCode key;
    int index;
  } steps[] = {
      {key::ForChar('c'), 1},  // subdirectories are never found
      {key::ForChar('c'), 2},
      {key::ForChar('c'), 1},  // past the last c: back to the first
      {key::ForChar('x'), 1},  // no match: nothing happens
      {key::ForChar('c'), 1},  // after another key the search starts again
      {key::ForChar('C'), 1},  // Shift finds the same files
      {key::ForChar('C'), 2},
      {key::ForChar('d'), 3},
      {key::Down, 3},
      {key::ForChar('c'), 1},
      {key::Down, 2},
      {key::ForChar('c'), 1},
  };
  for (const auto& s : steps) {
    run.Press(s.key);
    EXPECT_EQ(ListView.ListCursor.index, s.index) << "key " << s.key;
  }
}

// BETA matches the letter but is a subdirectory, so the bar stays on ALPHA.
TEST(FindByLetter, SubdirectoriesAloneGiveNoMatch) {
  Disk disk;
  disk.Dirs({"alpha", "beta"});
  Browse run;
  run.Start(ChartBrowser, disk);
  run.Press(key::ForChar('b'));
  EXPECT_EQ(ListView.ListCursor.index, 0);
}

// By name a.cht is entry 0, f000 to f059 are 1 to 60 and zed.cht is 61. On the page from 40 that
// is 21 entries in: two full columns of ten and one row more, hence x = 44 and y = 10. The letter
// a then has to turn the page back.
TEST(FindByLetter, AMatchOnAnotherPageTurnsThePage) {
  Disk disk;
  disk.Numbered(60);
  disk.Files({"zed.cht", "a.cht"});
  Browse run;
  run.Start(ChartBrowser, disk);
  run.Press(key::ForChar('z'));
  EXPECT_EQ(ListView.ListCursor.index, 61);
  EXPECT_EQ(ListView.ListCursor.pageStart, 40);
  EXPECT_EQ(ListView.ListCursor.x, 44);
  EXPECT_EQ(ListView.ListCursor.y, 10);
  EXPECT_EQ(run.Rows(10, 1, 44, 12), "zed      cht|\n");
  EXPECT_EQ(run.console.machine().ScreenAttr(44, 10), common::ListView.SelectorAttr);
  run.Press(key::ForChar('a'));
  EXPECT_EQ(ListView.ListCursor.pageStart, 0);
  EXPECT_EQ(run.Rows(9, 1, 8, 12), "a        cht|\n");
}

}  // namespace

// A blank list row of the page: the column separators at 22, 40 and 59.
const char BlankRow[] =
    "    ║                 │                 │                  │               ║    |\n";

// Checks text and colours apart, since the marks and frame are characters while the bar is only an
// attribute. notes.txt must be missing from the chart list.
TEST(DrawListPage, ChartConverterPage) {
  Disk disk;
  disk.Dirs({"sub"});
  disk.Files({"a.cht", "b.cht", "notes.txt"});
  Browse run;
  run.Start(ChartBrowser, disk);
  run.Press(key::Ins);  // a subdirectory: only moves down
  run.Press(key::Ins);  // selects a.cht
  std::string rows =
      "    ╔══════════════════════════════════════════════════════════════════════╗    |\n"
      "    ║    F6  Source Directory  D:\\                                         ║    |\n"
      "    ║    F8  Target Directory  D:\\                                         ║    |\n"
      "    ╠══════════════════════════════════════════════════════════════════════╣    |\n"
      "    ║   SUB           │                 │                  │               ║    |\n"
      "    ║  √a        cht  │                 │                  │               ║    |\n"
      "    ║   b        cht  │                 │                  │               ║    |\n";
  // Three entries and these seven blank rows make up the ten rows of a chart page.
  for (int i = 0; i < 7; ++i) rows += BlankRow;
  rows +=
      "    ║──────────────────────────────────────────────────────────────────────║    |\n"
      "    ║   ↑↓←→  move selector      Ins  Select/Deselect        Alt-H  Help   ║    |\n"
      "    ║   Enter  Translate         + -  Select/Deselect all    F10  Quit!    ║    |\n"
      "    ╚══════════════════════════════════════════════════════════════════════╝    |\n";
  EXPECT_ROWS(rows, run.Rows(5, 18));

  // The expected colours are taken from the scheme in use, so the picture of letters below does
  // not depend on particular attribute values.
  const uint8_t* cs = common::Colours.ColourScheme;
  // n normal, S selector bar, k key label, d directory line, h highlight
  std::map<uint8_t, char> legend = {{cs[3], 'n'}, {common::ListView.SelectorAttr, 'S'},
                                    {cs[9], 'k'}, {cs[5], 'd'}, {cs[6], 'h'}};
  // The strings start at column 4, the left border. On the directory line the label with its
  // blanks takes four columns, " Source Directory " 18 and the path with its blanks five. Of the
  // two list rows the second has the bar, since the two Ins keys moved it from SUB past a.cht to
  // b.cht.
  EXPECT_ROWS("nnnnkkkkddddddddddddddddddhhhhhnnnn|\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn|\n"
              "nnnnSSSSSSSSSSSSnnnnnnnnnnnnnnnnnnn|\n",
              platform::AttrRows(run.console.machine(), 6, 1, legend, 4, 35) +
                  platform::AttrRows(run.console.machine(), 10, 2, legend, 4, 35));
}

// One subdirectory, 21 numbered files, notes.txt and readme make 24 entries, exactly two columns
// of 12; prog.exe is excluded. SUB takes the first place, so the first column ends with f010 and
// the second starts with f011.
TEST(DrawListPage, TextConverterPage) {
  Disk disk;
  disk.Dirs({"sub"});
  disk.Files({"notes.txt", "readme", "prog.exe"});
  disk.Numbered(21, "txt");
  Browse run;
  run.Start(TextBrowser, disk);
  run.Press(key::PgDn);  // one page only: nothing
  // The page fills column by column, 12 rows each.
  std::string rows =
      "    ╔═══ Directory  D:\\ ═══════════════════════════════════════════════════╗    |\n"
      "    ║   SUB           │   f011     txt  │                  │               ║    |\n";
  // Row r holds entries r and r + 12. Less one for SUB, these are files r - 1 and r + 11: row 1
  // has f000 and f012, row 9 has f008 and f020. The last two rows differ in their second column
  // and are added by hand.
  for (int r = 1; r < 10; ++r) {
    // Larger than 80 because the five line characters take three bytes each in UTF-8: 75 + 15
    // bytes for the row, then "|\n" and the end byte, 93 in all.
    char row[160];
    std::snprintf(row, sizeof row,
                  "    ║   f%03d     txt  │   f%03d     txt  │                  │               ║ "
                  "   |\n",
                  r - 1, r + 11);
    rows += row;
  }
  rows +=
      "    ║   f009     txt  │   notes    txt  │                  │               ║    |\n"
      "    ║   f010     txt  │   readme        │                  │               ║    |\n";
  rows +=
      "    ║──────────────────────────────────────────────────────────────────────║    |\n"
      "    ║  Press  ↑↓←→  to move selector,  ENTER  to choose and process file   ║    |\n"
      "    ║        Alt-H  for help                   F10  to quit QARVTXT        ║    |\n"
      "    ╚══════════════════════════════════════════════════════════════════════╝    |\n";
  EXPECT_ROWS(rows, run.Rows(6, 17));
  // Under the bar the name takes 12 columns, on the page 13.
  EXPECT_EQ(run.console.machine().ScreenAttr(19, 7), common::ListView.SelectorAttr);
  // The bar starts at column 8, so its 12 columns end at 19 and this is the first cell outside it,
  // back in the page's normal colour.
  EXPECT_EQ(run.console.machine().ScreenAttr(20, 7), common::Colours.ColourScheme[3]);
}

// A path longer than its directory line shows its end after "...", inside
// the frame; a path that fits is shown whole.
TEST(DrawListPage, ALongDirectoryShowsItsEnd) {
  Disk disk;
  std::string deep = "level1";
  // Nine names of six letters, eight separators and "D:\\" make 65 characters, too long for the
  // directory line of either converter.
  for (int i = 2; i <= 9; ++i) deep += "/level" + std::to_string(i);
  disk.Dirs({deep});
  {
    SCOPED_TRACE("chart converter: 42 columns");
    Browse run;
    run.Start(ChartBrowser, disk, deep);
    // Of the 42 columns, three go to the dots and 39 to the end of the path, so the cut falls
    // inside LEVEL4. Source and target start out the same and are shortened alike.
    EXPECT_ROWS("    ║    F6  Source Directory  ...VEL4\\LEVEL5\\LEVEL6\\LEVEL7\\LEVEL8\\LEVEL9  ║    |\n"
                "    ║    F8  Target Directory  ...VEL4\\LEVEL5\\LEVEL6\\LEVEL7\\LEVEL8\\LEVEL9  ║    |\n"
                "    ╠══════════════════════════════════════════════════════════════════════╣    |\n",
                run.Rows(6, 3));
  }
  {
    SCOPED_TRACE("text converter: 54 columns");
    Browse run;
    run.Start(TextBrowser, disk, deep);
    // Here 54 columns leave 51 for the path, which cuts inside LEVEL2. The one entry is the
    // parent, as the deepest directory is empty.
    EXPECT_ROWS("    ╔═══ Directory  ...L2\\LEVEL3\\LEVEL4\\LEVEL5\\LEVEL6\\LEVEL7\\LEVEL8\\LEVEL9 ╗    |\n"
                "    ║   ..            │                 │                  │               ║    |\n",
                run.Rows(6, 2));
  }
}

// The folder is not empty, but its text file is no chart, so the list has no entries and the box
// with the F6 hint appears.
TEST(DrawListPage, AnEmptyListShowsOnlyTheFrameAndItsBox) {
  Disk disk;
  disk.Files({"notes.txt"});
  Browse run;
  run.Start(ChartBrowser, disk);
  // Unlike BlankRow this has no column separators: they are not drawn for an empty list, and the
  // two key help lines at the bottom are blank as well.
  std::string inside = "    ║                                                                      ║    |\n";
  std::string rows = inside + inside +
      "    ║                ╔════════════════════════════════════╗                ║    |\n"
      "    ║                ║ No files to display                ║                ║    |\n"
      "    ║                ║ Press  F6  to change directories   ║                ║    |\n"
      "    ║                ╚════════════════════════════════════╝                ║    |\n" +
      inside + inside + inside + inside +
      "    ║──────────────────────────────────────────────────────────────────────║    |\n" +
      inside + inside +
      "    ╚══════════════════════════════════════════════════════════════════════╝    |\n";
  EXPECT_ROWS(rows, run.Rows(9, 14));
}
