#include <gtest/gtest.h>

#include <vector>

#include "screen/screen.h"
#include "tests/support/screen_expect.h"
#include "tests/textimg/textimg_fixture.h"
#include "textimg/image.h"
#include "textimg/styles.h"
#include "textimg/text.h"

namespace {

using namespace textimg;
using testing_support::RunOnMachine;
using textimg_test::LoadText;
using textimg_test::Render;
using Words = std::vector<uint16_t>;

TEST(TranslateChar, ProductCodes) {
  struct Case {
    uint8_t byte, code;
  } cases[] = {
      {'A', 'A'},   {0x00, 0x00}, {0x7F, 0x7F}, {0x13, 0x13}, {0x16, 0x16},
      {0x15, 0x80},  // section sign, the table's first entry
      {0x14, 0xA8},  // pilcrow
      {0x9C, 0x98},  // pound: its first place wins, 0xA4 never comes out
      {0x9D, 0xAF},  // the last entry
      {0xAE, '?'},  {0x9E, '?'},  {0xFF, '?'},  {0xB3, '?'},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslateChar(c.byte), c.code) << int(c.byte);
  for (int k = 0; k < 48; ++k) {
    if (k == 36) continue;  // the second 0x9C
    EXPECT_EQ(TranslateChar(SpecialCharTable[k]), 0x80 + k) << k;
  }
}

TEST(LetterStyles, HeaderAndCodesOfEveryStyle) {
  // One LF-ended line holding A, block width 1.
  struct Case {
    uint16_t style;
    uint16_t bytes;
    Words words;
  } cases[] = {
      {StyleNormal, 2, {1, 1, 0x0041}},
      {StyleBold, 2, {1, 1, 0x0141}},
      {StyleHigh, 4, {1, 2, 0x0B41, 0x0C41}},
      {StyleWide, 4, {2, 1, 0x0D41, 0x0E41}},
      {StyleFat, 4, {2, 1, 0x0F41, 0x1041}},
      {StyleTitle, 8, {2, 2, 0x1141, 0x1241, 0x1341, 0x1441}},
  };
  RunOnMachine([&] {
    LoadText("A\n");
    for (const Case& c : cases) {
      EXPECT_EQ(Render(c.style, 0, 1, 1), c.words) << c.style;
      EXPECT_EQ(StyleBytes(c.style), c.bytes) << c.style;
    }
  });
}

TEST(LetterStyles, TitleRowsAndPadding) {
  RunOnMachine([] {
    LoadText("Ab\r\n");
    EXPECT_EQ(Render(StyleTitle, 0, 1, 3),
              (Words{6, 2, 0x1141, 0x1241, 0x1162, 0x1262, 0x8002,  //
                     0x1341, 0x1441, 0x1362, 0x1462, 0x8002}));
  });
}

TEST(LetterStyles, SpacesAreThePlainBlankInEveryStyle) {
  RunOnMachine([] {
    LoadText("A B\n");
    EXPECT_EQ(Render(StyleNormal, 0, 1, 3), (Words{3, 1, 0x41, 0x8001, 0x42}));
    EXPECT_EQ(Render(StyleBold, 0, 1, 3), (Words{3, 1, 0x141, 0x8001, 0x142}));
    EXPECT_EQ(Render(StyleHigh, 0, 1, 3),
              (Words{3, 2, 0xB41, 0x8001, 0xB42, 0xC41, 0x8001, 0xC42}));
    EXPECT_EQ(Render(StyleFat, 0, 1, 3), (Words{6, 1, 0xF41, 0x1041, 0x8002, 0xF42, 0x1042}));
  });
}

TEST(LetterStyles, TabsStopAtTheirStopOrTheBlockEdge) {
  struct Case {
    const char* what;
    const char* line;
    uint16_t tabs, style, width;
    Words words;
  } cases[] = {
      {"tab at column 5", "ABCDE\tF\n", 4, StyleNormal, 10,
       {10, 1, 'A', 'B', 'C', 'D', 'E', 0x8003, 'F', 0x8001}},
      {"tab at column 5, wide", "ABCDE\tF\n", 4, StyleWide, 9,
       {18, 1, 0xD41, 0xE41, 0xD42, 0xE42, 0xD43, 0xE43, 0xD44, 0xE44, 0xD45, 0xE45, 0x8006,
        0xD46, 0xE46}},
      {"stop beyond the block", "AB\tC\n", 8, StyleNormal, 5, {5, 1, 'A', 'B', 0x8003}},
      {"stop beyond the block, title", "AB\tC\n", 8, StyleTitle, 3,
       {6, 2, 0x1141, 0x1241, 0x1142, 0x1242, 0x8002, 0x1341, 0x1441, 0x1342, 0x1442, 0x8002}},
      {"tab on a stop", "ABCD\tE\n", 4, StyleNormal, 9, {9, 1, 'A', 'B', 'C', 'D', 0x8004, 'E'}},
  };
  RunOnMachine([&] {
    for (const Case& c : cases) {
      LoadText(c.line, c.tabs);
      EXPECT_EQ(Render(c.style, 0, 1, c.width), c.words) << c.what;
      FreeTextBuffer();
    }
  });
}

TEST(LetterStyles, LineEndsGiveTheSameRow) {
  // CR LF, LF, a Ctrl-Z between CR and LF, a Ctrl-Z before a lone LF, and a
  // line wider than the block whose rest is dropped.
  const std::string text = "AB\r\nAB\nAB\r\x1A\nAB\x1A\nABCDEF\x1A" "GH\r\n\nAB\n";
  RunOnMachine([&] {
    LoadText(text);
    const Words row = {'A', 'B', 0x8001};
    Words expected = {3, 7};
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), row.begin(), row.end());
    expected.insert(expected.end(), {'A', 'B', 'C'});
    expected.push_back(0x8003);  // the empty line
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(Render(StyleNormal, 0, 7, 3), expected);
  });
}

