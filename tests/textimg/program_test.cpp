// Whole runs of QARVTXT on real folders, driven as a person would: a text
// picked in the browser, a letter style, a block marked on the selection
// screen and the image file read back word by word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/pc/keys.h"
#include "common/colours.h"
#include "tests/support/disk_tools.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_expect.h"
#include "textimg/driver.h"
#include "textimg/text.h"

namespace {

namespace fs = std::filesystem;
using platform::KeyCode;
using Words = std::vector<uint16_t>;

// QARVTXT started in the root of drive D:, a fresh folder.
struct QarvTxtRun : testing_support::ConverterRun {
  QarvTxtRun() : ConverterRun("QARVTXT.EXE") {}
  void File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  void Start() { ProgramRun::Start(textimg::QarvTxtMain); }
  // Row r of the selection screen's text area (window row r: screen row
  // r + 1, text columns at screen columns 3-75).
  std::string TextRow(int r) { return Rows(r + 1, 1, 3, 73); }
  std::string LineLabel() { return Rows(22, 1, 67, 9); }
  // The only file in the browser, chosen, in the style of letter.
  void Open(char letter) {
    Press(key::Enter);
    ASSERT_TRUE(Shows("Select a Font or press  ESC  to exit")) << Screen();
    Press(letter);
    ASSERT_TRUE(Shows("Move the cursor to starting line")) << Screen();
  }
  // Started, the first two lines of the file chosen with font n: the
  // window of the output name open.
  void ToNameWindow() {
    Start();
    Open('n');
    Press(key::Enter);
    Press(key::Down);
    Press(key::Enter);
  }
  // Enter on the ending line, the proposed name accepted.
  void Convert() {
    Press(key::Enter);
    ASSERT_TRUE(Shows("Press  Enter  to accept this output filename")) << Screen();
    Press(key::Enter);
    ASSERT_TRUE(Shows("The Image file has been created")) << Screen();
  }
  Words Image(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    Words words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      words.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                            static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return words;
  }
  void Quit() {
    Press(key::F10);
    ExpectEnd(0);
  }
};

std::string Lines(int n, int width, char c = 'x') {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(width, c) + "\n";
  return text;
}

TEST(Qarvtxt, StartsWithTheListAndEndsWithTheVersionBar) {
  QarvTxtRun run;
  run.File("note.txt", "a\n");
  run.File("prog.c", "b\n");
  run.Start();
  EXPECT_ROWS("                      QARVTXT - Version 2.00                        |\n"
              "    Ascii to Image file translation program for Qarvel 3            |\n"
              "         (C) Copyright 1991 Qarvel Software. All rights reserved.   |\n",
              run.Rows(1, 3, 6, 68));
  EXPECT_ROWS(" │  ║   note     txt  │                 │                  │               ║  │ |\n"
              " │  ║   prog     c    │                 │                  │               ║  │ |\n",
              run.Rows(7, 2));
  EXPECT_ROWS("  Press  ↑↓←→  to move selector,  ENTER  to choose and process file   |\n"
              "        Alt-H  for help                   F10  to quit QARVTXT        |\n",
              run.Rows(20, 2, 5, 70));
  run.Press(key::AltH);
  ASSERT_TRUE(run.Shows(" Enter  is used to select a file to be translated."));
  run.Press(key::Enter);  // beeps: only Esc closes the help
  EXPECT_EQ(run.Beeps(), 1);
  run.Press(key::Esc);
  EXPECT_FALSE(run.Shows("is used to select a file"));
  run.Quit();
  EXPECT_ROWS("                            QARVTXT - Version 2.00                              |\n"
              "               (C) Copyright 1991 Qarvel Software. All rights reserved.         |\n"
              "                                                                                |\n",
              run.Rows(0, 3));
  EXPECT_EQ(run.console.machine().video.cursorRow, 2);
  EXPECT_FALSE(run.console.machine().CursorHidden());
}

// A C source (tab width 4) with an accented letter: its first two lines,
// block width 5, in every style.
TEST(Qarvtxt, ABlockInEachStyleIsWrittenWordForWord) {
  struct Case {
    char letter;
    Words words;
  };
  const Case cases[] = {
      {'n', {5, 2, 0x0083, 0x8003, 0x0062, 0x007A, 0x8004}},
      {'B', {5, 2, 0x0183, 0x8003, 0x0162, 0x017A, 0x8004}},
      {'h', {5, 4, 0x0B83, 0x8003, 0x0B62, 0x0C83, 0x8003, 0x0C62, 0x0B7A, 0x8004, 0x0C7A, 0x8004}},
      {'w', {10, 2, 0x0D83, 0x0E83, 0x8006, 0x0D62, 0x0E62, 0x0D7A, 0x0E7A, 0x8008}},
      {'F', {10, 2, 0x0F83, 0x1083, 0x8006, 0x0F62, 0x1062, 0x0F7A, 0x107A, 0x8008}},
      {'t', {10, 4, 0x1183, 0x1283, 0x8006, 0x1162, 0x1262, 0x1383, 0x1483, 0x8006, 0x1362,
             0x1462, 0x117A, 0x127A, 0x8008, 0x137A, 0x147A, 0x8008}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("style key ") + c.letter);
    QarvTxtRun run;
    run.File("t.c", "\x82\tb\nz\nnot in the block\n");
    run.Start();
    run.Open(c.letter);
    run.Press(key::Enter);
    run.Press(key::Down);
    run.Convert();
    run.Press('n');
    EXPECT_TRUE(run.Shows("t        c"));  // back in the browser
    EXPECT_EQ(run.Image("t.img"), c.words);
    run.Quit();
  }
}

// The text on a floppy disk image in A:, the program started there: the
// image file is written into the disk image, which mtools and fsck.fat read.
TEST(Qarvtxt, ConvertsATextOnADiskImage) {
  QarvTxtRun run;
  const std::string image = (run.dir / "disk.img").string();
  run.File("t.c", "\x82\tb\nz\nnot in the block\n");
  testing_support::MustSh("mformat -C -f 720 -i " + image + " ::");
  testing_support::MustSh("mcopy -i " + image + " " + (run.dir / "t.c").string() + " ::/T.C");
  fs::remove(run.dir / "t.c");
  run.config.environment["QARV_DRIVE_A"] = "720k:" + image;
  run.config.environment["QARV_START"] = "A:\\";
  run.Start();
  EXPECT_TRUE(run.Shows("A:\\")) << run.Screen();
  run.Open('n');
  run.Press(key::Enter);
  run.Press(key::Down);
  run.Convert();
  run.Press('n');
  run.Quit();
  testing_support::ExpectClean(image);
  testing_support::MustSh("mcopy -n -i " + image + " ::/T.IMG " + (run.dir / "t.img").string());
  EXPECT_EQ(run.Image("t.img"), (Words{5, 2, 0x0083, 0x8003, 0x0062, 0x007A, 0x8004}));
}

TEST(Qarvtxt, TheSelectionScreenShowsTheTextWithItsTabsAndTheBlockInInverse) {
  QarvTxtRun run;
  run.File("note.txt", "Who\tWhat\tWhen\r\nAnn\tprices\tMonday\r\n\x1A");
  run.Start();
  run.Open('n');
  EXPECT_ROWS("Who     What    When                                                     |\n"
              "Ann     prices  Monday                                                   |\n"
              "                                                                         |\n",
              run.TextRow(0) + run.TextRow(1) + run.TextRow(2));
  EXPECT_ROWS(" ║── Options: ───────────────────────────────────────────────────────────────║  |\n"
              " ║  Move the cursor to starting line and press  Enter  or  Esc  to cancel    ║  |\n"
              " ║  Input File: note.txt                                           Line 0001 ║  |\n",
              run.Rows(20, 3));
  EXPECT_EQ(run.console.machine().video.cursorRow, 1);
  EXPECT_EQ(run.console.machine().video.cursorColumn, 3);

  run.Press(key::Enter);
  run.Press(key::Down);
  EXPECT_ROWS(" ║  Move the cursor to ending line and press  Enter  or  Esc  to cancel      ║  |\n",
              run.Rows(21, 1));
  EXPECT_EQ(run.LineLabel(), "Line 0002|\n");
  const uint8_t normal = common::Colours.ColourScheme[3];
  const std::map<uint8_t, char> legend{{normal, 'n'},
                                       {static_cast<uint8_t>(normal << 4 | normal >> 4), 'i'}};
  EXPECT_EQ(platform::AttrRows(run.console.machine(), 1, 3, legend, 3, 4),
            "iiii|\niiii|\nnnnn|\n");
  run.Press(key::Space);
  EXPECT_TRUE(run.Shows("Move the cursor to starting line"));
  EXPECT_EQ(run.LineLabel(), "Line 0002|\n");
  EXPECT_EQ(platform::AttrRows(run.console.machine(), 1, 2, legend, 3, 4), "nnnn|\nnnnn|\n");
  run.Press(key::Esc);
  run.Quit();
}

// Moves over a text of 40 lines: the line label and the top row of the
// view after each key sequence, from the top of the text.
TEST(Qarvtxt, TheCursorKeysMoveTheLineAndTheView) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    const char* label;
    const char* top;
  };
  const Case cases[] = {
      {"Up on the first line", {key::Up}, "Line 0001", "line 1"},
      {"Down to the bottom row", std::vector<KeyCode>(18, key::Down), "Line 0019", "line 1"},
      {"Down past it moves the view", std::vector<KeyCode>(19, key::Down), "Line 0020", "line 2"},
      {"PgDn twice", {key::PgDn, key::PgDn}, "Line 0037", "line 19"},
      {"End goes to the bottom row", {key::End}, "Line 0019", "line 1"},
      {"End twice to the last line", {key::End, key::End}, "Line 0040", "line 22"},
      {"Ctrl-End, then Down", {key::CtrlEnd, key::Down}, "Line 0040", "line 22"},
      {"Ctrl-PgDn, PgUp", {key::CtrlPgDn, key::PgUp}, "Line 0022", "line 22"},
      {"Ctrl-End, Home", {key::CtrlEnd, key::Home}, "Line 0022", "line 22"},
      {"Ctrl-End, Home twice", {key::CtrlEnd, key::Home, key::Home}, "Line 0001", "line 1"},
      {"Ctrl-End, Ctrl-Home", {key::CtrlEnd, key::CtrlHome}, "Line 0001", "line 1"},
      {"PgDn, PgUp", {key::PgDn, key::PgUp}, "Line 0001", "line 1"},
      {"Ctrl-End, Ctrl-PgUp", {key::CtrlEnd, key::CtrlPgUp}, "Line 0001", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QarvTxtRun run;
    run.File("t.txt", text);
    run.Start();
    run.Open('n');
    for (KeyCode k : c.keys) run.Press(k);
    EXPECT_EQ(run.LineLabel(), std::string(c.label) + "|\n");
    EXPECT_EQ(run.TextRow(0).substr(0, std::string(c.top).size() + 1), std::string(c.top) + " ");
    run.Press(key::Esc);
    run.Quit();
  }
}

