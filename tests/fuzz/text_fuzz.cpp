// The text loader over any file, then one block of it, as the selection
// screen would choose it, rendered in any letter style and tab width; the
// image written must be well formed.
#include <vector>

#include "common/colours.h"
#include "common/dirlist.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/fuzz/fuzz_machine.h"
#include "textimg/image.h"
#include "textimg/styles.h"
#include "textimg/text.h"
#include "tools/inspect_image.h"

// Four leading bytes choose the tab width, the letter style, the lines to skip and the lines to
// render; the rest is the text file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace textimg;
  fuzz::Input in(data, size);
  // The width lies between 2 and 9: a byte of 13 gives 2 + 5 = 7.
  const uint16_t tabWidth = static_cast<uint16_t>(2 + in.Byte() % 8);
  const uint16_t style = static_cast<uint16_t>(in.Byte() % StyleCount);
  const unsigned skipLines = in.Byte();
  const unsigned wantLines = 1u + in.Byte();
  fuzz::FreshScratch();
  const std::string file = in.Rest();
  fuzz::WriteScratch("T.TXT", file);

  // Every message box the loader shows is closed with Enter.
  const std::vector<platform::KeyCode> keys(8, key::Enter);
  const int code = fuzz::RunFuzzed(
      [&] {
        screen::InitVideo();
        common::Colours.ColourMode = 1;
        common::DefaultColours();
        const common::DirEntry entry{"t        txt", 0};
        MakeInputName(entry);
        Text.TabWidth = tabWidth;
        screen::PrintMsg("%t", tabWidth);
        // A file the loader refuses is a valid outcome: the run ends here and must still give exit
        // code 0.
        if (LoadTextFile() != 0) return;
        // The count is tested first, so that count - 1 cannot wrap round on an empty buffer.
        fuzz::Check(Text.TextBuffer.count != 0 && TextBytes()[Text.TextBuffer.count - 1] == '\n',
                    "the loaded text does not end in a line feed");

        // If the text has fewer lines than are to be skipped, the walk stops at the last one, so
        // this stays the start of a real line.
        uint16_t first = 0;
        for (unsigned i = 0; i < skipLines; ++i) {
          const uint16_t next = NextLineStart(first);
          if (next == NoLine) break;
          fuzz::Check(next > first && next < Text.TextBuffer.count, "NextLineStart went astray");
          fuzz::Check(PreviousLineStart(next) == first, "PreviousLineStart is not the way back");
          first = next;
        }
        uint16_t lines = 0;
        uint32_t end = first;
        // The end is the start of the line after the block, or the text's length after the last
        // line. For "ab\ncd\n" with five lines wanted it moves to 3 and then 6, leaving a count of
        // 2.
        while (lines < wantLines && end < Text.TextBuffer.count) {
          const uint16_t next = NextLineStart(static_cast<uint16_t>(end));
          end = next == NoLine ? Text.TextBuffer.count : next;
          ++lines;
        }
        const uint16_t width = BlockWidth(first, static_cast<uint16_t>(end - first));
        const uint32_t cost = uint32_t{StyleBytes(style)} * width;
        // Lines times bytes per line must stay within 65535. With 8 style bytes and a width of 100
        // a line costs 800, so at most 81 lines remain. Dividing avoids an overflow, and the test
        // for zero covers a block of no width.
        if (cost > 0 && lines > 65535 / cost) lines = static_cast<uint16_t>(65535 / cost);

        Styles.LetterStyle = style;
        fuzz::Check(OpenImageFile("OUT.IMG") == 0, "OUT.IMG cannot be opened");
        // Three lines give 2 as the last line, counted from 0. The cut above can leave no lines at
        // all, and 0 - 1 would then become 65535.
        const ImageBlock block{0,     first, static_cast<uint16_t>(lines ? lines - 1 : 0),
                               first, lines, width};
        fuzz::Check(WriteImage(block) == 0, "the image was not written");
        const std::string image = fuzz::ReadScratch("OUT.IMG");
        const tools::ImageInspection inspected =
            tools::InspectImage(std::vector<uint8_t>(image.begin(), image.end()));
        if (!inspected.wellFormed) fuzz::Check(false, inspected.fault.c_str());

        // The same file from memory: the same text, the same image.
        const std::vector<uint8_t> loaded(TextBytes(), TextBytes() + Text.TextBuffer.count);
        // The loaded text was copied into a vector of its own, so it outlives the buffer and can
        // be compared with the second loading.
        FreeTextBuffer();
        bool tooLarge = false;
        fuzz::Check(LoadTextBytes(reinterpret_cast<const uint8_t*>(file.data()),
                                  static_cast<uint32_t>(file.size()), tooLarge) == 0,
                    "the text from memory is refused");
        fuzz::Check(std::vector<uint8_t>(TextBytes(), TextBytes() + Text.TextBuffer.count) == loaded,
                    "the text from memory is another text");
        std::vector<uint8_t> rendered;
        // The block's offsets still fit because the text was just found identical, and the letter
        // style is still the one set for the file.
        RenderImage(block, rendered);
        fuzz::Check(std::string(rendered.begin(), rendered.end()) == image,
                    "the image rendered in memory is not the one written");
        FreeTextBuffer();
      },
      keys);
  fuzz::Check(code == 0, "the run did not end normally");
  return 0;
}
