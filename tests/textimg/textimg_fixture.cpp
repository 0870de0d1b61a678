/*
 * Moves texts and images between the tests and the emulated DOS disk, and leads a program through
 * the error boxes it waits in. LoadText and Render work within a program run on the shared Text
 * and Styles, so a text must be loaded before it is rendered. RunClosingBoxes starts such a run
 * and reads each box off the screen.
 */
#include "tests/textimg/textimg_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/console/scripted.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "textimg/image.h"
#include "textimg/text.h"

namespace textimg_test {

void PutFile(const char* name, const std::string& bytes) {
  uint16_t handle = 0;
  ASSERT_EQ(dos::Create(name, 0, handle), dos::Success) << name;
  // The DOS write count has 16 bits, so long texts go in pieces: 70,000 bytes as 32,768, 32,768
  // and 4,464. Empty input still leaves an empty file.
  for (size_t at = 0; at < bytes.size(); at += 32768) {
    const auto n = static_cast<uint16_t>(std::min<size_t>(32768, bytes.size() - at));
    uint16_t done = 0;
    ASSERT_EQ(dos::Write(handle, bytes.data() + at, n, done), dos::Success);
    // On a full disk DOS reports success with a smaller count.
    ASSERT_EQ(done, n);
  }
  ASSERT_EQ(dos::Close(handle), dos::Success);
}

std::string GetFile(const char* name) {
  std::string bytes;
  uint16_t handle = 0;
  if (dos::Open(name, dos::OpenRead, handle) != dos::Success) return bytes;
  char buffer[4096];
  uint16_t done = 0;
  while (dos::Read(handle, buffer, sizeof buffer, done) == dos::Success && done > 0) {
    bytes.append(buffer, done);
  }
  dos::Close(handle);
  return bytes;
}

std::vector<uint16_t> Words(const std::string& bytes) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Low byte first: 41 0B becomes 0x0B41. The casts keep bytes from 0x80 up from being
    // sign-extended.
    words.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                          static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return words;
}

void LoadText(const std::string& text, uint16_t tabWidth) {
  PutFile("T.TXT", text);
  std::strcpy(textimg::Text.InputFileName, "T.TXT");
  ASSERT_EQ(textimg::LoadTextFile(), 0);
  textimg::Text.TabWidth = tabWidth;
}

std::vector<uint16_t> Render(uint16_t style, uint16_t first, uint16_t lines, uint16_t width) {
  EXPECT_EQ(textimg::OpenImageFile("OUT.IMG"), 0);
  textimg::Styles.LetterStyle = style;
  // The value first goes in as a byte offset, while line numbers run from 0 to lines - 1. At least
  // one line is needed, as 0 would wrap to 65535.
  const textimg::ImageBlock block{0, first, static_cast<uint16_t>(lines - 1), first, lines, width};
  EXPECT_EQ(textimg::WriteImage(block), 0);
  return Words(GetFile("OUT.IMG"));
}

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// One row's glyphs as UTF-8, without the row's closing bar.
std::string RowText(const platform::Machine& machine, int row, int column, int width) {
  std::string text = platform::ScreenRows(machine, row, 1, column, width);
  return text.substr(0, text.rfind('|'));
}

}  // namespace

std::vector<Box> RunClosingBoxes(const std::function<void()>& body,
                                 const platform::MachineConfig& config) {
  std::vector<Box> boxes;
  platform::ScriptedConsole console;
  console.Start(config, [&body] {
    body();
    return 0;
  });
  // The console stops where the program waits for a key; Enter lets it run on to the next box or
  // its end.
  while (!console.Ended()) {
    // The error frame stands at columns 7-72 of rows 11-15; its title from
    // column 10, the text from column 10 of row 12.
    std::string title = RowText(console.machine(), 11, 10, 20);
    title = Trim(title.substr(0, title.find("\xE2\x95\x90")));  // up to the border's line
    if (title.rfind("Error", 0) != 0) {
      ADD_FAILURE() << "a wait without a box:\n" << platform::ScreenRows(console.machine(), 0, 25);
      break;
    }
    boxes.push_back({title, Trim(RowText(console.machine(), 12, 10, 61))});
    console.Press(key::Enter);
  }
  return boxes;
}

}  // namespace textimg_test