TEST(Qarvtxt, AShortTextLeavesTheRowsBelowBlankAndEndGoesToItsLastLine) {
  QarvTxtRun run;
  run.File("t.txt", "one\ntwo\nthree\n");
  run.Start();
  run.Open('n');
  run.Press(key::End);
  EXPECT_EQ(run.LineLabel(), "Line 0003|\n");
  run.Press(key::Down);
  EXPECT_EQ(run.LineLabel(), "Line 0003|\n");
  EXPECT_EQ(run.TextRow(3), std::string(73, ' ') + "|\n");
  EXPECT_EQ(run.TextRow(18), std::string(73, ' ') + "|\n");
  run.Press(key::Home);
  run.Press(key::CtrlEnd);
  EXPECT_EQ(run.LineLabel(), "Line 0003|\n");
  run.Press(key::Esc);
  run.Quit();
}

// The limit of 65,535 bytes: 409 lines of 80 columns in Normal, 102 in
// Title; at 64 columns 511 lines take 65,408 bytes and a 512th would make
// exactly 65,536. The check for Down runs before the move.
TEST(Qarvtxt, TheBlockStopsAtTheSizeLimit) {
  struct Case {
    char letter;
    int width;      // of every line of the text
    int textLines;  // more than the block may hold
    int lines;
    uint16_t header[2];
  };
  for (const Case& c : {Case{'n', 80, 420, 409, {80, 409}}, Case{'t', 80, 420, 102, {160, 204}},
                        Case{'n', 64, 520, 511, {64, 511}}}) {
    SCOPED_TRACE(std::string(1, c.letter) + " at " + std::to_string(c.width));
    QarvTxtRun run;
    run.File("t.txt", Lines(c.textLines, c.width));
    run.Start();
    run.Open(c.letter);
    run.Press(key::Enter);
    run.Press(key::CtrlEnd);
    const std::string count = "You can translate " + std::to_string(c.lines) + " lines";
    ASSERT_TRUE(run.Shows("You have attempted to exceed Qarvel 3's maximum buffer size.")) << run.Screen();
    EXPECT_TRUE(run.Shows(count + ", press  Enter  to continue"));
    if (c.lines == 409) {
      // The box within its frame, in the text window (screen columns 7-72).
      EXPECT_ROWS(" ╔══════════════════════════════════════════════════════════════╗ |\n"
                  " ║                                                              ║ |\n"
                  " ║ You have attempted to exceed Qarvel 3's maximum buffer size. ║ |\n"
                  " ║ You can translate 409 lines, press  Enter  to continue       ║ |\n"
                  " ║                                                              ║ |\n"
                  " ╚══════════════════════════════════════════════════════════════╝ |\n",
                  run.Rows(9, 6, 7, 66));
    }
    const int beeps = run.Beeps();
    run.Press('x');  // only Enter closes the box
    EXPECT_EQ(run.Beeps(), beeps + 1);
    run.Press(key::Enter);
    EXPECT_FALSE(run.Shows("maximum buffer size"));
    EXPECT_EQ(run.LineLabel(), "Line 0" + std::to_string(c.lines) + "|\n");
    run.Press(key::Down);
    EXPECT_TRUE(run.Shows(count));
    run.Press(key::Enter);
    EXPECT_EQ(run.LineLabel(), "Line 0" + std::to_string(c.lines) + "|\n");
    run.Convert();
    run.Press('n');
    const Words words = run.Image("t.img");
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words[0], c.header[0]);
    EXPECT_EQ(words[1], c.header[1]);
    // Every cell a letter: one word each.
    EXPECT_EQ(words.size(), 2u + size_t{c.header[0]} * c.header[1]);
    run.Quit();
  }
}

