// The list control in both modes and the README viewer's line rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "install/abort.h"
#include "install/layout.h"
#include "install/list.h"
#include "install/state.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/install/install_fixture.h"
#include "tests/support/screen_expect.h"

namespace install_test {
namespace {

using namespace install;

// Items over texts the test keeps.
struct Items {
  // Items points into texts and into its own vector, so an Items has to outlive the list built
  // from it, and a copy would still link to the strings and nodes of the original.
  explicit Items(std::vector<std::string> names) : texts(std::move(names)), items(texts.size()) {
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].text = texts[i].c_str();
      items[i].next = i + 1 < items.size() ? &items[i + 1] : nullptr;
    }
  }
  // Taking the address of element 0 is not allowed on an empty vector, so no names give a null
  // head, which is how the empty list reaches InitList.
  ListItem* head() { return items.empty() ? nullptr : &items[0]; }
  // Must stay declared before items: members are initialised in this order, and items takes its
  // length from texts once names has been moved from.
  std::vector<std::string> texts;
  std::vector<ListItem> items;
};

// Adding 100 and dropping the first digit keeps a leading zero: 7 becomes 107, then "07". From 100
// entries on the names would repeat, as 200 also gives "00".
std::vector<std::string> Models(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("Model " + std::to_string(100 + i).substr(1));
  return names;
}

// A printer list row as shown: a blank, 40 columns of text, a blank.
std::string ListRow(const std::string& text) {
  // text may have at most 40 bytes; a longer one would wrap the unsigned subtraction round to a
  // huge length.
  return " " + text + std::string(40 - text.size(), ' ') + " |\n";
}

TEST(ListTest, PagesAndEndsOfASelectionList) {
  Items models(Models(25));
  // Static, so that the help callback can count without capturing anything; it is set back to 0
  // because its value outlives one run of the test.
  static int helpCalls;
  helpCalls = 0;
  ListBox* box = nullptr;
  ListItem* chosen = nullptr;
  Machine m;
  Session s;
  s.Start(m, [&] {
    DrawInstallTitle();
    box = InitList(models.head(), 19, 12, 40, 10, 0);
    chosen = RunList(box, [] { ++helpCalls; }, "Select Printer");
  });
  ASSERT_FALSE(s.Ended());
  std::string top = "┌", bottom = "└";
  // Appended one at a time because the line character takes several bytes in UTF-8, so the string
  // constructor that repeats a single char cannot make the edge.
  for (int i = 0; i < 42; ++i) top += "─", bottom += "─";
  EXPECT_ROWS(" " + top + "┐ |\n", s.Rows(11, 1, 16, 46));
  EXPECT_ROWS(" " + bottom + "┘ |\n", s.Rows(22, 1, 16, 46));
  // The first 42 columns of ListRow leave off its row end, so that the frame's right side can
  // follow.
  EXPECT_ROWS(" │" + ListRow("Model 00").substr(0, 42) + "│ |\n", s.Rows(12, 1, 16, 46));

  struct Step {
    KeyCode key;
    int current, first;
  };
  // Each step starts from where the one before it left the list. With 25 entries in 10 rows the
  // last possible first row is 15, so End gives 24 and 15, and PgUp then takes 10 from both. Up at
  // the top stays there. Esc goes back to the first entry and does not end the list.
  const Step steps[] = {
      {key::PgDn, 10, 10}, {key::End, 24, 15}, {key::PgUp, 14, 5}, {key::Up, 13, 5},
      {key::Home, 0, 0},   {key::Up, 0, 0},    {key::Down, 1, 0},  {key::End, 24, 15},
      {key::Esc, 0, 0},    {key::Down, 1, 0},
  };
  for (const Step& step : steps) {
    s.Press(step.key);
    ASSERT_FALSE(s.Ended());
    EXPECT_EQ(box->current, step.current) << step.key;
    EXPECT_EQ(box->first, step.first) << step.key;
    std::string shown, attrs;
    for (int i = 0; i < 10; ++i) {
      char name[16];
      // first is at most 15 in the table, so all ten rows hold a model and no blank row has to be
      // expected.
      std::snprintf(name, sizeof name, "Model %02d", step.first + i);
      shown += ListRow(name);
      attrs += std::string(42, step.first + i == step.current ? 'R' : '.') + "|\n";
    }
    EXPECT_ROWS(shown, s.Rows(12, 10, 18, 42)) << step.key;
    EXPECT_ROWS(attrs, s.Attrs(12, 10, 18, 42)) << step.key;
  }
  s.Press(key::AltH);
  EXPECT_EQ(helpCalls, 1);
  EXPECT_NE(s.Rows(5, 1).find(" Select Printer "), std::string::npos);
  EXPECT_NE(s.Rows(24, 1).find("Alt-H"), std::string::npos);
  s.Press(key::Enter);
  ASSERT_TRUE(s.Ended());
  // The result is the caller's own node, not a copy. The last step left the highlight on entry 1,
  // and Alt-H did not move it.
  EXPECT_EQ(chosen, &models.items[1]);
}

