/*
 * Runs a small key-echoing program under the scripted console and checks when control returns to
 * the test. Start, Press and Type come back once the program waits for another key, so the screen
 * can be read between steps; queued keys are delivered by Run instead. The last test types
 * straight into the machine's keyboard buffer.
 */
#include "platform/console/scripted.h"

#include <gtest/gtest.h>

#include "platform/pc/bios.h"
#include "platform/pc/keys.h"
#include "tests/support/screen_expect.h"

namespace {

using platform::pc;

// Writes each key's character at the top left, polls the keyboard once
// between keys as a long job would, and ends on Esc with the count of keys.
int EchoKeys() {
  int n = 0;
  for (;;) {
    platform::KeyCode k = bios::ReadKey();
    if (k == key::Esc) return n;
    // A text cell is two bytes, character first, so key n lands in column n of the top row: 'a' at
    // offset 0, 'b' at offset 2.
    uint8_t* cell = bios::VideoMemory(0xB800, static_cast<uint16_t>(n * 2));
    cell[0] = static_cast<uint8_t>(k);
    ++n;
    platform::KeyCode waiting;
    bios::PeekKey(waiting);
  }
}

TEST(ScriptedConsole, EachPressReturnsAtTheNextWait) {
  platform::ScriptedConsole console;
  console.Start(testing_support::TestConfig(), EchoKeys);
  EXPECT_FALSE(console.Ended());
  console.Type("ab");
  EXPECT_EQ(platform::ScreenRows(console.machine(), 0, 1, 0, 3), "ab |\n");
  console.Press(key::Esc);
  ASSERT_TRUE(console.Ended());
  EXPECT_EQ(console.ExitCode(), 2);
  // The machine stays as the program left it.
  EXPECT_EQ(platform::ScreenRows(console.machine(), 0, 1, 0, 2), "ab|\n");
}

TEST(ScriptedConsole, AConditionalKeyIsTypedAtThePollWhereItHolds) {
  platform::ScriptedConsole console;
  console.Start(testing_support::TestConfig(), EchoKeys);
  console.Queue('x');
  console.Queue('y');
  // Column 1 holds 'y' only after both queued keys are echoed, so exit code 2 shows that Esc came
  // after them.
  console.QueueWhen(
      key::Esc, [](const platform::Machine& m) { return m.ScreenChar(1, 0) == 'y'; },
      "y is shown");
  console.Run();
  ASSERT_TRUE(console.Ended());
  EXPECT_EQ(console.ExitCode(), 2);
  EXPECT_EQ(console.Failure(), "");
}

TEST(ScriptedConsole, AWaitWhoseKeyCannotComeFailsWithTheScreen) {
  platform::ScriptedConsole console;
  console.Start(testing_support::TestConfig(), EchoKeys);
  console.Queue('q');
  // This condition never holds, so Run must end the waiting program itself and put both the label
  // and the echoed 'q' in the failure text.
  console.QueueWhen(
      key::Esc, [](const platform::Machine&) { return false; }, "never");
  console.Run();
  ASSERT_TRUE(console.Ended());
  EXPECT_NE(console.Failure().find("never"), std::string::npos);
  EXPECT_NE(console.Failure().find("q"), std::string::npos);
}

TEST(ScriptedConsole, AProgramStillWaitingIsEndedWithTheConsole) {
  auto console = std::make_unique<platform::ScriptedConsole>();
  console->Start(testing_support::TestConfig(), EchoKeys);
  EXPECT_FALSE(console->Ended());
  console.reset();  // must not hang
}

TEST(ScriptedConsole, F12IsTheConsolesAndAFullBufferBeeps) {
  testing_support::RunOnMachine([] {
    pc().TypeKey(key::F12);
    EXPECT_TRUE(pc().keyboard.buffer.empty());
    // One press more than the buffer holds: the last is dropped with the single beep, which also
    // shows that F12 made none.
    for (size_t i = 0; i < platform::KeyBufferSize + 1; ++i) pc().TypeKey('z');
    EXPECT_EQ(pc().keyboard.buffer.size(), platform::KeyBufferSize);
    EXPECT_EQ(pc().beeps, 1);
  });
}

}  // namespace
