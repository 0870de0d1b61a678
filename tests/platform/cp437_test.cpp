/*
 * Pins the code page table in both directions and the key codes of typed characters by fixed
 * pairs, with no machine started.
 */
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include "platform/pc/keys.h"

namespace {

TEST(Cp437, GlyphsOfTheControlRangeAndTheUpperHalf) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'},
      {0x1B, U'←'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x82, U'é'}, {0xB3, U'│'},
      {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'}, {0xE1, U'ß'},
      {0xFB, U'√'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Cp437ToUnicode(c.byte), c.glyph) << std::hex << int(c.byte);
    // Bytes 0x00 and 0x20 both show a blank, and the way back gives 0x20.
    EXPECT_EQ(platform::UnicodeToCp437(c.glyph), c.byte == 0 ? 0x20 : c.byte);
  }
  EXPECT_EQ(platform::UnicodeToCp437(U'€'), -1);
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  // Starts at 1, as byte 0 would come back as 0x20.
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(platform::UnicodeToCp437(platform::Cp437ToUnicode(static_cast<uint8_t>(b))), b);
  }
}

TEST(Keys, TypedCharactersCarryTheirScanCodes) {
  struct Case {
    uint8_t character;
    // Scan code in the high byte, character in the low one: 'a' is 0x1E and 0x61. The byte 0x82
    // has scan code 0.
    platform::KeyCode code;
  } cases[] = {
      {'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231}, {'!', 0x0221}, {'\\', 0x2B5C},
      {':', 0x273A}, {' ', 0x3920}, {'/', 0x352F}, {'?', 0x353F}, {0x03, 0x2E03},
      {0x14, 0x1414}, {0x0D, 0x1C0D}, {0x1B, 0x011B}, {0x08, 0x0E08}, {0x09, 0x0F09},
      {'~', 0x297E}, {0x82, 0x0082},
  };
  for (const Case& c : cases) EXPECT_EQ(key::ForChar(c.character), c.code) << c.character;
  EXPECT_EQ(key::AltScan('h'), 0x23);
}

}  // namespace
