/*
 * Checks how a text file gets from the emulated disk into DOS memory and how its lines are then
 * found and measured. The loading tests put a file on the disk, name it in the shared Text state,
 * load it and compare the bytes; a text is freed before the next load in the same run. Where
 * warnings are checked, RunClosingBoxes closes them, because each waits for a key.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/colours.h"
#include "platform/console/scripted.h"
#include "platform/dos/dos.h"
#include "screen/screen.h"
#include "tests/support/screen_expect.h"
#include "tests/textimg/textimg_fixture.h"
#include "textimg/text.h"

namespace {

using namespace textimg;
using testing_support::RunOnMachine;
using testing_support::TestConfig;
using textimg_test::Box;
using textimg_test::LoadText;
using textimg_test::PutFile;
using textimg_test::RunClosingBoxes;

// The largest free DOS block in paragraphs of 16 bytes. A request for 0xFFFF of them cannot be
// met, and the failed call reports the largest block without taking it.
uint16_t LargestFree() {
  uint16_t segment = 0, largest = 0;
  EXPECT_NE(dos::Allocate(0xFFFF, segment, largest), dos::Success);
  return largest;
}

std::string Loaded() {
  return std::string(reinterpret_cast<const char*>(TextBytes()), Text.TextBuffer.count);
}

// T.TXT of bytes loaded on a fresh machine, which must load as loaded; the
// boxes it showed.
std::vector<Box> LoadsAs(const std::string& bytes, const std::string& loaded) {
  return RunClosingBoxes(
      [&] {
        screen::InitVideo();
        PutFile("T.TXT", bytes);
        std::strcpy(Text.InputFileName, "T.TXT");
        EXPECT_EQ(LoadTextFile(), 0);
        EXPECT_EQ(Loaded(), loaded);
        FreeTextBuffer();
      },
      TestConfig());
}

// The usual test machine with its DOS memory set in KiB: "2" gives 128 paragraphs, of which 127
// are free.
platform::MachineConfig WithMemory(const char* kib) {
  platform::MachineConfig config = TestConfig();
  config.environment["QARV_DOS_MEMORY"] = kib;
  return config;
}

// The field holds the name padded to eight characters, a blank, then the extension. The dot comes
// even where no extension follows, and letters keep their case. Only c or C as the whole extension
// gives tabs of 4.
TEST(MakeInputName, NameFieldToDosNameAndDefaultTabs) {
  struct Case {
    const char* field;
    const char* name;
    uint16_t tabs;
  } cases[] = {
      {"chart1   cht", "chart1.cht", 8},
      {"prog     c", "prog.c", 4},
      {"prog     C", "prog.C", 4},
      {"prog     cpp", "prog.cpp", 8},
      {"prog     ch", "prog.ch", 8},
      {"readme   ", "readme.", 8},
      {"abcdefgh txt", "abcdefgh.txt", 8},
  };
  RunOnMachine([&] {
    screen::InitVideo();
    for (const Case& c : cases) {
      common::DirEntry entry{};
      std::strcpy(entry.name, c.field);
      entry.mark = common::MarkTextFile;
      MakeInputName(entry);
      EXPECT_STREQ(Text.InputFileName, c.name) << c.field;
      EXPECT_EQ(Text.TabWidth, c.tabs) << c.field;
      EXPECT_EQ(screen::Video.CurrentWindow->tabWidth, c.tabs) << "the formatter's tabs, " << c.field;
    }
  });
}

TEST(LoadTextFile, SizeLimitTruncatesAfterItsWarning) {
  // Exactly at the limit no warning may come, and as the last byte already is a newline, the
  // forced line end changes nothing.
  std::string whole(TextLimit, 'x');
  whole.back() = '\n';
  std::vector<Box> boxes = LoadsAs(whole, whole);
  EXPECT_TRUE(boxes.empty()) << boxes.size();

  // One byte more: the first 65,520 bytes, whose last becomes the line end.
  boxes = LoadsAs(std::string(TextLimit + 1, 'y'), std::string(TextLimit - 1, 'y') + "\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error #7");
  EXPECT_EQ(boxes[0].line, "This file exceeds the buffer, data will be truncated.");
}

// Each failure has its own result code and must leave no segment, no count and as much free memory
// as before. The 5,000 bytes would need 313 paragraphs, so 127 hold neither the whole text nor a
// shortened one.
TEST(LoadTextFile, FailuresLeaveNoTextBehind) {
  struct Case {
    const char* what;
    const char* memoryKiB;
    bool exists;
    size_t size;
    int result;
  } cases[] = {
      {"no such file", "560", false, 0, 5},
      {"empty file", "560", true, 0, 6},
      // 2 KiB: 127 free paragraphs, fewer than the 187 a shortened text needs.
      {"too little memory", "2", true, 5000, 8},
  };
  for (const Case& c : cases) {
    std::vector<Box> boxes = RunClosingBoxes(
        [&] {
          screen::InitVideo();
          if (c.exists) PutFile("T.TXT", std::string(c.size, 'a'));
          std::strcpy(Text.InputFileName, "T.TXT");
          const uint16_t before = LargestFree();
          EXPECT_EQ(LoadTextFile(), c.result) << c.what;
          EXPECT_EQ(Text.TextBuffer.segment, 0) << c.what;
          EXPECT_EQ(Text.TextBuffer.count, 0) << c.what;
          EXPECT_EQ(LargestFree(), before) << c.what;
        },
        WithMemory(c.memoryKiB));
    EXPECT_TRUE(boxes.empty()) << c.what << ": the caller shows the message";
  }
}

// 10,000 bytes need 625 paragraphs, but 4 KiB has 256 at most, so the load takes the largest free
// block and cuts the text to it.
TEST(LoadTextFile, ShortOfMemoryLoadsWhatFitsAfterItsWarning) {
  uint16_t largest = 0;
  std::vector<Box> boxes = RunClosingBoxes(
      [&] {
        screen::InitVideo();
        PutFile("T.TXT", std::string(10000, 'z'));
        std::strcpy(Text.InputFileName, "T.TXT");
        largest = LargestFree();
        EXPECT_EQ(LoadTextFile(), 0);
        // The whole block is used, its last byte for the line end: 255 free paragraphs would hold
        // 4,079 letters and the newline.
        EXPECT_EQ(Loaded(), std::string(largest * 16 - 1, 'z') + "\n");
        EXPECT_EQ(LargestFree(), 0);
        FreeTextBuffer();
        EXPECT_EQ(LargestFree(), largest);
      },
      WithMemory("4"));
  EXPECT_GE(largest, 187);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error #13");
  EXPECT_EQ(boxes[0].line, "There is not enough memory to process the entire file,");
}

// The last byte is overwritten and nothing is added, so the length stays: ABC and its loaded form
// both have three bytes.
TEST(LoadTextFile, LastByteBecomesTheLineEnd) {
  struct Case {
    const char* file;
    const char* loaded;
  } cases[] = {
      {"AB\n", "AB\n"},
      {"AB\r\n", "AB\r\n"},
      {"AB\r\n\x1A", "AB\r\n\n"},  // the Ctrl-Z ends the last line
      {"ABC", "AB\n"},              // the letter is lost
      {"Q", "\n"},
  };
  RunOnMachine([&] {
    screen::InitVideo();
    for (const Case& c : cases) {
      LoadText(c.file);
      EXPECT_EQ(Loaded(), c.loaded) << c.file;
      FreeTextBuffer();
    }
  });
}

// A text is converted only if the whole of it is valid UTF-8; one bad byte leaves everything raw,
// even the valid letters before it. The line end is set after the conversion: three letters of two
// bytes each become three characters, and the third gives way to the newline. A character that
// cannot be shown becomes one question mark, however many bytes it had.
TEST(LoadTextFile, Utf8TextsAreLoadedInCodePage437) {
  struct Case {
    const char* what;
    std::string file;
    std::string loaded;
  } cases[] = {
      {"accented letters", "Caf\xC3\xA9 Z\xC3\xBCrich\r\n", "Caf\x82 Z\x81rich\r\n"},
      {"box drawing, the pound, the section sign", "\xE2\x94\x80\xE2\x94\x90 \xC2\xA3\xC2\xA7\n",
       "\xC4\xBF \x9C\x15\n"},
      {"a byte order mark is left out", "\xEF\xBB\xBFplain\n", "plain\n"},
      {"letters the code page lacks", "\xC5\x91 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xC3\xA9\n",
       "? ? ? \x82\n"},
      // Their bytes would end the line or the text, or move to a tab stop.
      {"glyphs of line ends, Ctrl-Z and tab", "\xE2\x97\x99\xE2\x99\xAA\xE2\x86\x92\xE2\x97\x8B\xC3\xA9\n",
       "????\x82\n"},
      {"a cut last sequence lost with the last byte", "\xC3\xA9\xC3\xA9\xC3\xA9", "\x82\x82\n"},
      // Anything else byte for byte.
      {"ASCII", "plain\ttext\n", "plain\ttext\n"},
      {"code page 437", "Caf\x82 \xC4\xC4\n", "Caf\x82 \xC4\xC4\n"},
      {"UTF-8, then a byte that is not", "\xC3\xA9 \xFF\n", "\xC3\xA9 \xFF\n"},
      {"an overlong form", "\xC3\xA9 \xC0\xAF\n", "\xC3\xA9 \xC0\xAF\n"},
      {"a surrogate", "\xC3\xA9 \xED\xA0\x80\n", "\xC3\xA9 \xED\xA0\x80\n"},
      {"past U+10FFFF", "\xC3\xA9 \xF4\x90\x80\x80\n", "\xC3\xA9 \xF4\x90\x80\x80\n"},
      {"ends inside a sequence", "\xC3\xA9\xE2\x94", "\xC3\xA9\xE2\n"},
  };
  std::vector<Box> boxes = RunClosingBoxes(
      [&] {
        screen::InitVideo();
        for (const Case& c : cases) {
          LoadText(c.file);
          EXPECT_EQ(Loaded(), c.loaded) << c.what;
          FreeTextBuffer();
        }
      },
      TestConfig());
  EXPECT_TRUE(boxes.empty()) << boxes.size();
}

TEST(LoadTextFile, Utf8SizeLimitCountsTheConvertedText) {
  // 131,040 bytes of UTF-8 are 65,520 in code page 437: whole, no warning.
  std::string whole;
  // Each two-byte letter becomes one character, so 65,519 of them and the newline fill the limit
  // exactly. The limit must therefore be tested on the converted length.
  for (size_t i = 0; i + 1 < TextLimit; ++i) whole += "\xC3\xA9";
  whole += "\n";
  std::vector<Box> boxes = LoadsAs(whole, std::string(TextLimit - 1, '\x82') + "\n");
  EXPECT_TRUE(boxes.empty()) << boxes.size();

  // One letter more: cut after its warning, the cut falling between letters.
  boxes = LoadsAs("\xE2\x94\x80" + whole, "\xC4" + std::string(TextLimit - 2, '\x82') + "\n");
  // The text now converts to 65,521 characters. The cut keeps 65,520, and the last of these
  // becomes the newline, which leaves 65,518 letters.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error #7");

  // A byte order mark and nothing else is an empty text.
  boxes = RunClosingBoxes(
      [&] {
        screen::InitVideo();
        PutFile("T.TXT", "\xEF\xBB\xBF");
        std::strcpy(Text.InputFileName, "T.TXT");
        EXPECT_EQ(LoadTextFile(), 6);
        EXPECT_EQ(Text.TextBuffer.segment, 0);
      },
      TestConfig());
  EXPECT_TRUE(boxes.empty());
}

// Positions are byte offsets, and NoLine marks both ends of the text. Going back from 8, the
// newline at 7 ends the line before, so the search must pass it and stop behind the one at 5,
// giving 6.
TEST(Lines, NextAndPreviousLineStarts) {
  // Lines: "A" 0, "" 2, "B\r" 3, "\r" 6, "C" 8.
  const std::string text = "A\n\nB\r\n\r\nC\n";
  struct Case {
    uint16_t start, next, previous;
  } cases[] = {
      {0, 2, NoLine}, {2, 3, 0}, {3, 6, 2}, {6, 8, 3}, {8, NoLine, 6},
  };
  RunOnMachine([&] {
    screen::InitVideo();
    LoadText(text);
    for (const Case& c : cases) {
      EXPECT_EQ(NextLineStart(c.start), c.next) << c.start;
      EXPECT_EQ(PreviousLineStart(c.start), c.previous) << c.start;
    }
    FreeTextBuffer();
    // Line 1 starts at 0 also when line 0 is empty.
    LoadText("\nX\n");
    // No newline stands before the one at 0, yet the answer is 0 and not NoLine.
    EXPECT_EQ(PreviousLineStart(1), 0);
    EXPECT_EQ(NextLineStart(0), 1);
    EXPECT_EQ(NextLineStart(1), NoLine);
  });
}

// A tab moves to the next multiple of the tab width; a CR or a Ctrl-Z counts one column. With
// stops at 8, the line a, tab, b reaches 1, 8 and 9, and a CR makes it 10.
TEST(Lines, WidthsCountTabStopsAndTheCr) {
  struct Case {
    const char* line;
    uint16_t tabs;
    uint16_t width;
  } cases[] = {
      {"a\tb\n", 8, 9},
      {"a\tb\r\n", 8, 10},
      {"abcd\tx\n", 4, 9},  // a tab on a stop goes to the next one
      {"\t\t\n", 3, 6},
      {"ab\x1A" "cd\n", 8, 5},
      {"\n", 8, 0},
  };
  RunOnMachine([&] {
    screen::InitVideo();
    for (const Case& c : cases) {
      LoadText(c.line, c.tabs);
      EXPECT_EQ(LineWidth(0), c.width) << c.line;
      FreeTextBuffer();
    }
    // Widths 5 and 12, then a line the stretch only partly holds.
    LoadText("12345\n123456789012\n1234567890123456\n");
    // The lines start at 0, 6 and 19. The first 19 bytes hold two whole lines; 29 bytes reach into
    // the third, whose 16 columns count only when its newline is included, as in the last call.
    EXPECT_EQ(BlockWidth(0, 19), 12);
    EXPECT_EQ(BlockWidth(0, 29), 12);
    EXPECT_EQ(BlockWidth(0, 6), 5);
    EXPECT_EQ(BlockWidth(6, 0), 0);
    EXPECT_EQ(BlockWidth(0, Text.TextBuffer.count), 16);
  });
}

// DOS refuses to free a segment it did not hand out, and the program must end inside
// FreeTextBuffer. If the call came back, the added failure and exit code 1 would show it.
TEST(FatalStop, ARefusedFreeEndsTheProgramWithItsMessage) {
  platform::ScriptedConsole console;
  console.Start(TestConfig(), [] {
    screen::InitVideo();
    common::Colours.ColourScheme[2] = 0x1F;
    // Leaves old characters on the screen, so the blank rows expected below prove that it was
    // cleared.
    screen::PrintMsg("%c%p%r%g", 0x07, 0, 10, 80, '#');
    Text.TextBuffer.segment = 0x1234;  // no block DOS gave out
    FreeTextBuffer();
    ADD_FAILURE() << "FreeTextBuffer returned";
    return 1;
  });
  ASSERT_TRUE(console.Ended());
  EXPECT_EQ(console.ExitCode(), 0);
  const platform::Machine& m = console.machine();
  std::string expected =
      std::string(25, ' ') + "QarvTxt QARVTXT - Version 2.00" + std::string(25, ' ') + "|\n" +
      std::string(20, ' ') + "(C) Copyright 1991 Qarvel Software. All rights reserved." +
      std::string(4, ' ') + "|\n" + std::string(80, ' ') + "|\n" + std::string(80, ' ') + "|\n" +
      "We had trouble releasing memory" + std::string(49, ' ') + "|\n";
  for (int r = 5; r < 25; ++r) expected += std::string(80, ' ') + "|\n";
  EXPECT_ROWS(expected, platform::ScreenRows(m, 0, 25));
  EXPECT_EQ(m.ScreenAttr(0, 0), 0x1F);
  EXPECT_EQ(m.ScreenAttr(79, 1), 0x1F);
  EXPECT_EQ(m.ScreenAttr(0, 4), 0x0F);
  EXPECT_EQ(m.video.cursorColumn, 0);
  EXPECT_EQ(m.video.cursorRow, 5);
  EXPECT_FALSE(m.CursorHidden());
}

}  // namespace
