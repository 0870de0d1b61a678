// cp437text: a UTF-8 text file as the code page 437 text a DOS program reads.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/pc/cp437.h"

namespace {

// The next character of UTF-8 text at i; -1 for a malformed sequence.
long NextChar(const std::string& s, size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i++]);
  int more = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
  if (more < 0) return -1;
  long ch = more == 0 ? lead : lead & (0x3F >> more);
  for (; more > 0; --more, ++i) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return -1;
    ch = ch << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  return ch;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: cp437text UTF8-TEXT OUT\n"
                 "Writes the text in code page 437, one byte a character. ASCII, tabs and\n"
                 "line ends stay as they are; a character the code page lacks is an error.\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cp437text: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    const long ch = NextChar(text, i);
    // Controls are the text's own bytes, not the glyphs the PC shows for them.
    const int byte = ch >= 0 && ch < 0x80 ? static_cast<int>(ch)
                     : ch > 0 ? platform::UnicodeToCp437(static_cast<char32_t>(ch))
                              : -1;
    if (byte < 0) {
      std::cerr << "cp437text: " << argv[1] << ":" << line << ": no code page 437 byte for it\n";
      return 1;
    }
    if (byte == '\n') ++line;
    out += static_cast<char>(byte);
  }
  std::ofstream(argv[2], std::ios::binary) << out;
  return 0;
}