TEST(Qarvtxt, AWiderLineLowersTheLimitAndLeavingTheWidestLineRaisesIt) {
  {
    SCOPED_TRACE("150 lines of 40 columns, then one of 80, in Title");
    QarvTxtRun run;
    run.File("t.txt", Lines(150, 40) + Lines(1, 80, 'w'));
    run.Start();
    run.Open('t');
    run.Press(key::Enter);
    run.Press(key::CtrlEnd);
    ASSERT_TRUE(run.Shows("You can translate 102 lines")) << run.Screen();
    run.Press(key::Enter);
    EXPECT_EQ(run.LineLabel(), "Line 0150|\n");
    run.Press(key::Esc);
    run.Quit();
  }
  {
    SCOPED_TRACE("a line of 10 columns, then one of 80; Up from the wide one");
    QarvTxtRun run;
    run.File("t.txt", Lines(1, 10) + Lines(1, 80) + Lines(1, 5));
    run.Start();
    run.Open('n');
    run.Press(key::Enter);
    run.Press(key::Down);
    run.Press(key::Up);
    run.Press(key::Up);  // stops at the start line, no message
    EXPECT_FALSE(run.Shows("maximum buffer size"));
    run.Convert();
    run.Press('n');
    EXPECT_EQ(run.Image("t.img"), (Words{10, 1, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78,
                                         0x78, 0x78}));
    run.Quit();
  }
}

