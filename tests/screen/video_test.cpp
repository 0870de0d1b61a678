#include <gtest/gtest.h>

#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/support/screen_expect.h"

namespace {

using namespace screen;
using platform::pc;
using testing_support::RunOnMachine;

platform::MachineConfig InMode(uint8_t mode, bool ega = true) {
  platform::MachineConfig config = testing_support::TestConfig();
  config.startMode = mode;
  config.egaBios = ega;
  return config;
}

// Mode 7 is kept, with its memory at 0xB000 and no colour. The other start modes end in mode 3 at
// 0xB800, including 0 and 1, which are 40 columns wide.
TEST(InitVideo, EveryStartModeEndsIn80ColumnText) {
  struct Case {
    uint8_t startMode;
    uint8_t mode;
    uint16_t segment;
    uint8_t colour;
  } cases[] = {
      {3, 3, 0xB800, 1}, {7, 7, 0xB000, 0}, {2, 3, 0xB800, 1}, {0, 3, 0xB800, 1}, {1, 3, 0xB800, 1},
  };
  for (const Case& c : cases) {
    RunOnMachine(
        [&] {
          InitVideo();
          EXPECT_EQ(Video.VideoReady, 1);
          EXPECT_EQ(pc().video.mode, c.mode);
          EXPECT_EQ(Video.VideoSegment, c.segment);
          EXPECT_EQ(Video.ColourDisplay, c.colour);
          EXPECT_EQ(Video.ScreenColumns, 80);
          EXPECT_EQ(Video.CurrentWindow, &Video.ScreenWindow);
          EXPECT_EQ(Video.ScreenWindow.left, 0);
          EXPECT_EQ(Video.ScreenWindow.top, 0);
          EXPECT_EQ(Video.ScreenWindow.right, 79);
          EXPECT_EQ(Video.ScreenWindow.bottom, 24);
        },
        InMode(c.startMode));
  }
}

// Waiting for the retrace takes both conditions: mode 3 with an EGA BIOS does not wait, and
// neither does mode 7 without one.
TEST(InitVideo, SnowAvoidanceOnlyOnAColourCardWithoutEgaBios) {
  RunOnMachine([] { InitVideo(); EXPECT_EQ(Video.AvoidSnow, 0); }, InMode(3, true));
  RunOnMachine([] { InitVideo(); EXPECT_EQ(Video.AvoidSnow, 0); }, InMode(7, false));
  RunOnMachine(
      [] {
        InitVideo();
        EXPECT_EQ(Video.AvoidSnow, 1);
        PutCharRun('x', 3);  // the retrace waits must end
        EXPECT_ROWS("xxx |\n", testing_support::Rows(0, 1, 0, 4));
      },
      InMode(3, false));
}

TEST(InitVideo, RecordsTheStartCursor) {
  RunOnMachine(
      [] {
        InitVideo();
        EXPECT_EQ(Video.InitCursorStart, 11);
        EXPECT_EQ(Video.InitCursorEnd, 12);
      },
      InMode(7));
}

TEST(Video, NothingHappensBeforeInitVideo) {
  RunOnMachine([] {
    PutCharRun('x', 5);
    SetTextAttr(0x1F);
    PrintMsg("hello");
    Window w{};
    EXPECT_EQ(OpenWindow(w, Rect{0, 0, 9, 9}), 0);
    // Both the run of x and the h of hello would have landed in this cell.
    EXPECT_EQ(pc().ScreenChar(0, 0), ' ');
  });
}

// On a monochrome screen any bit in the upper four gives reverse, 0x70; otherwise the intensity
// bit 0x08 gives bright, 0x0F, and the rest become 0x07. So 0x8F turns into 0x70 through its top
// bit alone, and 0x10F is first cut to the byte 0x0F.
TEST(SetTextAttr, MonochromeShowsNormalBrightOrReverse) {
  struct Case {
    int in;
    uint8_t mono;
  } cases[] = {{0x1F, 0x70}, {0x0E, 0x0F}, {0x02, 0x07}, {0x07, 0x07}, {0x70, 0x70},
               {0x8F, 0x70}, {0x4F, 0x70}, {0x10F, 0x0F}};
  RunOnMachine(
      [&] {
        InitVideo();
        for (const Case& c : cases) {
          SetTextAttr(c.in);
          EXPECT_EQ(Video.CurrentWindow->textAttr, c.mono) << std::hex << c.in;
        }
      },
      InMode(7));
  // On a colour screen the attribute is kept as given.
  RunOnMachine([] {
    InitVideo();
    SetTextAttr(0x1F);
    EXPECT_EQ(Video.CurrentWindow->textAttr, 0x1F);
  });
}

TEST(PutCharRun, RunsPassTheWindowEdgeIntoTheNextScreenRow) {
  RunOnMachine([] {
    InitVideo();
    static Window w;
    OpenWindow(w, Rect{70, 2, 79, 4});
    SetOutputPos(7, 0);
    SetTextAttr(0x1E);
    // Window column 7 is screen column 77, so three cells fit in row 2 and two go on at the start
    // of row 3. The window's column just counts on, 7 + 5 = 12, although the window is ten wide.
    PutCharRun('#', 5);
    EXPECT_EQ(w.column, 12);
    EXPECT_ROWS("   ###|\n##    |\n", testing_support::Rows(2, 1, 74, 6) + testing_support::Rows(3, 1, 0, 6));
    EXPECT_EQ(pc().ScreenAttr(1, 3), 0x1E);
    // A count of 0 writes nothing; the next cell would have been column 2 of row 3.
    PutCharRun('!', 0);
    EXPECT_EQ(w.column, 12);
    EXPECT_EQ(pc().ScreenChar(2, 3), ' ');
  });
}

TEST(Cursor, ShapeVisibilityAndPositionAreTheWindows) {
  RunOnMachine([] {
    InitVideo();
    HideCursor();
    EXPECT_TRUE(pc().CursorHidden());
    EXPECT_EQ(IsCursorVisible(), 0);
    SetCursorShape(0, 7);  // shows it without changing the flag
    EXPECT_FALSE(pc().CursorHidden());
    EXPECT_EQ(IsCursorVisible(), 0);
    int start, end;
    GetCursorShape(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 7);
    static Window w;
    OpenWindow(w, Rect{10, 5, 30, 8});
    // Cursor positions count from the window's corner: 10 + 3 = 13 and 5 + 2 = 7.
    SetCursorPos(3, 2);
    EXPECT_EQ(pc().video.cursorColumn, 13);
    EXPECT_EQ(pc().video.cursorRow, 7);
  });
}

TEST(ScrollWindow, ScrollsAndClearsOnlyTheWindowInItsFillAttribute) {
  RunOnMachine([] {
    InitVideo();
    PrintMsg("%p0123%p4567%p89AB", 0, 0, 0, 1, 0, 2);
    static Window w;
    OpenWindow(w, Rect{1, 0, 2, 2});
    // Columns 1 and 2 move up by one row, so 56 replaces 12 and 9A replaces 56, and the bottom row
    // is blanked.
    ScrollWindow(1);
    EXPECT_ROWS("0563|\n49A7|\n8  B|\n", testing_support::Rows(0, 3, 0, 4));
    EXPECT_EQ(pc().ScreenAttr(1, 2), 0x07);
    // A count of 0 clears the whole window instead of leaving it as it is.
    ScrollWindow(0);
    EXPECT_ROWS("0  3|\n4  7|\n8  B|\n", testing_support::Rows(0, 3, 0, 4));
    int c, r;
    GetOutputPos(c, r);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 0);
  });
}

TEST(Keyboard, KeyReadyLeavesTheKeyForGetKey) {
  RunOnMachine([] {
    InitVideo();
    EXPECT_EQ(KeyReady(), 0);
    pc().TypeKey(key::F5);
    pc().TypeKey(key::Esc);
    // KeyReady returns the waiting key, or 0 if there is none, without removing it, so a second
    // look gives F5 again; GetKey takes keys out in the order typed.
    EXPECT_EQ(KeyReady(), key::F5);
    EXPECT_EQ(KeyReady(), key::F5);
    EXPECT_EQ(GetKey(), key::F5);
    EXPECT_EQ(GetKey(), key::Esc);
    Beep();
    EXPECT_EQ(pc().beeps, 1);
  });
}

}  // namespace
