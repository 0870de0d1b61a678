/*
 * Checks what PrintMsg puts on the screen for its format directives and what it leaves behind for
 * the next call. Single-row cases sit in a table run by one test; the others look at attributes,
 * margins, windows and the output position, which live in the current window and outlast a call.
 * Each body runs on its own machine and calls InitVideo before printing. Rows and Attrs read the
 * screen back as text, each row closed by a bar and a line feed.
 */
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "tests/support/screen_expect.h"

namespace {

using namespace screen;
using platform::pc;
using testing_support::Rows;
using testing_support::RunOnMachine;

// Each case starts on a fresh screen at column 0, row 0 and shows the first
// cells of row 0 afterwards.
struct OneLine {
  const char* name;
  // The lambdas in the table capture nothing, so they convert to this plain pointer and each case
  // can pass its own argument list.
  void (*print)();
  const char* row0;  // what was written, up to the first cell left alone
};

// A %r count waits for the next plain character or %g: in "%r%s-" with 3, ab is written once and
// the dash three times. Tabs fill up to the next multiple of the tab width, so at 13 with width 8
// they write 16 - 13 = 3 blanks, and at 16 a full 8. Pad widths wrap at 16 bits: 65539 - 65536 = 3
// pads ab by one blank, while 40000 becomes negative and pads nothing. Text given to %s is not
// scanned for directives.
const OneLine Lines[] = {
    {"repeat 0 consumes the character", [] { PrintMsg("a%rbc", 0); }, "ac"},
    {"repeat applies to %g", [] { PrintMsg("%r%g", 3, 'x'); }, "xxx"},
    {"repeat stays pending across %s", [] { PrintMsg("%r%s-", 3, "ab"); }, "ab---"},
    {"repeat stays pending across %d and %%", [] { PrintMsg("%r%d%%.", 2, 7); }, "7%.."},
    {"a lone ] is written, repeated", [] { PrintMsg("%r]", 4); }, "]]]]"},
    {"tab at 13 writes 3 blanks", [] { PrintMsg("abcdefghijklm\tx"); }, "abcdefghijklm   x"},
    {"tab at 16 writes 8 blanks", [] { PrintMsg("abcdefghijklmnop\tx"); },
     "abcdefghijklmnop        x"},
    {"tab stops follow %t", [] { PrintMsg("%t12\t3", 4); }, "12  3"},
    {"tab width 0 writes nothing", [] { PrintMsg("%t1\t2", 0); }, "12"},
    {"%-12s pads a short string", [] { PrintMsg("%-12s|", "abc"); }, "abc         |"},
    {"%-12s never cuts a long string",
     [] { PrintMsg("%-12s|", "abcdefghijklmno"); }, "abcdefghijklmno|"},
    {"%- without digits acts as %s", [] { PrintMsg("%-s|", "ab"); }, "ab|"},
    {"a %- width past 16 bits wraps as the word does",
     [] { PrintMsg("%-65539s|%-40000s|", "ab", "cd"); }, "ab |cd|"},
    {"%*s takes the width first", [] { PrintMsg("%*s|", 5, "ab"); }, "ab   |"},
    {"%d of -32768", [] { PrintMsg("%d", -32768); }, "-32768"},
    {"%d of 0 and a positive", [] { PrintMsg("%d,%d", 0, 1234); }, "0,1234"},
    {"%s writes a carriage return as its glyph", [] { PrintMsg("%s", "a\rb%d"); }, "a♪b%d"},
    {"unknown directive writes nothing", [] { PrintMsg("a%qb"); }, "ab"},
    {"a lone % at the end", [] { PrintMsg("ab%"); }, "ab"},
    {"%- at the very end pads nothing given", [] { PrintMsg("ab%-3"); }, "ab   "},
    {"high bytes are glyphs", [] { PrintMsg("\xC4\xB3\x18\x19\x1A\x1B\xFB"); }, "─│↑↓→←√"},
    {"backspace at column 0 does nothing", [] { PrintMsg("\bab"); }, "ab"},
    {"backspace blanks the cell before", [] { PrintMsg("abcde\b\bX"); }, "abcX "},
};

TEST(PrintMsg, OneLineCases) {
  for (const OneLine& c : Lines) {
    RunOnMachine([&] {
      InitVideo();
      PrintMsg("%p%r~", 0, 0, 40);  // tildes show what was left unwritten
      // The tildes left the output position at column 40, so it has to go back before the case
      // prints.
      SetOutputPos(0, 0);
      c.print();
      std::string got = Rows(0, 1, 0, 40);
      // Only the part before the first tilde is compared, so a case cannot itself write one.
      // Trailing blanks count, as in "ab   ".
      EXPECT_EQ(c.row0, got.substr(0, got.find('~'))) << c.name;
    });
  }
}

TEST(PrintMsg, BackspaceLeavesThePositionOnTheBlank) {
  RunOnMachine([] {
    InitVideo();
    PrintMsg("%p\b", 5, 0);
    int c, r;
    GetOutputPos(c, r);
    EXPECT_EQ(c, 4);
    PrintMsg("Z");
    EXPECT_ROWS("    Z|\n", Rows(0, 1, 0, 5));
  });
}

TEST(PrintMsg, CarriageReturnGoesToTheMarginAndLineFeedToColumn0) {
  RunOnMachine([] {
    InitVideo();
    // %l makes the current column, 10, the margin, and the carriage return moves to that column
    // one row down.
    PrintMsg("%p%la\rb", 10, 12);
    PrintMsg("\rc\nd");  // the margin holds across calls
    EXPECT_ROWS("          a|\n          b|\n          c|\nd          |\n", Rows(12, 4, 0, 11));
  });
}

TEST(PrintMsg, HighlightRestoresTheSavedAttribute) {
  RunOnMachine([] {
    InitVideo();
    PrintMsg("%cPress %[ Enter ] to", 0x1E, 0x4F);
    EXPECT_ROWS("Press  Enter  to|\n", Rows(0, 1, 0, 16));
    // The highlighted part is the seven cells of " Enter " with its blanks; the closing ] takes no
    // cell.
    EXPECT_ROWS("AAAAAABBBBBBBAAA|\n", testing_support::Attrs(0, 1, {{0x1E, 'A'}, {0x4F, 'B'}}, 0, 16));
    EXPECT_EQ(Video.CurrentWindow->textAttr, 0x1E);
  });
}

// There is one saved attribute, not a stack. The second %[ overwrites the saved 0x07 with 0x1F, so
// 0x07 cannot come back and everything after c stays 0x1F.
TEST(PrintMsg, ASecondHighlightSavesTheFirst) {
  RunOnMachine([] {
    InitVideo();
    PrintMsg("%ca%[b%[c]d]e", 0x07, 0x1F, 0x2F);
    // The first ] goes back to the first highlight; the second is a character.
    EXPECT_ROWS("abcd]e|\n", Rows(0, 1, 0, 6));
    EXPECT_ROWS("ABCBBB|\n", testing_support::Attrs(0, 1, {{0x07, 'A'}, {0x1F, 'B'}, {0x2F, 'C'}}, 0, 6));
  });
}

TEST(PrintMsg, ANestedCallDropsAPendingHighlight) {
  RunOnMachine([] {
    InitVideo();
    // Once %d has run inside the highlight, the ] is written as a character and 0x1F remains the
    // attribute after the call.
    PrintMsg("%c%[%d]x", 0x07, 0x1F, 5);
    EXPECT_ROWS("5]x|\n", Rows(0, 1, 0, 3));
    EXPECT_EQ(Video.CurrentWindow->textAttr, 0x1F);
  });
}

TEST(PrintMsg, AttributeAndPositionPersistAfterTheCall) {
  RunOnMachine([] {
    InitVideo();
    PrintMsg("%c%pab", 0x1E, 3, 4);
    PrintMsg("cd");
    EXPECT_ROWS("   abcd|\n", Rows(4, 1, 0, 7));
    // Column 6 holds the d, written by the second call, which set no attribute of its own.
    EXPECT_EQ(pc().ScreenAttr(6, 4), 0x1E);
  });
}

TEST(PrintMsg, TextIsNotWrappedAtTheWindowEdge) {
  RunOnMachine([] {
    InitVideo();
    // Static, because w is still the current window when the lambda returns.
    static Window w;
    OpenWindow(w, Rect{70, 5, 79, 9});
    PrintMsg("%p0123456789AB", 0, 0);
    EXPECT_ROWS("0123456789|\n", Rows(5, 1, 70, 10));
    EXPECT_ROWS("AB|\n", Rows(6, 1, 0, 2));
  });
}

TEST(PrintMsg, PositionsAreRelativeToTheCurrentWindow) {
  RunOnMachine([] {
    InitVideo();
    static Window w;
    OpenWindow(w, Rect{20, 10, 40, 14});
    // Window position 2,1 is screen position 22,11. After the return y lands at 22,12, and %z puts
    // the hardware cursor behind it, at 23,12.
    PrintMsg("%p%lx\ry%z", 2, 1);
    EXPECT_ROWS("  x|\n  y|\n", Rows(11, 2, 20, 3));
    EXPECT_EQ(pc().video.cursorColumn, 23);
    EXPECT_EQ(pc().video.cursorRow, 12);
  });
}

TEST(PrintMsg, MissingOrMismatchedArgumentsTakeZeroOrEmpty) {
  RunOnMachine([] {
    InitVideo();
    // A mismatched argument is still used up: %d takes "text" as 0, %s takes 5 as empty, and the
    // last %d finds nothing and writes 0.
    PrintMsg("%d|%s|%d", "text", 5);
    EXPECT_ROWS("0||0|\n", Rows(0, 1, 0, 4));
  });
}

}  // namespace