// A start line too wide for one line of image (8,192 columns in Title, 8
// bytes each) is refused where it is chosen, in the first block of a file
// and in a later one alike: no image of no rows, nor one of a block's count
// left from before.
TEST(Qarvtxt, AStartLineThatAllowsNoLinesIsRefused) {
  QarvTxtRun run;
  run.File("t.txt", "ab\n" + Lines(1, 8192));
  run.Start();
  run.Open('t');
  for (int block = 0; block < 2; ++block) {
    SCOPED_TRACE(block == 0 ? "first block" : "second block");
    run.Press(key::Down);
    run.Press(key::Enter);
    ASSERT_TRUE(run.Shows("You can translate 0 lines")) << run.Screen();
    run.Press(key::Enter);
    EXPECT_FALSE(run.Shows("maximum buffer size"));
    EXPECT_TRUE(run.Shows("Move the cursor to starting line")) << run.Screen();
    run.Press(key::Enter);  // asks again: the line is still not chosen
    ASSERT_TRUE(run.Shows("You can translate 0 lines"));
    run.Press(key::Enter);
    run.Press(key::Up);
    run.Press(key::Enter);
    run.Convert();
    EXPECT_EQ(run.Image("t.img"), (Words{4, 2, 0x1161, 0x1261, 0x1162, 0x1262, 0x1361, 0x1461,
                                         0x1362, 0x1462}));
    fs::remove(run.dir / "t.img");
    run.Press('y');
    run.Press('t');
  }
  run.Press(key::Esc);
  run.Quit();
}