TEST(ListTest, LetterMovesToTheNextEntryWithIt) {
  Items models({"Epson FX", "Epson LQ", "HP Laserjet", "IBM Graphics"});
  ListBox* box = nullptr;
  Machine m;
  Session s;
  s.Start(m, [&] {
    box = InitList(models.head(), 19, 12, 40, 10, 0);
    RunList(box, nullptr, "Select Printer");
  });
  s.Press(key::Down);
  // The search begins after the current entry, goes round the end and ignores case: from entry 1,
  // 'e' finds entry 0 and 'E' then finds 1. A letter with one match stays on it, and one with no
  // match leaves the highlight alone.
  const std::pair<char, int> steps[] = {
      {'e', 0}, {'E', 1}, {'z', 1}, {'h', 2}, {'h', 2}, {'E', 0}, {'i', 3}, {'1', 3},
  };
  for (const auto& [letter, current] : steps) {
    s.Press(key::ForChar(static_cast<uint8_t>(letter)));
    EXPECT_EQ(box->current, current) << letter;
  }
}

TEST(ListTest, ShortAndEmptyLists) {
  Items two({"Short", std::string(45, 'L') + "end"});
  Items none({});
  // Starts as a real item, so that the null checked below must have come from RunList.
  ListItem* fromEmpty = &two.items[0];
  Machine m;
  Session s;
  s.Start(m, [&] {
    // An empty list returns without waiting for a key; otherwise the second list would not be on
    // the screen before the first key press.
    fromEmpty = RunList(InitList(none.head(), 19, 12, 40, 10, 0), nullptr, "Select Printer");
    RunList(InitList(two.head(), 19, 12, 40, 10, 0), nullptr, "Select Printer");
  });
  EXPECT_EQ(fromEmpty, nullptr);
  // The second text has 48 characters and is cut at 40 columns, so its "end" does not show.
  EXPECT_ROWS(ListRow("Short") + ListRow(std::string(40, 'L')) + ListRow(""),
              s.Rows(12, 3, 18, 42));
  s.Press(key::End);
  // Already on the last entry, PgDn has nowhere to go: the highlight stays in row 13.
  s.Press(key::PgDn);
  EXPECT_EQ(s.Attrs(13, 1, 18, 42), std::string(42, 'R') + "|\n");
}

// The destination with a README, and the installer's state for it.
Machine ReadmeMachine(const std::string& readme) {
  Machine m;
  m.Drive('C', "fixed:{c}");
  m.StartIn("c");
  WriteFile(m.Folder("c/QARV3") / "README", readme);
  return m;
}

// A firstInstall of 1 makes ViewReadme open the file at once; 0 makes it ask first.
void HardDiskDestination(uint16_t firstInstall) {
  std::strcpy(Installer.StartupDir, "C:\\");
  SetDestination("C:\\QARV3");
  Installer.FirstInstall = firstInstall;
}

// The README viewer over the title, the destination C:\QARV3.
void StartViewer(Session& s, const Machine& m, uint16_t firstInstall) {
  s.Start(m, [firstInstall] {
    HardDiskDestination(firstInstall);
    DrawInstallTitle();
    ViewReadme();
  });
}

// A README viewer row: a blank, 68 columns, a blank.
std::string ViewRow(const std::string& text) {
  // Cutting before padding keeps the subtraction below from wrapping, so unlike ListRow this takes
  // text of any length.
  std::string shown = text.substr(0, 68);
  return " " + shown + std::string(68 - shown.size(), ' ') + " |\n";
}

// A line of exactly 131 characters, or of twice that, ends where its line
// feed stands: no empty line follows it.
TEST(ListTest, AReadmeLineOfExactly131CharactersIsOneLine) {
  std::string line131(131, 'x'), line262;
  // The letter changes from a to b at index 131, so the row where the second piece begins shows
  // exactly where the cut was made.
  for (int i = 0; i < 262; ++i) line262 += static_cast<char>('a' + i / 131);
  Machine m = ReadmeMachine(line131 + "\r\n" + line262 + "\r\nafter\r\n");
  Session s;
  StartViewer(s, m, 1);
  ASSERT_FALSE(s.Ended());
  EXPECT_ROWS(ViewRow(line131) + ViewRow(std::string(131, 'a')) + ViewRow(std::string(131, 'b')) +
                  ViewRow("after") + ViewRow("") + ViewRow(""),
              s.Rows(6, 6, 5, 70));
  s.Press(key::Esc);
  EXPECT_TRUE(s.Ended());
}