// The row pass moves on line by line as the selection screen counts lines,
// also from the second row of a two-row style.
TEST(LetterStyles, EachLineGivesItsRowsAndTheNextRowIsTheNextLine) {
  RunOnMachine([] {
    LoadText("A\r\r\nB\x1A" "C\nD\n");
    EXPECT_EQ(Render(StyleHigh, 0, 3, 1),
              (Words{1, 6, 0xB41, 0xC41, 0xB42, 0xC42, 0xB44, 0xC44}));
  });
}

TEST(WriteImage, LineCountIsCutToTheAllowedLines) {
  RunOnMachine([] {
    LoadText("A\nB\nC\nD\n");
    ASSERT_EQ(OpenImageFile("OUT.IMG"), 0);
    Styles.LetterStyle = StyleHigh;
    // Start line 1 (B), current line 3 (D), but two lines allowed.
    EXPECT_EQ(WriteImage(ImageBlock{1, 2, 3, 6, 2, 1}), 0);
    EXPECT_EQ(textimg_test::Words(textimg_test::GetFile("OUT.IMG")),
              (Words{1, 4, 0xB42, 0xC42, 0xB43, 0xC43}));
    EXPECT_FALSE(ImageWriter.open);
  });
}

TEST(WriteImage, RowsWiderThanTheRowBuffer) {
  // 300 columns in Wide: rows of 600 cells, each across the 512-cell buffer.
  RunOnMachine([] {
    std::string line(300, 'x');
    line[255] = line[256] = ' ';  // cells 510-513: a run across the buffer's end
    LoadText(line + "\r\n" + line + "\n");
    Words words = Render(StyleWide, 0, 2, 301);
    Words row;
    for (int i = 0; i < 255; ++i) row.insert(row.end(), {0xD78, 0xE78});
    row.insert(row.end(), {0x8002, 0x8002});
    for (int i = 257; i < 300; ++i) row.insert(row.end(), {0xD78, 0xE78});
    row.push_back(0x8002);
    Words expected = {602, 2};
    expected.insert(expected.end(), row.begin(), row.end());
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(words, expected);
  });
}

}  // namespace