// An empty line of LF-ended text counts one column wide as a start line.
TEST(Qarvtxt, ABlockMayStartOnAnEmptyLine) {
  QarvTxtRun run;
  run.File("t.txt", "a\n\n\nbc\n");
  run.Start();
  run.Open('n');
  run.Press(key::Down);
  run.Press(key::Enter);
  EXPECT_FALSE(run.Shows("maximum buffer size"));
  run.Press(key::Down);
  EXPECT_FALSE(run.Shows("maximum buffer size"));
  run.Convert();
  run.Press('n');
  EXPECT_EQ(run.Image("t.img"), (Words{1, 2, 0x8001, 0x8001}));
  run.Quit();
}

TEST(Qarvtxt, CtrlTSetsTheTabWidth) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    const char* row;
  };
  const Case cases[] = {
      {"7", {key::CtrlT, key::ForChar('7')}, "a      b"},
      {"1 leaves it", {key::CtrlT, key::ForChar('1')}, "a       b"},
      {"Esc leaves it", {key::CtrlT, key::Esc}, "a       b"},
      {"a letter is passed over, then 3", {key::CtrlT, key::ForChar('q'), key::ForChar('3')},
       "a  b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QarvTxtRun run;
    run.File("t.txt", "a\tb\n");
    run.Start();
    run.Open('n');
    run.Press(c.keys[0]);
    ASSERT_TRUE(run.Shows("Set Tabs to every : 8")) << run.Screen();
    EXPECT_EQ(run.Beeps(), 0);  // no beep in start-line mode
    for (size_t i = 1; i < c.keys.size(); ++i) run.Press(c.keys[i]);
    EXPECT_FALSE(run.Shows("Set Tabs to every"));
    EXPECT_EQ(run.TextRow(0).substr(0, std::string(c.row).size() + 1), std::string(c.row) + " ");
    EXPECT_EQ(run.Beeps(), 0);
    run.Press(key::Esc);
    run.Quit();
  }

  QarvTxtRun run;
  run.File("t.txt", "a\tb\n");
  run.Start();
  run.Open('n');
  run.Press(key::Enter);
  run.Press(key::CtrlT);
  EXPECT_EQ(run.Beeps(), 1);  // in end-line mode it beeps first
  ASSERT_TRUE(run.Shows("Set Tabs to every : 8"));
  run.Press('4');
  EXPECT_EQ(run.TextRow(0).substr(0, 6), "a   b ");
  run.Press(key::Esc);
  run.Quit();
}

