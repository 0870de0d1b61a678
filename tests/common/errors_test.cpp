/*
 * Draws the error box of common::ShowError over a screen full of dots and compares its frame, text
 * and colours with rows built by Row, Top and Bottom. The ErrorBox constructor returns while the
 * message still waits for its key, so a test can read the box first and press keys afterwards.
 */
#include "common/errors.h"

#include <gtest/gtest.h>

#include "common/colours.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/support/screen_expect.h"

namespace {

using platform::ScreenRows;

// Shows one message over a screen of dots and stops at its key wait.
struct ErrorBox {
  platform::ScriptedConsole console;
  explicit ErrorBox(int number, int count = 22, const char* source = "", const char* target = "") {
    // Captures by copy because the program is still waiting when the constructor's parameters are
    // gone. The two names are copied as pointers only, so their text must outlive the box; the
    // tests pass literals.
    console.Start(testing_support::TestConfig(), [=] {
      screen::InitVideo();
      for (int r = 0; r < 25; ++r) screen::PrintMsg("%c%p%r.", 0x17, 0, r, 80);
      common::Colours.ColourMode = 1;
      common::DefaultColours();
      common::Errors.ErrorMessageCount = count;
      common::Errors.ErrorSourceName = source;
      common::Errors.ErrorTargetName = target;
      common::ShowError(number);
      return 0;
    });
  }
  // Rows 11-15 inside the frame's border, columns 9-70.
  std::string Inside() { return ScreenRows(console.machine(), 11, 5, 8, 64); }
};

// Pads to the 62 columns between the borders. The padding is added to the current size because the
// border character takes several bytes. Longer text is not cut, and text is counted in bytes, so
// it has to be ASCII.
std::string Row(const std::string& text) {
  std::string s = "║" + text;
  s.resize(s.size() + (62 - std::min<size_t>(62, text.size())), ' ');
  return s + "║|\n";
}

// One line character comes before the title and 61 less the title's length after it: " Error #1 "
// has 10 characters, so 51 follow.
const std::string Top(int number) {
  std::string title = " Error #" + std::to_string(number) + " ";
  std::string s = "╔═";
  s += title;
  for (size_t i = 0; i < 62 - 1 - title.size(); ++i) s += "═";
  return s + "╗|\n";
}

std::string Bottom() {
  std::string s = "╚";
  for (int i = 0; i < 62; ++i) s += "═";
  return s + "╝|\n";
}

TEST(ShowError, NumberZeroShowsAnEmptyLineThenTheEnterLine) {
  ErrorBox box(0);
  EXPECT_ROWS(Top(0) + Row("") + Row(" Press  Enter  to continue.") + Row("") + Bottom(), box.Inside());
}

TEST(ShowError, ATwoLineMessageFillsTheBox) {
  ErrorBox box(1);
  EXPECT_ROWS(Top(1) + Row(" There was an error in changing to that directory.") +
                  Row(" The directory is unchanged.") + Row(" Press  Enter  to continue.") + Bottom(),
              box.Inside());
  // From column 10, "Press " takes six columns and the key label seven, since its colour includes
  // the blank on either side of Enter.
  std::string attrs = platform::AttrRows(box.console.machine(), 14, 1, {{0x4F, 'e'}, {0x70, 'k'}}, 10, 27);
  EXPECT_ROWS("eeeeeekkkkkkkeeeeeeeeeeeeee|\n", attrs);
}

TEST(ShowError, FileNamesAreLeftAlignedInTwelveColumns) {
  ErrorBox box(19, 22, "CHART1.CHT");
  EXPECT_ROWS(Row(" Warning: Invalid flow chart -> CHART1.CHT  "),
              ScreenRows(box.console.machine(), 12, 1, 8, 64));
}

TEST(ShowError, OverlongLinesStayInsideTheBox) {
  // The 28 characters of this path and 34 of message make exactly 62, the full inner width.
  ErrorBox longName(17, 22, "", "D:\\CHARTS\\ARCHIVE\\CHART1.QCD");
  EXPECT_ROWS(Top(17) + Row(" Warning: Could not remove file \"D:\\CHARTS\\ARCHIVE\\CHART1.QCD\"") +
                  Row(" this may be an invalid file") + Row(" Press  Enter  to continue.") + Bottom(),
              longName.Inside());
  // The text-to-image converter knows only 0-15.
  ErrorBox unknown(16, 16);
  EXPECT_ROWS(Top(16) + Row(" Unknown error.") + Row(" " + std::string(60, '-')) +
                  Row(" Press  Enter  to continue.") + Bottom(),
              unknown.Inside());
}

TEST(ShowError, OnlyEnterClosesItAndTheScreenComesBack) {
  ErrorBox box(21);
  auto& m = box.console.machine();
  int beeps = m.beeps;
  // One beep comes from opening the box; Esc and Space add one each, which makes 3.
  EXPECT_EQ(beeps, 1);
  box.console.Press(key::Esc);
  box.console.Press(key::Space);
  EXPECT_EQ(m.beeps, 3);
  EXPECT_FALSE(box.console.Ended());
  box.console.Press(key::Enter);
  ASSERT_TRUE(box.console.Ended());
  std::string dots;
  for (int r = 0; r < 25; ++r) dots += std::string(80, '.') + "|\n";
  EXPECT_ROWS(dots, ScreenRows(m, 0, 25));
}

}  // namespace
