// QARVTXT itself in tmux: a block of the sample C source converted in the
// Wide style, as a person would do it, and the image file found written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/screen_expect.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

TEST(QarvtxtInTmux, ConvertsABlockOfTheSampleSource) {
  fs::path dir = testing_support::TestConfig().hostWorkingDir;
  fs::copy_file(fs::path(QARV_SAMPLE_TEXTS) / "wordfreq.c", dir / "wordfreq.c");

  testing_support::Tmux tmux;
  ASSERT_TRUE(tmux.Start("QARV_DRIVE_D=" + dir.string() +
                             " QARV3COLORS=" + testing_support::BuiltInColours + " " +
                             QARV_QARVTXT,
                         dir.string()));
  ASSERT_TRUE(tmux.WaitFor("wordfreq c")) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Select a Font or press")) << tmux.Screen();
  tmux.Send("w");
  ASSERT_TRUE(tmux.WaitFor("Input File: wordfreq.c")) << tmux.Screen();
  // A C source gets tab stops every 4 columns.
  EXPECT_TRUE(tmux.WaitFor("║     char word[MAXWORD];")) << tmux.Screen();
  tmux.Send("Down Down Down Down Down Down Down Enter");
  ASSERT_TRUE(tmux.WaitFor("Move the cursor to ending line")) << tmux.Screen();
  tmux.Send("Down Down Down Enter");
  ASSERT_TRUE(tmux.WaitFor("D:\\wordfreq")) << tmux.Screen();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("The Image file has been created")) << tmux.Screen();
  tmux.Send("n");
  ASSERT_TRUE(tmux.WaitFor("to quit QARVTXT")) << tmux.Screen();
  tmux.Send("F10");
  ASSERT_TRUE(tmux.WaitFor("exit 0")) << tmux.Screen();

  // Lines 8 to 11: "{", two declarations after a tab and an empty line;
  // the widest is 4 + 24 columns, two cells each.
  std::ifstream in(dir / "wordfreq.img", std::ios::binary);
  ASSERT_TRUE(in) << "no image file";
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  ASSERT_GE(bytes.size(), 8u);
  const auto word = [&bytes](size_t i) {
    return static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8;
  };
  EXPECT_EQ(word(0), 2 * 28);
  EXPECT_EQ(word(1), 4);
  EXPECT_EQ(word(2), 0x0D7B);  // the left half of a wide "{"
  EXPECT_EQ(word(3), 0x0E7B);
}

// The accented sample as Linux writes it (UTF-8) and as a DOS editor wrote
// it (code page 437) shows the same letters.
TEST(QarvtxtInTmux, ShowsAUtf8TextAsWritten) {
  for (const char* sample : {"accents.txt", "accents.dos"}) {
    fs::path dir = testing_support::TestConfig().hostWorkingDir;
    fs::copy_file(fs::path(QARV_SAMPLE_TEXTS) / sample, dir / sample);

    testing_support::Tmux tmux;
    ASSERT_TRUE(tmux.Start("QARV_DRIVE_D=" + dir.string() +
                               " QARV3COLORS=" + testing_support::BuiltInColours + " " +
                               QARV_QARVTXT,
                           dir.string()));
    ASSERT_TRUE(tmux.WaitFor("accents")) << tmux.Screen();
    tmux.Send("Enter");
    ASSERT_TRUE(tmux.WaitFor("Select a Font or press")) << tmux.Screen();
    tmux.Send("n");
    EXPECT_TRUE(tmux.WaitFor("Menu du jour, Café Zürich")) << sample << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Müsli mit Äpfeln, Öl und Übergröße"))
        << sample << tmux.Screen();
    tmux.Send("Escape");
    ASSERT_TRUE(tmux.WaitFor("to quit QARVTXT")) << tmux.Screen();
    tmux.Send("F10");
    ASSERT_TRUE(tmux.WaitFor("exit 0")) << tmux.Screen();
  }
}

}  // namespace