TEST(Qarvtxt, EscEndsTheWorkOnTheFileInEachStep) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;  // after Enter on the file
  };
  const Case cases[] = {
      {"in the font window", {key::Esc}},
      {"in start-line mode", {key::ForChar('n'), key::Down, key::Esc}},
      {"in end-line mode", {key::ForChar('n'), key::Enter, key::Down, key::Esc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QarvTxtRun run;
    run.File("t.txt", "one\ntwo\nthree\n");
    run.Start();
    run.Press(key::Enter);
    for (KeyCode k : c.keys) run.Press(k);
    EXPECT_TRUE(run.Shows("Directory  D:\\")) << run.Screen();
    EXPECT_TRUE(run.Shows("t        txt"));
    EXPECT_EQ(textimg::Text.TextBuffer.segment, 0);  // the text is freed
    run.Quit();
    EXPECT_FALSE(fs::exists(run.dir / "t.img"));
  }
}

TEST(Qarvtxt, EscInTheNameWindowKeepsTheBlock) {
  QarvTxtRun run;
  run.File("t.txt", "one\ntwo\n");
  run.ToNameWindow();
  EXPECT_ROWS("D:\\t" + std::string(57, ' ') + "|\n", run.Rows(11, 1, 9, 61));
  run.Press(key::Esc);
  EXPECT_FALSE(run.Shows("accept this output filename"));
  EXPECT_TRUE(run.Shows("Move the cursor to ending line"));
  EXPECT_EQ(run.LineLabel(), "Line 0002|\n");
  run.Convert();  // the same block, written now
  run.Press('n');
  EXPECT_EQ(run.Image("t.img"), (Words{3, 2, 0x6F, 0x6E, 0x65, 0x74, 0x77, 0x6F}));
  run.Quit();
}

// Three blocks of one text: the second asks to overwrite the first's file
// (N, then another name), the third overwrites it (Y).
TEST(Qarvtxt, AnotherBlockAndTheOverwriteQuestion) {
  QarvTxtRun run;
  run.File("t.txt", "ab\ncd\nef\n");
  run.Start();
  run.Open('n');
  run.Press(key::Enter);
  run.Convert();
  EXPECT_EQ(run.Image("t.img"), (Words{2, 1, 0x61, 0x62}));

  const int beeps = run.Beeps();
  run.Press('q');
  EXPECT_EQ(run.Beeps(), beeps + 1);
  run.Press('Y');
  ASSERT_TRUE(run.Shows("Select a Font or press  ESC  to exit"));
  run.Press('b');
  EXPECT_TRUE(run.Shows("Move the cursor to starting line"));
  EXPECT_EQ(run.LineLabel(), "Line 0001|\n");  // where the last block ended
  run.Press(key::Down);
  run.Press(key::Enter);
  run.Press(key::Enter);
  run.Press(key::Enter);  // the proposed name again
  ASSERT_TRUE(run.Shows("This File Exists OverWrite (y/n)")) << run.Screen();
  EXPECT_ROWS("D:\\t.img|\n", run.Rows(11, 1, 9, 8));
  run.Press(key::ForChar('n'));
  EXPECT_TRUE(run.Shows("Press  Enter  to accept this output filename"));
  EXPECT_ROWS("D:\\t   |\n", run.Rows(11, 1, 9, 7));
  run.Press(key::ForChar('2'));
  run.Press(key::Enter);
  ASSERT_TRUE(run.Shows("The Image file has been created"));
  EXPECT_EQ(run.Image("t2.img"), (Words{2, 1, 0x163, 0x164}));
  EXPECT_EQ(run.Image("t.img"), (Words{2, 1, 0x61, 0x62}));

  run.Press('y');
  run.Press('w');
  run.Press(key::Down);
  run.Press(key::Enter);
  run.Press(key::Enter);
  run.Press(key::Enter);
  ASSERT_TRUE(run.Shows("This File Exists OverWrite (y/n)"));
  run.Press(key::ForChar('Y'));
  ASSERT_TRUE(run.Shows("The Image file has been created"));
  EXPECT_EQ(run.Image("t.img"), (Words{4, 1, 0xD65, 0xE65, 0xD66, 0xE66}));
  run.Press(key::Esc);  // no more blocks
  EXPECT_TRUE(run.Shows("t        txt"));
  run.Quit();
}

// The font window of a further block stands where the first one stood, over
// the text, and the "created" box is gone.
TEST(Qarvtxt, TheFontWindowOfAnotherBlockIsWhereTheFirstWas) {
  QarvTxtRun run;
  run.File("t.txt", Lines(19, 70, 'q'));
  run.Start();
  run.Press(key::Enter);
  const std::string first = run.Rows(10, 6, 14, 52);
  ASSERT_NE(first.find("Select a Font"), std::string::npos) << run.Screen();
  run.Press('n');
  run.Press(key::Enter);
  run.Convert();
  run.Press('y');
  EXPECT_ROWS(first, run.Rows(10, 6, 14, 52));
  EXPECT_FALSE(run.Shows("created"));
  // Around the window, the text: row 9, where the "created" box began.
  EXPECT_ROWS(" " + std::string(70, 'q') + "    |\n", run.Rows(9, 1, 2, 75));
  run.Press(key::Esc);
  run.Quit();
}

TEST(Qarvtxt, ATypedNameIsCutToEightCharacters) {
  QarvTxtRun run;
  run.File("t.txt", "a\n");
  fs::create_directories(run.dir / "out");
  run.Start();
  run.Press(key::Down);  // from the folder OUT to the text
  run.Open('n');
  run.Press(key::Enter);
  run.Press(key::Enter);
  run.Repeat(key::Backspace, 4);
  run.console.Type("d:\\out\\longername");
  run.Press(key::Enter);
  ASSERT_TRUE(run.Shows("The Image file has been created")) << run.Screen();
  run.Press('n');
  EXPECT_EQ(run.Image("out/LONGERNA.img"), (Words{1, 1, 0x61}));
  run.Quit();
}

// A file that cannot be made, or not written whole, is reported and the
// block stays chosen, without the "created" box.
TEST(Qarvtxt, AnImageThatCannotBeWrittenLeavesTheBlockChosen) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"d:\\nowhere\\x", "We could not open this file, it was invalid."},
      {"a:\\x", "The Image file could not be written, the disk may be full."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QarvTxtRun run;
    fs::path floppy = run.dir / "floppy";
    fs::create_directories(floppy);
    std::ofstream(floppy / "full.dat", std::ios::binary) << std::string(400 * 1024, 'f');
    run.config.environment["QARV_DRIVE_A"] = "360k:" + floppy.string();
    run.File("t.txt", "ab\n");
    run.Start();
    run.Press(key::Down);  // past the folder FLOPPY
    run.Open('n');
    run.Press(key::Enter);
    run.Press(key::Enter);
    run.Repeat(key::Backspace, 4);
    run.console.Type(c.name);
    run.Press(key::Enter);
    ASSERT_TRUE(run.Shows(c.message)) << run.Screen();
    run.Press(key::Enter);
    EXPECT_FALSE(run.Shows(c.message));
    EXPECT_FALSE(run.Shows("The Image file has been created"));
    EXPECT_TRUE(run.Shows("Move the cursor to ending line"));
    EXPECT_FALSE(fs::exists(floppy / "X.img"));
    run.Convert();  // into D:\t.img
    run.Press('n');
    EXPECT_EQ(run.Image("t.img"), (Words{2, 1, 0x61, 0x62}));
    run.Quit();
  }
}

