/*
 * Runs common::LoadColours as the program of a scripted console and checks where the twelve
 * colours and the mode come from: the string in QARV3COLORS, the QARV.QCG file in the directory
 * named by QARVQCG, or the program file qarv.exe. When these are missing or unusable, the program
 * shows colour blocks and waits for y or n. Variables, files and start mode have to be in place
 * before Start. If the program stops at its question, scheme and mode keep their initial values
 * until Answer lets it run to the end.
 */
#include "common/colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/support/screen_expect.h"
#include "tools/colourfiles.h"

namespace {

namespace fs = std::filesystem;
using common::BuiltInColour;
using common::BuiltInMono;

// The two tables share no value and hold no zero, so a comparison tells which one was loaded and
// whether an entry was left untouched.
const uint8_t Custom[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const uint8_t Other[12] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The folder has to exist first because ofstream creates none. The stream is a temporary, so the
// file is flushed and closed when the statement ends, before the program under test opens it.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Title() { screen::PrintMsg("%p%s", 28, 1, " Title "); }

// A converter's start-up on drive D:, a fresh folder, up to its colours.
struct ColourRun {
  platform::MachineConfig config = testing_support::TestConfig();
  // Declared after config because it is initialised from it. It stays at the outer folder even if
  // a test later points config.hostWorkingDir elsewhere.
  fs::path dir = config.hostWorkingDir;
  platform::ScriptedConsole console;
  uint8_t scheme[12] = {};
  // Neither 0 nor 1, so a mode check cannot pass before the program has copied its result.
  uint16_t mode = 0xFFFF;

  ColourRun() { config.environment["QARV_DRIVE_D"] = config.hostWorkingDir; }
  void Set(const std::string& name, const std::string& value) { config.environment[name] = value; }
  void Start() {
    // The body copies the results only after LoadColours has returned. It captures this, so the
    // ColourRun must stay in place while the program waits for a key.
    console.Start(config, [this] {
      screen::InitVideo();
      common::LoadColours(dos::ProgramPath(), Title);
      std::memcpy(scheme, common::Colours.ColourScheme, 12);
      mode = common::Colours.ColourMode;
      return 0;
    });
  }
  bool Asked() {
    return !console.Ended() &&
           platform::ScreenRows(console.machine(), 14, 1).find(
               "Do you see solid blocks of colors above? (y/n)_") != std::string::npos;
  }
  void Answer(char c) { console.Press(key::ForChar(static_cast<uint8_t>(c))); }
};

// Builds the mode letter followed by a comma and three digits per value: Env('C', {1, 2}) gives
// "C,001,002". Twelve values of up to three digits make 1 + 12 * 4 = 49 characters.
std::string Env(char mode, const std::vector<int>& values) {
  std::string s(1, mode);
  for (int v : values) {
    char group[8];
    std::snprintf(group, sizeof group, ",%03d", v);
    s += group;
  }
  return s;
}

// An entry is one byte, so 300 arrives as 300 - 256 = 44 instead of being refused. The QARVQCG
// directory does not exist, yet no question appears, as the string alone is enough.
TEST(LoadColours, EnvironmentStringTakesTheValuesAsGiven) {
  ColourRun run;
  run.Set("QARV3COLORS", Env('M', {300, 71, 71, 23, 23, 30, 31, 112, 17, 112, 79, 112}));
  run.Set("QARVQCG", "D:\\NOWHERE");
  run.Start();
  ASSERT_TRUE(run.console.Ended());
  EXPECT_EQ(run.mode, 0);
  const uint8_t want[12] = {44, 71, 71, 23, 23, 30, 31, 112, 17, 112, 79, 112};
  EXPECT_EQ(0, std::memcmp(run.scheme, want, 12));
}

TEST(LoadColours, AMalformedEnvironmentStringRunsTheTestAndNeverLooksFurther) {
  std::string good = Env('C', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // The full string has 49 characters, so these are one digit short, one digit long, a lower-case
  // mode letter before an otherwise good rest, and an empty value. The good QARV.QCG written below
  // must not be used instead.
  for (const std::string& value : {good.substr(0, 48), good + "0", std::string("c").append(good, 1), std::string()}) {
    ColourRun run;
    WriteFile(run.dir / "cfg" / "QARV.QCG", tools::MakeQcg(1, Custom));
    run.Set("QARV3COLORS", value);
    run.Set("QARVQCG", "D:\\CFG");
    run.Start();
    ASSERT_TRUE(run.Asked()) << value;
    run.Answer('n');
    ASSERT_TRUE(run.console.Ended());
    EXPECT_EQ(run.mode, 0);
    EXPECT_EQ(0, std::memcmp(run.scheme, BuiltInMono, 12));
  }
}

TEST(LoadColours, ConfigurationFileWithOrWithoutTrailingBackslash) {
  for (const char* value : {"D:\\CFG", "D:\\CFG\\", "d:\\cfg"}) {
    ColourRun run;
    WriteFile(run.dir / "cfg" / "QARV.QCG", tools::MakeQcg(0, Custom));
    run.Set("QARVQCG", value);
    run.Start();
    ASSERT_TRUE(run.console.Ended()) << value;
    EXPECT_EQ(0, std::memcmp(run.scheme, Custom, 12)) << value;
    EXPECT_EQ(run.mode, 0);  // the file's mode byte is only checked
  }
}

TEST(LoadColours, ConfigurationFileFailuresRunTheTest) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"check word 0x0100", tools::MakeQcg(1, Custom, 0x0100)},
      {"mode byte 2", tools::MakeQcg(2, Custom)},
      {"three bytes", {1, 2, 3}},
      {"no file", {}},
  };
  for (const Case& c : cases) {
    ColourRun run;
    // Empty bytes mean that no file is written, not that an empty one is.
    if (!c.bytes.empty()) WriteFile(run.dir / "QARV.QCG", c.bytes);
    run.Set("QARVQCG", "D:\\");
    run.Start();
    ASSERT_TRUE(run.Asked()) << c.what;
    run.Answer('Y');
    ASSERT_TRUE(run.console.Ended());
    EXPECT_EQ(run.mode, 1) << c.what;
    EXPECT_EQ(0, std::memcmp(run.scheme, BuiltInColour, 12)) << c.what;
  }
}