TEST(ListTest, ReadmeLinesAreCutAt131AndShownTo68) {
  std::string longLine;
  // The 200 characters become pieces of 131 and 69. As 131 is five alphabets and one letter, the
  // second piece begins with b; its 69th character falls outside the 68 columns.
  for (int i = 0; i < 200; ++i) longLine += static_cast<char>('a' + i % 26);
  Machine m = ReadmeMachine("First line\r\n" + longLine + "\r\nA\ttab\r\nlast, without line feed");
  Session s;
  StartViewer(s, m, 1);
  ASSERT_FALSE(s.Ended());
  // The tab takes one column and is not expanded. That row is written out by hand because ViewRow
  // counts bytes: the three-byte circle would leave its padding two columns short.
  const std::string screen = ViewRow("First line") + ViewRow(longLine.substr(0, 131)) +
                             ViewRow(longLine.substr(131)) + " A○tab" + std::string(64, ' ') + "|\n" + ViewRow("last, without line feed") + ViewRow("") + ViewRow("");
  EXPECT_ROWS(screen, s.Rows(6, 7, 5, 70));
  EXPECT_EQ(s.Attrs(6, 6, 5, 70), [] {
    std::string a;
    for (int i = 0; i < 6; ++i) a += std::string(70, '.') + "|\n";
    return a;
  }()) << "nothing is highlighted";
  EXPECT_NE(s.Rows(5, 1).find(" View Readme "), std::string::npos);
  EXPECT_NE(s.Rows(24, 1).find("to view file"), std::string::npos);
  // The viewer marks its line with the hardware cursor instead of a highlight, so the cursor must
  // be visible here and hidden again after Esc.
  EXPECT_FALSE(s.machine().CursorHidden());
  EXPECT_EQ(s.machine().video.cursorRow, 6);
  EXPECT_EQ(s.machine().video.cursorColumn, 5);
  s.Press(key::Enter);
  EXPECT_FALSE(s.Ended()) << "Enter does nothing in the viewer";
  // The whole file fits in the window, so Down moves the cursor from row 6 to row 8 and the text
  // stays still.
  s.Press(key::Down);
  s.Press(key::Down);
  EXPECT_EQ(s.machine().video.cursorRow, 8);
  EXPECT_ROWS(screen, s.Rows(6, 7, 5, 70));
  s.Press(key::Esc);
  ASSERT_TRUE(s.Ended());
  EXPECT_TRUE(s.machine().CursorHidden());
  EXPECT_NE(s.Rows(24, 1).find("Ctrl-C"), std::string::npos);
}

TEST(ListTest, ReadmeScrollsOnceTheCursorReachesTheEdge) {
  std::string readme;
  // These lines end in a bare line feed, without the carriage return the other tests use.
  for (int i = 0; i < 30; ++i) readme += "Line " + std::to_string(i) + "\n";
  Machine m = ReadmeMachine(readme);
  Session s;
  s.Start(m, [] {
    HardDiskDestination(1);
    ViewReadme();
  });
  // The window is rows 6 to 22, 17 lines. Sixteen Downs bring the cursor to the last row with
  // nothing scrolled; the seventeenth scrolls by one. At End the 31 lines leave 31 - 17 = 14 as
  // the first one shown.
  for (int i = 0; i < 16; ++i) s.Press(key::Down);
  EXPECT_EQ(s.machine().video.cursorRow, 22);
  EXPECT_ROWS(ViewRow("Line 0"), s.Rows(6, 1, 5, 70));
  s.Press(key::Down);
  EXPECT_EQ(s.machine().video.cursorRow, 22);
  EXPECT_ROWS(ViewRow("Line 1"), s.Rows(6, 1, 5, 70));
  s.Press(key::End);  // 30 lines and the empty one after them
  EXPECT_ROWS(ViewRow("Line 14"), s.Rows(6, 1, 5, 70));
  EXPECT_ROWS(ViewRow(""), s.Rows(22, 1, 5, 70));
  s.Press(key::Esc);
  EXPECT_TRUE(s.Ended());
}