// Each marked line gives one row with the text the screen shows of it: a
// second CR and what follows a Ctrl-Z are not part of it, and no line of the
// block is lost to them.
TEST(Qarvtxt, EachMarkedLineIsConvertedAsTheScreenShowsIt) {
  QarvTxtRun run;
  run.File("t.txt", "one\r\r\ntwo\x1Aold\r\nthree\nnot marked\n");
  run.Start();
  run.Open('n');
  EXPECT_ROWS("one  |\n"
              "two  |\n"
              "three|\n",
              run.Rows(1, 3, 3, 5));
  run.Press(key::Enter);
  run.Repeat(key::Down, 2);
  run.Convert();
  run.Press('n');
  // Block width 8: the widest line counts its CR and the bytes after its
  // Ctrl-Z.
  EXPECT_EQ(run.Image("t.img"), (Words{8, 3, 'o', 'n', 'e', 0x8005, 't', 'w', 'o', 0x8005, 't', 'h',
                                       'r', 'e', 'e', 0x8003}));
  run.Quit();
}

// Every cell of the screen, its attribute and the cursor.
std::string Cells(const platform::Machine& m) {
  std::string cells(reinterpret_cast<const char*>(m.ScreenCell(0, 0)), 4000);
  return cells + char(m.video.cursorColumn) + char(m.video.cursorRow) + char(m.video.cursorStart) +
         char(m.video.cursorEnd);
}

