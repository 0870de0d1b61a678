// Screen expectations as readable text, and machines for tests to run on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/console/scripted.h"
#include "platform/pc/machine.h"

namespace testing_support {

// Compares rows as ScreenRows/AttrRows give them; a failure shows the
// expected and the actual rows with the differing columns marked.
::testing::AssertionResult RowsMatch(const std::string& expected, const std::string& actual);

#define EXPECT_ROWS(expected, actual) \
  EXPECT_TRUE(::testing_support::RowsMatch((expected), (actual)))

// The rows of the running program's screen.
std::string Rows(int firstRow, int count, int firstColumn = 0, int width = 80);
std::string Attrs(int firstRow, int count, const std::map<uint8_t, char>& legend,
                  int firstColumn = 0, int width = 80);

// The converters' built-in colour scheme as QARV3COLORS gives it: with it
// set, no run stops at the colour test.
inline constexpr char BuiltInColours[] = "C,071,071,071,023,023,030,031,112,017,112,079,112";

// A machine whose C: is the host's file system and whose start directory is
// a fresh temporary folder.
platform::MachineConfig TestConfig();

// Runs body as the program of a fresh machine, to the end; keys it reads
// must have been typed (platform::pc().TypeKey) first.
void RunOnMachine(const std::function<void()>& body,
                  const platform::MachineConfig& config = TestConfig());

}  // namespace testing_support
