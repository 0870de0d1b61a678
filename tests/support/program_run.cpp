/*
 * Drives a scripted console through a program and collects what it shows. Start and each Press end
 * in Saw, which adds the current screen to seen while keepScreens is set; ExpectShownInOrder
 * searches that history, so keepScreens must be set before Start for the first screen to count.
 */
#include "tests/support/program_run.h"

#include <gtest/gtest.h>

#include "platform/pc/keys.h"

namespace testing_support {

void ProgramRun::Start(const platform::ProgramEntry& entry) {
  console.Start(config, entry);
  EXPECT_EQ(console.StartError(), "");
  Saw();
}

void ProgramRun::Press(platform::KeyCode key) {
  console.Press(key);
  Saw();
}

void ProgramRun::Repeat(platform::KeyCode key, int times) {
  for (int i = 0; i < times; ++i) Press(key);
}

void ProgramRun::Type(const std::string& text) {
  for (char c : text) Press(c);
}

void ProgramRun::ExpectEnd(int code) {
  ASSERT_TRUE(console.Ended()) << Screen();
  EXPECT_EQ(console.ExitCode(), code);
}

void ProgramRun::ExpectShownInOrder(const std::vector<const char*>& texts) {
  size_t at = 0;
  for (const char* text : texts) {
    at = seen.find(text, at);
    EXPECT_NE(at, std::string::npos) << "never shown: " << text << "\nlast screen:\n" << Screen();
    if (at == std::string::npos) break;
    // After a match at 120 the next search begins at 121, so a text listed twice must be found
    // twice.
    ++at;
  }
}

void ProgramRun::Saw() {
  if (keepScreens) seen += Screen();
}

ConverterRun::ConverterRun(const char* programName) {
  config.environment["QARV_DRIVE_D"] = dir.string();
  config.environment["QARV3COLORS"] = BuiltInColours;
  config.programName = programName;
}

}  // namespace testing_support