// An image named on a floppy drive without its disk: Retry, once the disk
// is in, goes on drawing in the selection screen's window, so every later
// screen is the one of the same steps with the disk in from the start.
TEST(Qarvtxt, RetryAfterADiskIsInsertedKeepsTheScreens) {
  std::vector<std::vector<std::string>> screens;
  for (bool diskIn : {true, false}) {
    SCOPED_TRACE(diskIn ? "disk in" : "Retry");
    QarvTxtRun run;
    const fs::path floppy = run.dir.parent_path() / (run.dir.filename().string() + "-floppy");
    if (diskIn) fs::create_directories(floppy);
    run.config.environment["QARV_DRIVE_A"] = "floppy:" + floppy.string();
    run.File("t.txt", "ab\ncd\n");
    run.ToNameWindow();
    run.Repeat(key::Backspace, 4);
    run.console.Type("a:\\x");
    run.Press(key::Enter);
    if (!diskIn) {
      ASSERT_TRUE(run.Shows("Drive not ready. Drive A:")) << run.Screen();
      fs::create_directories(floppy);
      run.Press('r');
    }
    ASSERT_TRUE(run.Shows("The Image file has been created")) << run.Screen();
    std::vector<std::string> steps{run.Screen() + Cells(run.console.machine())};
    run.Press('y');  // the font window
    steps.push_back(run.Screen() + Cells(run.console.machine()));
    run.Press('b');  // the selection again, and a second block
    run.Press(key::Up);
    run.Press(key::Enter);
    steps.push_back(run.Screen() + Cells(run.console.machine()));
    run.Press(key::Esc);
    steps.push_back(run.Screen() + Cells(run.console.machine()));
    run.Quit();
    EXPECT_EQ(run.Image("../" + floppy.filename().string() + "/X.img"),
              (Words{2, 2, 0x61, 0x62, 0x63, 0x64}));
    fs::remove_all(floppy);
    screens.push_back(steps);
  }
  ASSERT_EQ(screens[0].size(), screens[1].size());
  for (size_t i = 0; i < screens[0].size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const std::string& want = screens[0][i];
    const std::string& got = screens[1][i];
    const size_t text = want.size() - 4004;
    EXPECT_ROWS(want.substr(0, text), got.substr(0, got.size() - 4004));
    EXPECT_TRUE(want == got) << "cells, attributes or the cursor differ";
  }
}

TEST(Qarvtxt, LoadFailuresAreShownInTheBrowser) {
  QarvTxtRun run;
  run.File("empty.txt", "");
  run.Start();
  run.Press(key::Enter);
  ASSERT_TRUE(run.Shows(" Error #6 ")) << run.Screen();
  EXPECT_TRUE(run.Shows("This file is of an illegal file size, command canceled."));
  run.Press(key::Enter);
  EXPECT_FALSE(run.Shows("Error #6"));
  EXPECT_TRUE(run.Shows("empty    txt"));
  run.Quit();
}

TEST(Qarvtxt, TooLittleMemoryStopsAtStart) {
  QarvTxtRun run;
  run.config.environment["QARV_DOS_MEMORY"] = "3";
  run.Start();
  ASSERT_TRUE(run.console.Ended()) << run.Screen();
  EXPECT_EQ(run.console.ExitCode(), 0);
  EXPECT_TRUE(run.Shows("QarvTxt QARVTXT - Version 2.00"));
  EXPECT_EQ(run.Rows(4, 1, 0, 49), "There is not enough memory available to continue |\n");
}

}  // namespace
