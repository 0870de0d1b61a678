/*
 * Checks the rectangle, frame and window calls by drawing on an emulated screen and reading the
 * cells back. SaveRect, RestoreRect and ClearRect work in absolute screen coordinates, while
 * printing and the cursor follow the current window. Frames are drawn through PrintMsg's %w
 * directive, which takes left, top, width and height and then an optional style letter. Each
 * window keeps its own output position and cursor, and SelectWindow switches between them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "screen/screen.h"
#include "tests/support/screen_expect.h"

namespace {

using namespace screen;
using platform::pc;
using testing_support::Rows;
using testing_support::RunOnMachine;

// Edges are inclusive: columns 5 to 75 are 71 and rows 10 to 19 are 10, so 71 * 10 * 2 + 4 = 1424.
TEST(RectSaveSize, CountsTwoBytesACellAndAHeader) {
  EXPECT_EQ(RectSaveSize(Rect{5, 10, 75, 19}), 1424);
  EXPECT_EQ(RectSaveSize(Rect{0, 0, 79, 24}), 4004);
  EXPECT_EQ(RectSaveSize(Rect{21, 19, 58, 22}), 308);
}

TEST(SaveRect, RestoreBringsBackCellsAndAttributes) {
  RunOnMachine([] {
    InitVideo();
    // Each row gets its own letter and attribute, so a cell restored to the wrong row would show.
    for (int r = 0; r < 25; ++r) PrintMsg("%c%p%r%g", 0x10 + r, 0, r, 80, 'a' + r);
    std::string before = Rows(0, 25);
    Rect rect{5, 10, 75, 19};
    std::vector<uint8_t> saved(RectSaveSize(rect));
    SaveRect(rect, saved.data());
    // RestoreRect is given only the buffer, so the header has to say where the cells belong; it
    // starts with the left column.
    EXPECT_EQ(saved[0], 5);
    EXPECT_EQ(saved[3], 10);
    // The frame covers columns 7 to 72 and rows 11 to 15, all inside the saved rectangle, so
    // restoring removes every trace of it.
    PrintMsg("%c%wd%pbox", 0x4F, 7, 11, 66, 5, 10, 12);
    int column, row;
    GetOutputPos(column, row);
    RestoreRect(saved.data());
    EXPECT_ROWS(before, Rows(0, 25));
    EXPECT_EQ(pc().ScreenAttr(40, 15), 0x10 + 15);
    int after_column, after_row;
    GetOutputPos(after_column, after_row);  // neither moves the output position
    EXPECT_EQ(after_column, column);
    EXPECT_EQ(after_row, row);
  });
}

TEST(ClearRect, BlanksAnAbsoluteRectangleWhateverTheWindow) {
  RunOnMachine([] {
    InitVideo();
    for (int r = 0; r < 4; ++r) PrintMsg("%p%r%g", 0, r, 6, '#');
    static Window w;
    OpenWindow(w, Rect{3, 2, 10, 10});
    // Taken relative to the window at 3,2 this would blank columns 4 to 6 instead of 1 to 3.
    ClearRect(Rect{1, 1, 3, 2}, 0x1F);
    EXPECT_ROWS("######|\n#   ##|\n#   ##|\n######|\n", Rows(0, 4, 0, 6));
    EXPECT_EQ(pc().ScreenAttr(2, 2), 0x1F);
  });
}

TEST(DrawFrame, DoubleFrameCoversItsRectangleWithABlankColumnEachSide) {
  RunOnMachine([] {
    InitVideo();
    for (int r = 10; r <= 16; ++r) PrintMsg("%p%r%g", 0, r, 80, '.');
    PrintMsg("%c%wd", 0x4F, 7, 11, 66, 5);
    // The line characters are several bytes long in UTF-8, so std::string's repeat constructor
    // cannot build them and a loop appends them. Across, the 66 columns are a blank, a corner, 62
    // lines, a corner and a blank.
    std::string top = std::string(".......") + " ╔" + [] {
      std::string s;
      for (int i = 0; i < 62; ++i) s += "═";
      return s;
    }() + "╗ " + ".......|\n";
    std::string side = std::string(".......") + " ║" + std::string(62, ' ') + "║ .......|\n";
    std::string bottom = std::string(".......") + " ╚" + [] {
      std::string s;
      for (int i = 0; i < 62; ++i) s += "═";
      return s;
    }() + "╝ " + ".......|\n";
    EXPECT_ROWS(std::string(80, '.') + "|\n" + top + side + side + side + bottom +
                    std::string(80, '.') + "|\n",
                Rows(10, 7));
    EXPECT_EQ(pc().ScreenAttr(7, 11), 0x4F);
    EXPECT_EQ(pc().ScreenAttr(72, 15), 0x4F);
    int c, r;
    GetOutputPos(c, r);
    // Output goes on right behind the frame's last cell, 7 + 66 = 73 in its bottom row, and the
    // margin becomes the frame's left column.
    EXPECT_EQ(c, 73);
    EXPECT_EQ(r, 15);
    EXPECT_EQ(Video.CurrentWindow->margin, 7);
  });
}

// The letter s draws single lines, d double ones, and no letter gives blanks. A height of 1 still
// produces both the top and the bottom edge, as the last case shows.
TEST(DrawFrame, StylesAndSmallFrames) {
  struct Case {
    const char* format;
    int width, height;
    const char* rows;
  } cases[] = {
      {"%ws", 6, 3, " ┌──┐ |\n │  │ |\n └──┘ |\n"},
      {"%w", 6, 3, "      |\n      |\n      |\n"},
      {"%wd", 4, 2, " ╔╗ ~~|\n ╚╝ ~~|\n~~~~~~|\n"},
      {"%ws", 5, 1, " ┌─┐ ~|\n └─┘ ~|\n~~~~~~|\n"},
  };
  for (const Case& c : cases) {
    RunOnMachine([&] {
      InitVideo();
      for (int r = 0; r < 3; ++r) PrintMsg("%p%r~", 0, r, 6);
      PrintMsg(c.format, 0, 0, c.width, c.height);
      EXPECT_ROWS(c.rows, Rows(0, 3, 0, 6)) << c.format << " " << c.width << "x" << c.height;
    });
  }
}

TEST(DrawFrame, ALetterAfterWIsWrittenAfterABlankFrame) {
  RunOnMachine([] {
    InitVideo();
    // The q is no style, so it is printed as text where the frame ended, at column 5 of row 1.
    PrintMsg("%c%wq", 0x70, 0, 0, 5, 2);
    EXPECT_ROWS("     |\n     q|\n", Rows(0, 1, 0, 5) + Rows(1, 1, 0, 6));
  });
}

TEST(DrawFrame, TitleOverTheTopEdgeThenInside) {
  RunOnMachine([] {
    InitVideo();
    // The %l matters here: the frame left the margin at 7, and without a new one at 10 the word
    // two would start on the frame's blank column.
    PrintMsg("%c%wd%p Error #%d %p%lLine one\rtwo", 0x4F, 7, 11, 66, 5, 10, 11, 19, 10, 12);
    EXPECT_ROWS("╔═ Error #19 ════|\n║ Line one       |\n║ two            |\n",
                Rows(11, 3, 8, 17));
  });
}

TEST(Windows, SelectingAWindowBringsBackItsCursor) {
  RunOnMachine([] {
    InitVideo();
    SetCursorPos(5, 6);
    static Window box;
    EXPECT_EQ(OpenWindow(box, Rect{21, 19, 58, 22}), 1);
    EXPECT_EQ(box.prev, &Video.ScreenWindow);
    EXPECT_EQ(box.textAttr, 7);
    EXPECT_EQ(box.tabWidth, 8);
    HideCursor();
    PrintMsg("%pin box", 1, 1);
    SelectWindow(box.prev);
    EXPECT_EQ(Video.CurrentWindow, &Video.ScreenWindow);
    EXPECT_FALSE(pc().CursorHidden());
    EXPECT_EQ(pc().video.cursorColumn, 5);
    EXPECT_EQ(pc().video.cursorRow, 6);
    int c, r;
    // SetCursorPos moved only the cursor; the output position is kept apart from it.
    GetOutputPos(c, r);  // the screen window's own position is untouched
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 0);
    SelectWindow(&box);
    EXPECT_TRUE(pc().CursorHidden());
    // A null pointer selects the screen window.
    SelectWindow(nullptr);
    EXPECT_EQ(Video.CurrentWindow, &Video.ScreenWindow);
    EXPECT_ROWS(" in box|\n", Rows(20, 1, 21, 7));
  });
}

}  // namespace
