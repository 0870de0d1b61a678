// The process's DOS: memory in paragraphs, version and environment, the
// bell, Ctrl-C and Ctrl-Break.
#include <vector>

#include "platform/pc/bios.h"
#include "platform/dos/dos.h"
#include "tests/platform/dos_fixture.h"

namespace {

using testing_support::RunOnMachine;
using testing_support::TestConfig;

TEST(DosMemory, ArenaOfFreeConventionalMemory) {
  struct Case {
    const char* setting;  // QARV_DOS_MEMORY, or "" for the default
    uint16_t largest;     // the arena less one paragraph of header
  };
  const Case cases[] = {{"", 560 * 64 - 1}, {"64", 64 * 64 - 1}, {"640", 640 * 64 - 1}, {"1", 63}};
  for (const auto& c : cases) {
    auto config = TestConfig();
    if (*c.setting) config.environment["QARV_DOS_MEMORY"] = c.setting;
    RunOnMachine([&] {
      uint16_t segment = 0, largest = 0;
      EXPECT_EQ(dos::Allocate(0xFFFF, segment, largest), dos::InsufficientMemory);
      EXPECT_EQ(largest, c.largest) << c.setting;
      ASSERT_EQ(dos::Allocate(largest, segment, largest), dos::Success);
      EXPECT_EQ(dos::Allocate(1, segment, largest), dos::InsufficientMemory);
      EXPECT_EQ(largest, 0);
    }, config);
  }
}

TEST(DosMemory, BlocksFreedAndReused) {
  auto config = TestConfig();
  config.environment["QARV_DOS_MEMORY"] = "64";  // 4,096 paragraphs
  RunOnMachine([&] {
    uint16_t a, b, c, largest = 0;
    ASSERT_EQ(dos::Allocate(100, a, largest), dos::Success);
    ASSERT_EQ(dos::Allocate(100, b, largest), dos::Success);
    EXPECT_EQ(b, a + 101) << "one paragraph of header between blocks";
    ASSERT_EQ(dos::Free(a), dos::Success);
    EXPECT_EQ(dos::Free(a), dos::InvalidBlock);
    EXPECT_EQ(dos::Free(0x1234), dos::InvalidBlock);
    EXPECT_EQ(dos::Allocate(0xFFFF, c, largest), dos::InsufficientMemory);
    EXPECT_EQ(largest, 4096 - 202 - 1);
    // The hole at the start is used first when the block fits it.
    ASSERT_EQ(dos::Allocate(50, c, largest), dos::Success);
    EXPECT_EQ(c, a);
    ASSERT_EQ(dos::Allocate(60, c, largest), dos::Success);
    EXPECT_EQ(c, b + 101);

    // A block's bytes run on across segments, as the installer's buffer does.
    uint8_t* bytes = dos::SegmentBytes(b);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(dos::SegmentBytes(b + 3), bytes + 48);
    bytes[99 * 16 + 15] = 0xAB;
    EXPECT_EQ(dos::SegmentBytes(b + 99)[15], 0xAB);
  }, config);
}

TEST(DosProcess, VersionEnvironmentAndBell) {
  struct Case {
    const char* setting;
    uint8_t major, minor;
  };
  const Case cases[] = {{"", 5, 0}, {"2.11", 2, 11}, {"3.3", 3, 30}, {"6.22", 6, 22}, {"4", 4, 0}};
  for (const auto& c : cases) {
    auto config = TestConfig();
    if (*c.setting) config.environment["QARV_DOS_VERSION"] = c.setting;
    config.environment["QARVQCG"] = "C:\\QARV3";
    RunOnMachine([&] {
      dos::Version v = dos::GetVersion();
      EXPECT_EQ(v.major, c.major) << c.setting;
      EXPECT_EQ(v.minor, c.minor) << c.setting;
      ASSERT_NE(dos::GetEnv("QARVQCG"), nullptr);
      EXPECT_STREQ(dos::GetEnv("QARVQCG"), "C:\\QARV3");
      EXPECT_EQ(dos::GetEnv("QARV3COLORS"), nullptr);
      dos::PutChar(7);
      dos::PutChar('x');
      dos::PutChar(7);
      EXPECT_EQ(platform::pc().beeps, 2);
    }, config);
  }
}

int breaks = 0;
void CountBreak() { ++breaks; }

TEST(DosProcess, BreakRunsTheHandlerAtTheNextDosCall) {
  RunOnMachine([] {
    breaks = 0;
    dos::SetBreakHandler(CountBreak);
    platform::pc().TypeKey(0x2E03);  // Ctrl-C
    platform::pc().TypeKey(0x1E61);  // a
    EXPECT_EQ(breaks, 0) << "nothing happens until DOS is called";
    dos::GetDrive();
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(platform::pc().keyboard.buffer.size(), 1u) << "DOS takes the Ctrl-C";
    dos::GetDrive();
    EXPECT_EQ(breaks, 1);
    bios::RaiseBreak();  // Ctrl-Break, or the line editor's Ctrl-C
    EXPECT_TRUE(dos::InputStatus()) << "the call goes on once the handler returns";
    EXPECT_EQ(breaks, 2);
    EXPECT_FALSE(platform::pc().keyboard.breakPending);
  });
}

// A Ctrl-C typed while a program only reads and writes files reaches DOS
// inside those calls with BREAK ON, within a few pieces of a long copy;
// with BREAK OFF (how the converters run) the calls do not look for it.
TEST(DosProcess, BreakOnLooksForCtrlCDuringReadsAndWrites) {
  dos_test::TempDir dir;
  platform::ScriptedConsole console;
  console.Queue(0x2E03);  // typed at once, delivered at the console's next turn
  size_t writtenOff = 0, writtenOn = 0;
  console.Start(dos_test::Config(dir.path()), [&] {
    breaks = 0;
    dos::SetBreakHandler(CountBreak);
    std::vector<uint8_t> piece(65000, 'x');
    auto copy = [&](size_t& written) {
      uint16_t handle, done;
      EXPECT_EQ(dos::Create("BIG.DAT", 0, handle), dos::Success);
      for (int i = 0; i < 40 && breaks == 0; ++i) {
        dos::Write(handle, piece.data(), 65000, done);
        written += done;
      }
      dos::Close(handle);
    };
    copy(writtenOff);
    EXPECT_EQ(breaks, 0);
    dos::SetBreakChecking(true);
    copy(writtenOn);
    EXPECT_EQ(breaks, 1);
    return 0;
  });
  ASSERT_TRUE(console.Ended());
  EXPECT_EQ(writtenOff, 40u * 65000);
  EXPECT_LE(writtenOn, 5u * 65000);
}

TEST(DosProcess, BreakWithoutHandlerEndsTheProgram) {
  struct Case {
    const char* what;
    void (*raise)();
    void (*call)();
  };
  const Case cases[] = {
      {"Ctrl-C at a file service", [] { platform::pc().TypeKey(0x2E03); },
       [] {
         uint16_t handle;
         dos::Open("C:\\NOPE.TXT", dos::OpenRead, handle);
       }},
      {"Ctrl-Break at input status", [] { bios::RaiseBreak(); }, [] { dos::InputStatus(); }},
  };
  for (const auto& c : cases) {
    bool after = false;
    int code = dos_test::RunForExitCode([&] {
      c.raise();
      c.call();
      after = true;
    }, TestConfig());
    EXPECT_FALSE(after) << c.what;
    EXPECT_EQ(code, 0) << c.what;
  }
  // A handler that ends the program itself, as the installer's does.
  int code = dos_test::RunForExitCode([] {
    dos::SetBreakHandler([] { dos::Exit(0); });
    bios::RaiseBreak();
    dos::GetVersion();
    dos::Exit(9);
  }, TestConfig());
  EXPECT_EQ(code, 0);
}

}  // namespace
