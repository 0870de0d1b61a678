/*
 * Gives tests a machine to run on and readable comparisons of its screen. TestConfig makes a fresh
 * folder for each configuration, and RunOnMachine runs a body on a scripted console with one. Rows
 * and Attrs read the machine that platform::pc() gives, and RowsMatch compares such text glyph by
 * glyph.
 */
#include "tests/support/screen_expect.h"

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <sstream>
#include <vector>

namespace testing_support {

namespace {

// Splits UTF-8 text into lines of characters (each a UTF-8 sequence).
std::vector<std::vector<std::string>> Glyphs(const std::string& text) {
  std::vector<std::vector<std::string>> lines(1);
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC4 is below 0xE0, so 2 bytes; 0xE2 is below 0xF0, so 3.
    // Later bytes are not checked, so the text must be valid UTF-8.
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::string g = text.substr(i, n);
    i += n;
    if (g == "\n") {
      lines.emplace_back();
    } else {
      lines.back().push_back(g);
    }
  }
  // A closing newline opens an empty last line, dropped here: "ab\n" gives one line, not two.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

::testing::AssertionResult RowsMatch(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  auto want = Glyphs(expected);
  auto got = Glyphs(actual);
  std::ostringstream out;
  out << "screen rows differ (^ marks the columns)\n";
  size_t rows = std::max(want.size(), got.size());
  for (size_t r = 0; r < rows; ++r) {
    std::string w, g, marks;
    const auto* wl = r < want.size() ? &want[r] : nullptr;
    const auto* gl = r < got.size() ? &got[r] : nullptr;
    size_t cols = std::max(wl ? wl->size() : 0, gl ? gl->size() : 0);
    bool differs = false;
    for (size_t c = 0; c < cols; ++c) {
      // A glyph past the end of a row is empty and differs even from a blank: "ab" against "ab "
      // marks the third column. It is printed as a blank so that the marks stay aligned.
      std::string a = wl && c < wl->size() ? (*wl)[c] : "";
      std::string b = gl && c < gl->size() ? (*gl)[c] : "";
      w += a.empty() ? " " : a;
      g += b.empty() ? " " : b;
      marks += a == b ? ' ' : '^';
      differs |= a != b;
    }
    out << "expected " << w << "\n";
    out << "actual   " << g << "\n";
    if (differs) out << "         " << marks << "\n";
  }
  return ::testing::AssertionFailure() << out.str();
}

std::string Rows(int firstRow, int count, int firstColumn, int width) {
  return platform::ScreenRows(platform::pc(), firstRow, count, firstColumn, width);
}

std::string Attrs(int firstRow, int count, const std::map<uint8_t, char>& legend,
                  int firstColumn, int width) {
  return platform::AttrRows(platform::pc(), firstRow, count, legend, firstColumn, width);
}

namespace {

// The folders TestConfig made, removed when the test binary ends.
struct MadeFolders {
  std::vector<std::filesystem::path> paths;
  ~MadeFolders() {
    // With an error code remove_all reports a failure instead of throwing out of a destructor, and
    // the other folders still get their turn.
    std::error_code ignored;
    for (const auto& p : paths) std::filesystem::remove_all(p, ignored);
  }
};

}  // namespace

platform::MachineConfig TestConfig() {
  static MadeFolders made;
  static int counter = 0;
  platform::MachineConfig config;
  // The process id keeps test binaries running side by side apart, the counter the calls within
  // one: process 812 makes qarv-test-812-1, then qarv-test-812-2.
  auto dir = std::filesystem::temp_directory_path() /
             ("qarv-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::create_directories(dir);
  made.paths.push_back(dir);
  config.hostWorkingDir = dir.string();
  config.programName = "TEST.EXE";
  return config;
}

void RunOnMachine(const std::function<void()>& body, const platform::MachineConfig& config) {
  platform::ScriptedConsole console;
  console.Start(config, [&body] {
    body();
    return 0;
  });
  EXPECT_TRUE(console.Ended()) << "the test body waited for a key that was not typed\n"
                               << platform::ScreenRows(console.machine(), 0, 25);
  EXPECT_EQ(console.Failure(), "");
}

}  // namespace testing_support