TEST(LoadColours, AShortConfigurationFileKeepsTheEntriesItDoesNotReach) {
  ColourRun run;
  auto bytes = tools::MakeQcg(1, Custom);
  bytes.resize(108);  // six of the twelve entries
  // Entries are one byte each, so 108 bytes with six entries put the table at offset 102. A cut
  // table is no failure: no question appears, and the other six entries stay 0.
  WriteFile(run.dir / "QARV.QCG", bytes);
  run.Set("QARVQCG", "D:\\");
  run.Start();
  ASSERT_TRUE(run.console.Ended());
  const uint8_t want[12] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(run.scheme, want, 12));
}

// Mode 1 takes the first table given to MakeProgramFile, mode 0 the second. No variable for
// colours is set, so the values can come only from qarv.exe.
TEST(LoadColours, ProgramFileNextToTheProgramChoosesItsTableByMode) {
  for (uint8_t mode : {0, 1}) {
    ColourRun run;
    WriteFile(run.dir / "qarv.exe", tools::MakeProgramFile(mode, Custom, Other));
    run.Start();
    ASSERT_TRUE(run.console.Ended());
    EXPECT_EQ(run.mode, mode);
    EXPECT_EQ(0, std::memcmp(run.scheme, mode ? Custom : Other, 12));
    EXPECT_TRUE(run.console.machine().CursorHidden());
  }
}

TEST(LoadColours, UnderDos2TheProgramFileIsLookedForInTheCurrentDirectory) {
  ColourRun run;
  WriteFile(run.dir / "sub" / "qarv.exe", tools::MakeProgramFile(1, Custom, Other));
  // The constructor has already mapped D: to the outer folder, so this makes sub the current
  // directory of that drive, not its root. DOS 2 does not hand a program its own path.
  run.config.hostWorkingDir = (run.dir / "sub").string();
  run.Set("QARV_DOS_VERSION", "2.11");
  run.Start();
  ASSERT_TRUE(run.console.Ended());
  EXPECT_EQ(0, std::memcmp(run.scheme, Custom, 12));
}

TEST(LoadColours, ProgramFileFailuresRunTheTest) {
  auto good = tools::MakeProgramFile(1, Custom, Other);
  auto noMarker = good;
  noMarker[300] = 0;
  auto badMode = good;
  // The sum is offset 343, the mode byte within the block that starts at 300; 7 is neither of the
  // two modes.
  badMode[300 + 4 + 9 + 20 + 10] = 7;
  auto cut = good;
  cut.resize(300 + 4 + 9 + 20 + 200);  // the block is short
  // The marker behind 2100 near misses: the search gives up first.
  std::vector<uint8_t> late(2100 + good.size() - 300, 0xFF);
  // Moves the block from offset 300 to 2100 unchanged, so its distance from the start is the only
  // thing that can make the load fail.
  std::copy(good.begin() + 300, good.end(), late.begin() + 2100);
  int n = 0;
  for (const auto* bytes : {&noMarker, &badMode, &cut, &late}) {
    ColourRun run;
    WriteFile(run.dir / "qarv.exe", *bytes);
    run.Start();
    ASSERT_TRUE(run.Asked()) << "case " << n++;
    run.Answer('n');
    EXPECT_EQ(0, std::memcmp(run.scheme, BuiltInMono, 12));
  }
}

// The blocks are blanks coloured by attributes with equal foreground and background, such as 0x44.
// They start at columns 27, 38 and 49, five wide and six apart. A wrong key beeps once and leaves
// the question open.
TEST(ColourTest, ShowsTheBlocksAndTakesOnlyYOrN) {
  ColourRun run;
  run.Start();
  ASSERT_TRUE(run.Asked());
  auto& m = run.console.machine();
  EXPECT_ROWS("     |\n", platform::ScreenRows(m, 10, 1, 27, 5));
  EXPECT_ROWS("RRRRR      BBBBB      GGGGG|\n",
              platform::AttrRows(m, 10, 1, {{0x44, 'R'}, {0x11, 'B'}, {0x22, 'G'}, {0x07, ' '}}, 27, 27));
  EXPECT_ROWS("       Red       Blue       Green|\n", platform::ScreenRows(m, 12, 1, 21, 33));
  EXPECT_NE(platform::ScreenRows(m, 1, 1).find(" Title "), std::string::npos);
  int beeps = m.beeps;
  run.Answer('x');
  run.Answer('1');
  EXPECT_EQ(m.beeps, beeps + 2);
  EXPECT_FALSE(run.console.Ended());
  run.Answer('y');
  ASSERT_TRUE(run.console.Ended());
  EXPECT_EQ(run.mode, 1);
}

TEST(ColourTest, MonochromeShowsTheBlocksInReverse) {
  ColourRun run;
  // Mode 7 is the PC's monochrome text mode, where the three blocks share the reverse attribute
  // 0x70.
  run.config.startMode = 7;
  run.Start();
  ASSERT_TRUE(run.Asked());
  EXPECT_ROWS("RRRRR      RRRRR      RRRRR|\n",
              platform::AttrRows(run.console.machine(), 10, 1, {{0x70, 'R'}, {0x07, ' '}}, 27, 27));
  run.Answer('N');
}

}  // namespace
