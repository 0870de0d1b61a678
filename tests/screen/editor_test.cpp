/*
 * Checks the one-line field editor and the filtered key reader on an emulated PC. Most tests build
 * a FieldRun, adjust its settings, call Start, then feed keys and look at the screen, the cursor
 * and the beeps while EditField waits for more. Settings must be in place before Start, because
 * that is when they are handed to EditField. The final text, the ending key and the cursor results
 * are read after a last key, mostly Enter, has closed the field.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/support/screen_expect.h"

namespace {

using namespace screen;
using platform::KeyCode;

const char PathFilter[] = "\"/[];|<>+=, ";
// Differs from PathFilter only by the colon, so a drive such as C: can be typed into a path but
// not into a name.
const char NameFilter[] = "\"/[]:;|<>+=, ";

// One field on a fresh screen at column 10 of row 5, edited with the keys a
// test types through the scripted console.
struct FieldRun {
  char text[128] = {};
  int width = 20;
  // Bytes the text may use, terminator included. It may exceed `width`, and the field then
  // scrolls, but it must stay within the 128 bytes of `text`.
  int size = 40;
  const char* filter = PathFilter;
  uint8_t endsOnControl = 0;
  // Keeps 0xFFFF, as the fields below keep -1, until EditField returns; that tells an unfinished
  // field from one ended by a key.
  KeyCode ended = 0xFFFF;
  int cursorStartAfter = -1, cursorEndAfter = -1, visibleAfter = -1;

  platform::ScriptedConsole console;

  explicit FieldRun(const char* initial = "") { std::strcpy(text, initial); }

  void Start() {
    console.Start(testing_support::TestConfig(), [this] {
      InitVideo();
      Editor.EditEndsOnControlKey = endsOnControl;
      // Shown and CursorColumn repeat this column 10 and row 5, so the three must be changed
      // together.
      PrintMsg("%c%p%z", 0x1F, 10, 5);
      ended = EditField(text, width, size, filter);
      GetCursorShape(cursorStartAfter, cursorEndAfter);
      visibleAfter = !platform::pc().CursorHidden();
      return 0;
    });
  }
  std::string Shown() { return platform::ScreenRows(console.machine(), 5, 1, 10, width); }
  int CursorColumn() { return console.machine().video.cursorColumn - 10; }
  int Beeps() { return console.machine().beeps; }
};

std::string Bar(const std::string& s) { return s + "|\n"; }

TEST(EditField, LettersBecomeCapitalsAndForbiddenCharactersBeep) {
  FieldRun f;
  f.Start();
  // The slash, the space and the comma are in PathFilter and give the three beeps; the other nine
  // characters go in.
  f.console.Type("c:\\qarv3/x ,");
  EXPECT_EQ(f.Beeps(), 3);
  f.console.Press(key::Enter);
  ASSERT_TRUE(f.console.Ended());
  EXPECT_EQ(f.ended, key::Enter);
  EXPECT_STREQ(f.text, "C:\\QARV3X");
  EXPECT_ROWS(Bar("C:\\QARV3X           "), f.Shown());
}

TEST(EditField, AFullFieldIgnoresCharactersSilently) {
  FieldRun f;
  f.width = 9;
  f.size = 9;
  f.filter = NameFilter;
  f.Start();
  // Eight letters and the terminator fill the nine bytes, so the i is dropped.
  f.console.Type("abcdefghi");
  EXPECT_EQ(f.Beeps(), 0);
  f.console.Press(key::Enter);
  EXPECT_STREQ(f.text, "ABCDEFGH");
}

TEST(EditField, InsertModeFullIgnoresButOverwriteReplaces) {
  FieldRun f("ABCDE");
  f.size = 6;
  f.Start();
  f.console.Press(key::Home);
  f.console.Press(key::Ins);
  f.console.Type("x");  // full: five characters in a buffer of six
  f.console.Press(key::Ins);
  // Overwriting needs no room: y and z replace A and B even though the buffer is full.
  f.console.Type("yz");
  f.console.Press(key::Enter);
  EXPECT_STREQ(f.text, "YZCDE");
  EXPECT_EQ(f.Beeps(), 0);
}

// A field opens in overwrite mode with the cursor after the last character. In the first row two
// Lefts put it on E, so Backspace removes D; in the fourth, Ctrl-Home removes all that stands
// before that same E. The last three rows press keys at the ends of the text, where they must do
// nothing: after q replaces A in ABC, the third Right stays at the end and r is appended.
TEST(EditField, EditingKeys) {
  struct Case {
    const char* initial;
    std::vector<KeyCode> keys;
    const char* result;
  } cases[] = {
      {"ABCDEF", {key::Left, key::Left, key::Backspace}, "ABCEF"},
      {"ABCDEF", {key::Home, key::Del, key::Right, key::Del}, "BDEF"},
      {"ABCDEF", {key::Home, key::Right, key::Right, key::CtrlEnd}, "AB"},
      {"ABCDEF", {key::Left, key::Left, key::CtrlHome}, "EF"},
      {"ABCDEF", {key::Home, key::Ins, 'x', key::End, 'y'}, "XABCDEFY"},
      {"ABC", {key::Home, 'q', key::Right, key::Right, key::Right, 'r'}, "QBCR"},
      {"ABC", {key::Right, key::Del, key::CtrlEnd, 'd'}, "ABCD"},
      {"", {key::Backspace, key::Left, key::Del, key::CtrlHome, 'a'}, "A"},
  };
  for (const Case& c : cases) {
    FieldRun f(c.initial);
    f.Start();
    for (KeyCode k : c.keys) f.console.Press(k);
    f.console.Press(key::Enter);
    EXPECT_STREQ(f.text, c.result) << c.initial;
  }
}

TEST(EditField, ALongTextStartsScrolledWithTheCursorInTheLastColumn) {
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += static_cast<char>('A' + i % 26);
  FieldRun f(seventy.c_str());
  f.width = 54;
  f.size = 127;
  f.Start();
  // The cursor is at position 70 and must show in column 53, so the scroll is 70 - 53 = 17: 53
  // letters and one blank.
  EXPECT_ROWS(Bar(seventy.substr(17) + " "), f.Shown());
  EXPECT_EQ(f.CursorColumn(), 53);
  // Home shows the start; Right past the last column scrolls by one.
  f.console.Press(key::Home);
  EXPECT_ROWS(Bar(seventy.substr(0, 54)), f.Shown());
  // From position 0, 54 Rights reach position 54, one past the last column, so the scroll becomes
  // 1.
  for (int i = 0; i < 54; ++i) f.console.Press(key::Right);
  EXPECT_ROWS(Bar(seventy.substr(1, 54)), f.Shown());
  EXPECT_EQ(f.CursorColumn(), 53);
  f.console.Press(key::Enter);
}

TEST(EditField, BackspaceAtTheFirstVisibleCharacterScrollsBackHalfAField) {
  std::string text(30, 'A');
  text += "BCDEFGHIJ";  // 39 characters in a field of 21
  FieldRun f(text.c_str());
  f.width = 21;
  f.Start();  // scroll 19, cursor at 39
  for (int i = 0; i < 20; ++i) f.console.Press(key::Left);  // cursor at 19, first visible
  EXPECT_EQ(f.CursorColumn(), 0);
  f.console.Press(key::Backspace);  // pos 18 < scroll 19: scroll back by 10
  EXPECT_EQ(f.CursorColumn(), 9);
  // The scroll is now 9, so the 21 cells show characters 9 to 17 and 19 to 30 of the old text;
  // number 18 was deleted.
  EXPECT_ROWS(Bar(std::string(text.substr(9, 9)) + text.substr(19, 12)), f.Shown());
  f.console.Press(key::Enter);
  EXPECT_EQ(std::strlen(f.text), 38u);
}

TEST(EditField, EscPutsBackTheEntryText) {
  FieldRun f("C:\\CHARTS");
  f.Start();
  f.console.Press(key::Backspace);
  f.console.Type("xyz");
  f.console.Press(key::Esc);
  EXPECT_EQ(f.ended, key::Esc);
  EXPECT_STREQ(f.text, "C:\\CHARTS");
}

TEST(EditField, InsertShowsABlockCursorAndTheEntryShapeComesBack) {
  FieldRun f("AB");
  f.Start();
  auto& video = f.console.machine().video;
  EXPECT_EQ(video.cursorStart, 6);  // overwrite: the bottom two lines
  EXPECT_EQ(video.cursorEnd, 7);
  f.console.Press(key::Ins);
  EXPECT_EQ(video.cursorStart, 0);
  f.console.Press(key::Ins);
  EXPECT_EQ(video.cursorStart, 6);
  // Insert mode is on when Enter arrives, so the overwrite shape checked below has to come from
  // EditField putting it back.
  f.console.Press(key::Ins);
  f.console.Press(key::Enter);
  EXPECT_EQ(f.cursorStartAfter, 6);
  EXPECT_EQ(f.cursorEndAfter, 7);
  EXPECT_EQ(f.visibleAfter, 1);
}

TEST(EditField, ControlKeysEndTheFieldOnlyWhenAsked) {
  struct Case {
    uint8_t endsOnControl;
    const char* filter;
    KeyCode key;
    KeyCode ended;
  } cases[] = {
      {1, NameFilter, key::F5, key::F5},
      {1, NameFilter, key::Tab, 9},
      {1, NameFilter, key::F10, key::F10},
      {0, PathFilter, key::F5, key::Enter},
      {0, PathFilter, key::Tab, key::Enter},
  };
  for (const Case& c : cases) {
    FieldRun f("NAME");
    f.filter = c.filter;
    f.endsOnControl = c.endsOnControl;
    f.Start();
    f.console.Press(c.key);
    // With the flag at 0 the key only beeps and the field stays open, so Enter is needed to finish
    // it.
    if (!f.console.Ended()) {
      EXPECT_EQ(f.Beeps(), 1);
      f.console.Press(key::Enter);
    }
    EXPECT_EQ(f.ended, c.ended) << std::hex << c.key;
    EXPECT_STREQ(f.text, "NAME");
  }
}

TEST(EditField, NullTextEndsAtOnce) {
  // No key is queued, so the call has to return without reading one.
  testing_support::RunOnMachine([] {
    InitVideo();
    EXPECT_EQ(EditField(nullptr, 10, 10, PathFilter), key::Esc);
  });
}

// A leading ^ makes the rest of the filter the allowed set; without it the string lists what is
// forbidden. With a filter a letter comes back as a capital, and Up passes although "^YN" does not
// name it. Keys are queued before each call, since the body cannot type while GetFilteredKey is
// waiting.
TEST(GetFilteredKey, AllowedSetsAndForbiddenSets) {
  testing_support::RunOnMachine([] {
    InitVideo();
    auto& m = platform::pc();
    // Only Y or N pass "^YN": the others beep and are read past.
    for (KeyCode k : {key::ForChar('x'), key::ForChar('1'), key::ForChar('y')}) m.TypeKey(k);
    EXPECT_EQ(GetFilteredKey("^YN"), 'Y');
    EXPECT_EQ(m.beeps, 2);
    m.TypeKey(key::ForChar('q'));
    EXPECT_EQ(GetFilteredKey(nullptr), key::ForChar('q'));  // no filter: the whole KeyCode
    m.TypeKey(key::Up);
    EXPECT_EQ(GetFilteredKey("^YN"), key::Up);
    m.TypeKey(key::Tab);
    m.TypeKey(key::ForChar('a'));
    EXPECT_EQ(GetFilteredKey(" \t~^*+=[]|/;\",<>?"), 'A');  // the tab is forbidden here
  });
}

// A run can end inside the field: Ctrl-C ends a program without a break
// handler at once. The sanitizer build shows whether the entry copy went with
// it.
TEST(EditField, CtrlCEndsTheRunFromInsideTheField) {
  FieldRun f("C:\\QARV3");
  f.Start();
  f.console.Type("ab");
  f.console.Press(key::CtrlC);
  ASSERT_TRUE(f.console.Ended());
  EXPECT_EQ(f.ended, 0xFFFF);  // EditField never returned
}

}  // namespace
