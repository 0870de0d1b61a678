/*
 * Decodes an image file in one pass, expanding blank runs into a full grid of cells while counting
 * words, runs and styles, and stops at the first fault. InspectImagePath drives the work: it reads
 * the file, has InspectImage check it, and sends either the fault to err or ImageReport's text to
 * out. StyleName is both the test for a valid style and the label in the report, so each style
 * InspectImage counts has a name to print.
 */
#include "tools/inspect_image.h"
#include "tools/inspect_common.h"

#include <cstdio>
#include <sstream>

#include "textimg/image.h"
#include "textimg/styles.h"

namespace tools {

namespace {

// The style codes the six letter styles write.
const char* StyleName(unsigned code) {
  // A nullptr makes InspectImage reject the cell, so a case added here also widens what counts as
  // well formed. ImageReport streams the name unchecked and relies on that.
  switch (code) {
    case 0x00: return "normal";
    case 0x01: return "bold";
    case 0x0B: return "high, upper half";
    case 0x0C: return "high, lower half";
    case 0x0D: return "wide, left half";
    case 0x0E: return "wide, right half";
    case 0x0F: return "fat, left half";
    case 0x10: return "fat, right half";
    case 0x11: return "title, top left";
    case 0x12: return "title, top right";
    case 0x13: return "title, bottom left";
    case 0x14: return "title, bottom right";
    default: return nullptr;
  }
}

// The code page 437 byte of a character code of the product's set.
uint8_t SourceByte(uint8_t code) {
  // Codes from 0x80 index the table from its start, 0x80 giving entry 0; those past its end come
  // out as '?'.
  if (code >= 0x80 && code < 0x80 + sizeof textimg::SpecialCharTable) {
    return textimg::SpecialCharTable[code - 0x80];
  }
  return code < 0x80 ? code : '?';
}

}  // namespace

ImageInspection InspectImage(const std::vector<uint8_t>& bytes) {
  ImageInspection im;
  if (bytes.size() < 4) {
    return Fault(im, At(0) + "the header is cut short: " + std::to_string(bytes.size()) +
                         " of its 4 bytes");
  }
  im.width = Get16(bytes, 0);
  im.height = Get16(bytes, 2);
  // The 64-bit factor keeps the product from wrapping: 65535 x 65535 cells would take
  // 8,589,672,450 bytes. Being over the limit earns a note and decoding goes on, as for 200 x 164
  // cells with 65,600 bytes.
  const uint64_t gridBytes = 2ull * im.width * im.height;
  if (gridBytes > 65535) {
    im.notes.push_back(At(0) + std::to_string(im.width) + " x " + std::to_string(im.height) +
                       " cells take " + std::to_string(gridBytes) +
                       " bytes, more than the 65535 an image may");
  }
  size_t at = 4;
  bool plainBlankNoted = false;
  for (uint32_t r = 0; r < im.height; ++r) {
    const std::string where = "row " + std::to_string(r) + ": ";
    uint32_t filled = 0;
    // filled counts cells, not words, since one run word can fill many. A width of 0 reads no
    // words at all.
    while (filled < im.width) {
      // Asking for two bytes also catches a single odd byte at the end.
      if (at + 2 > bytes.size()) {
        return Fault(im, At(at) + where + "the file ends after " + std::to_string(filled) +
                             " of its " + std::to_string(im.width) + " cells");
      }
      const uint16_t word = Get16(bytes, at);
      ++im.words;
      if (word & textimg::RunWord) {
        const uint32_t n = word & 0x7FFF;
        if (n == 0) return Fault(im, At(at) + where + "a run of 0 blanks");
        // Tested before the insert, so cells never outgrows the row: at width 80 with 78 filled, a
        // run of 3 would reach 81 and is refused.
        if (filled + n > im.width) {
          return Fault(im, At(at) + where + "a run of " + std::to_string(n) +
                               " blanks from cell " + std::to_string(filled) +
                               " passes the row's end at " + std::to_string(im.width));
        }
        ++im.runWords;
        im.cells.insert(im.cells.end(), n, textimg::BlankCell);
        filled += n;
      } else {
        const unsigned style = word >> 8;
        if (!StyleName(style)) {
          return Fault(im, At(at) + where + "cell " + Hex(word, 4) + " has the unknown style code " +
                               Hex(style, 2));
        }
        // Thus 0x0120 is refused, while 0x0020 passes and at most earns the note below.
        if ((word & 0xFF) == 0x20 && style != 0) {
          return Fault(im, At(at) + where + "cell " + Hex(word, 4) +
                               ": a style code on a blank");
        }
        // Only the first such blank is noted, so an image full of them gives one line.
        if (word == textimg::BlankCell && !plainBlankNoted) {
          im.notes.push_back(At(at) + where + "a blank written as a cell, not as a run");
          plainBlankNoted = true;
        }
        ++im.styleCells[style];
        im.cells.push_back(word);
        ++filled;
      }
      at += 2;
    }
  }
  // The loop never moves at past the end, so the subtraction cannot wrap.
  if (at != bytes.size()) {
    return Fault(im, At(at) + std::to_string(bytes.size() - at) + " bytes follow the last row");
  }
  im.wellFormed = true;
  return im;
}

std::string ImageText(const ImageInspection& image) {
  return CellsAsText(
      image.cells, image.width, image.height, [](uint8_t code) { return SourceByte(code); },
      [](uint8_t code) { return code == 0x20; });
}

std::string ImageReport(const std::string& name, const ImageInspection& im, bool factsOnly) {
  std::ostringstream out;
  // The byte count covers the rows alone; the 4-byte header comes on top of it.
  out << name << ": image file (.img)\n"
      << "  width " << im.width << " cells, height " << im.height << " rows, cells "
      << im.cells.size() << "\n"
      << "  rows " << im.words << " words (" << 2 * im.words << " bytes), " << im.runWords
      << " of them blank runs\n";
  for (unsigned code = 0; code < 256; ++code) {
    if (im.styleCells[code] == 0) continue;
    out << "  style " << Hex(code, 2) << " (" << StyleName(code) << "): " << im.styleCells[code]
        << " cells\n";
  }
  for (const auto& note : im.notes) out << "  note: " << note << "\n";
  if (!factsOnly) out << ImageText(im);
  return out.str();
}

int InspectImagePath(const std::string& path, bool factsOnly, std::ostream& out,
                     std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, err)) return 2;
  ImageInspection im = InspectImage(bytes);
  if (!im.wellFormed) {
    err << path << ": not a well-formed image file: " << im.fault << "\n";
    return 1;
  }
  out << ImageReport(path, im, factsOnly);
  return 0;
}

}  // namespace tools
