/*
 * Checks the image inspector from both sides: a rendered image has to come back as readable text
 * with the right size and style counts, and damaged images have to be refused with the exact
 * offset and reason. The damaged ones are built by hand, mostly as words that Bytes lays out low
 * byte first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/screen_expect.h"
#include "tests/textimg/textimg_fixture.h"
#include "textimg/styles.h"
#include "tools/inspect_image.h"

namespace {

using tools::InspectImage;

std::vector<uint8_t> Bytes(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

// Wide style makes two cells of each character, so 5 columns become 10. The four visible
// characters give four cells each of styles 0x0D and 0x0E; blanks carry no style. In the text,
// blanks at the end of a row are dropped and 0x9C becomes a UTF-8 pound sign.
TEST(InspectImage, ShowsARenderedImageAsText) {
  std::vector<uint16_t> words;
  testing_support::RunOnMachine([&] {
    textimg_test::LoadText("Ab \x9C\r\n\n\xAE\n");
    words = textimg_test::Render(textimg::StyleWide, 0, 3, 5);
  });
  tools::ImageInspection im = InspectImage(Bytes(words));
  ASSERT_TRUE(im.wellFormed) << im.fault;
  EXPECT_EQ(im.width, 10);
  EXPECT_EQ(im.height, 3);
  EXPECT_EQ(im.styleCells[0x0D], 4u);
  EXPECT_EQ(im.styleCells[0x0E], 4u);
  EXPECT_TRUE(im.notes.empty());
  EXPECT_EQ(tools::ImageText(im), "AAbb  \xC2\xA3\xC2\xA3\n\n??\n");
}

// Offsets count bytes from the start of the file, and the header takes 4. In the run past the row,
// 0x41 is at 4 and the run at 6; 1 + 3 cells exceed the width of 3. Cases with an odd number of
// bytes are spelled out, as Bytes only yields pairs.
TEST(InspectImage, FaultsOfTheRows) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* fault;
  } cases[] = {
      {"short header", {3, 0, 1}, "offset 0: the header is cut short: 3 of its 4 bytes"},
      {"run of 0", Bytes({2, 1, 0x8000}), "offset 4: row 0: a run of 0 blanks"},
      {"run past the row", Bytes({3, 2, 0x41, 0x8003, 0x8003}),
       "offset 6: row 0: a run of 3 blanks from cell 1 passes the row's end at 3"},
      {"unknown style", Bytes({1, 1, 0x0241}),
       "offset 4: row 0: cell 0x0241 has the unknown style code 0x02"},
      {"styled blank", Bytes({1, 1, 0x0D20}), "offset 4: row 0: cell 0x0D20: a style code on a blank"},
      {"rows end early", Bytes({2, 2, 0x8002, 0x41}),
       "offset 8: row 1: the file ends after 1 of its 2 cells"},
      {"words after the last row", Bytes({2, 1, 0x8002, 0x41}),
       "offset 6: 2 bytes follow the last row"},
      {"odd last byte", {1, 0, 1, 0, 0x41, 0, 7}, "offset 6: 1 bytes follow the last row"},
  };
  for (const Case& c : cases) {
    tools::ImageInspection im = InspectImage(c.bytes);
    EXPECT_FALSE(im.wellFormed) << c.what;
    EXPECT_EQ(im.fault, c.fault) << c.what;
  }
}

}  // namespace