TEST(ListTest, EmptyReadmeShowsOneEmptyLine) {
  Machine m = ReadmeMachine("");
  Session s;
  s.Start(m, [] {
    HardDiskDestination(1);
    ClearContent();
    // Puts x's where the first viewer row will be, so a blank row proves that the viewer wrote its
    // empty line over them.
    screen::PrintMsg("%p%r%g", 5, 6, 70, 'x');
    ViewReadme();
  });
  EXPECT_ROWS(ViewRow(""), s.Rows(6, 1, 5, 70));
  s.Press(key::Down);
  EXPECT_EQ(s.machine().video.cursorRow, 6);
  s.Press(key::Esc);
  EXPECT_TRUE(s.Ended());
}

TEST(ListTest, AddingPrintersAsksFirst) {
  // Both answers get a new machine and session: n returns without showing the file, y opens it,
  // and the Enter before either must leave the question standing.
  for (KeyCode answer : {key::ForChar('n'), key::ForChar('y')}) {
    Machine m = ReadmeMachine("Read me\r\n");
    Session s;
    StartViewer(s, m, 0);
    EXPECT_NE(s.Rows(7, 1).find("Would you like to view the README file? (Y/N):"),
              std::string::npos);
    s.Press(key::Enter);  // not an answer
    s.Press(answer);
    if (answer == key::ForChar('n')) {
      EXPECT_TRUE(s.Ended());
    } else {
      ASSERT_FALSE(s.Ended());
      EXPECT_ROWS(ViewRow("Read me"), s.Rows(6, 1, 5, 70));
      s.Press(key::Esc);
      EXPECT_TRUE(s.Ended());
    }
  }
}

TEST(ListTest, ReadmeFailuresShowTheirBoxes) {
  struct Case {
    const char* what;
    // False removes the README that ReadmeMachine has written.
    bool file;
    // Given to SetPoolSize before the viewer starts. The missing-file case keeps the default size,
    // so that lack of memory cannot be what stops it.
    size_t pool;
    const char* box;
  };
  const Case cases[] = {
      {"missing", false, DefaultPoolSize, "The README file was not found!"},
      {"no memory", true, 100, "Not enough memory to view readme file."},
  };
  for (const Case& c : cases) {
    Machine m = ReadmeMachine("text\r\n");
    if (!c.file) fs::remove(m.Folder("c/QARV3") / "README");
    Session s;
    size_t pool = c.pool;
    s.Start(m, [pool] {
      HardDiskDestination(1);
      SetPoolSize(pool);
      ViewReadme();
    });
    ASSERT_FALSE(s.Ended()) << c.what;
    EXPECT_NE(s.Rows(20, 1).find(c.box), std::string::npos) << c.what << "\n" << s.Rows(19, 4);
    // The box waits for a key, and after it ViewReadme returns to its caller instead of ending in
    // the viewer.
    s.Press(key::Enter);
    EXPECT_TRUE(s.Ended()) << c.what;
  }
}

TEST(ListTest, FloppyDestinationWaitsForTheDiskWithTheReadme) {
  Machine m;
  m.Drive('A', "floppy:{other}|{program}");
  m.Drive('C', "fixed:{c}");
  m.StartIn("c");
  m.Folder("other");
  WriteFile(m.Folder("program") / "README", "On the program disk\r\n");
  Session s;
  s.Start(m, [] {
    std::strcpy(Installer.StartupDir, "C:\\");
    SetDestination("A:\\");
    Installer.FloppyTarget = 1;
    Installer.FirstInstall = 1;
    ViewReadme();
  });
  EXPECT_NE(s.Rows(15, 1).find("Place your new Program Disk in drive A: and press  Enter :"),
            std::string::npos)
      << s.Rows(15, 1);
  s.Press(key::Enter);
  EXPECT_NE(s.Rows(20, 1).find("Incorrect disk!  Place the correct disk in the drive."),
            std::string::npos);
  // Enter looks at the drive again; with the same disk still in it, the same message has to come
  // back.
  s.Press(key::Enter);
  EXPECT_NE(s.Rows(20, 1).find("Incorrect disk!"), std::string::npos);
  // F12 puts in the next disk of the set but does not answer the prompt; the Enter after it makes
  // the installer look for the README again.
  s.Press(key::F12);
  s.Press(key::Enter);
  ASSERT_FALSE(s.Ended());
  EXPECT_ROWS(ViewRow("On the program disk"), s.Rows(6, 1, 5, 70));
  s.Press(key::Esc);
  EXPECT_TRUE(s.Ended());
}

}  // namespace
}  // namespace install_test
