/*
 * Shows a grid of cells by two routes that share LookOf, which turns a cell into a glyph, an
 * attribute, boldness and a part of a stretched letter. ColourText writes the result as terminal
 * text. For a PNG file, LoadConsoleFont fills a ConsoleFont, Pixels draws each cell with it
 * through GlyphPixel, and WritePng stores the pixels. Without QARV_PNG the font loader and the PNG
 * writer only set an error and return false.
 */
#include "tools/inspect_picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef QARV_PNG
#include <png.h>
#include <zlib.h>
#endif

#include "platform/pc/cp437.h"
#include "textimg/styles.h"

namespace tools {

namespace {

// The 16 colours of the PC's text modes.
constexpr uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The code page 437 byte of a character code of the product's set.
uint8_t SourceByte(uint8_t code) {
  if (code >= 0x80 && code < 0x80 + sizeof textimg::SpecialCharTable) {
    return textimg::SpecialCharTable[code - 0x80];
  }
  return code < 0x80 ? code : '?';
}

// Blue-green-red to ANSI's red-green-blue: bits 0 and 2 swap.
unsigned Ansi(unsigned colour) { return (colour & 2) | (colour & 1) << 2 | (colour & 4) >> 2; }

}  // namespace

CellLook LookOf(const Picture& p, uint32_t x, uint32_t y) {
  // A cell beyond the end of cells reads as a plain blank, so a short vector is not overrun.
  const size_t i = size_t{y} * p.width + x;
  const uint16_t cell = i < p.cells.size() ? p.cells[i] : 0x0020;
  CellLook look;
  const uint8_t low = static_cast<uint8_t>(cell), high = static_cast<uint8_t>(cell >> 8);
  // A chart's character is already a code page 437 byte and skips SourceByte. A high byte of 0
  // leaves the default attribute 0x07.
  if (!p.image) {
    look.glyph = low;
    if (high) look.attribute = high;
    return look;
  }
  look.glyph = SourceByte(low);
  switch (high) {
    case 0x01: look.bold = true; break;
    case 0x0B: case 0x0C: look.down = 2; look.partY = high - 0x0B; break;
    // A fat letter is a bold wide one, hence the fall through. The low bit of the distance from
    // 0x0D gives the half: 0x0F is 2 away, the left half, and 0x10 is 3 away, the right.
    case 0x0F: case 0x10: look.bold = true; [[fallthrough]];
    case 0x0D: case 0x0E: look.across = 2; look.partX = (high - 0x0D) & 1; break;
    // The distance from 0x11 holds the column in bit 0 and the row in bit 1: 0x13 gives 2, so
    // partX 0 and partY 1, the bottom left.
    case 0x11: case 0x12: case 0x13: case 0x14:
      look.across = look.down = 2;
      look.partX = (high - 0x11) & 1;
      look.partY = (high - 0x11) >> 1;
      break;
    default: break;
  }
  return look;
}

std::string ColourText(const Picture& p) {
  std::string out;
  for (uint32_t y = 0; y < p.height; ++y) {
    // current starts empty on each row because the row before ended with a reset, so the first
    // cell must set its attributes again.
    std::string shown, current;
    for (uint32_t x = 0; x < p.width; ++x) {
      const CellLook look = LookOf(p, x, y);
      const unsigned fg = look.attribute & 15, bg = (look.attribute >> 4) & 7;
      // The leading 0 clears bold and blink left by the cell before. Attribute 0x1E gives
      // foreground 14, so 90 + Ansi(6) = 93, and background 1, so 40 + Ansi(1) = 44.
      std::string sgr = "\x1b[0;" + std::to_string((fg >= 8 ? 90 : 30) + Ansi(fg & 7)) + ";" +
                        std::to_string(40 + Ansi(bg));
      if (look.bold) sgr += ";1";
      if (look.attribute & 0x80) sgr += ";5";
      sgr += "m";
      // Only where the attributes change.
      if (sgr != current) shown += current = sgr;
      // A tall letter shows in its upper cell; its lower one stays blank.
      uint8_t glyph = look.partY ? 0x20 : look.glyph;
      if (look.across == 2) {
        // The terminal's own wide letters: the full-width form in the left
        // cell covers the right one too.
        const bool fullWidth = glyph >= 0x21 && glyph <= 0x7E;
        // The full-width forms run parallel to ASCII from 0x21: 'A' (0x41) becomes 0xFF21. Other
        // glyphs have no such form here and go out one column wide.
        if (look.partX == 0 && fullWidth) {
          platform::AppendUtf8(shown, 0xFF01 + (glyph - 0x21));
          continue;
        }
        if (look.partX == 1 && x > 0) {
          const CellLook left = LookOf(p, x - 1, y);
          const uint8_t leftGlyph = left.partY ? 0x20 : left.glyph;
          // This must match the test by which the left cell wrote a full-width form. Only then is
          // this column already covered; otherwise a blank is written to keep the later columns in
          // place.
          if (left.across == 2 && left.partX == 0 && leftGlyph >= 0x21 && leftGlyph <= 0x7E) continue;
          glyph = 0x20;
        }
      }
      platform::AppendUtf8(shown, platform::Cp437ToUnicode(glyph));
    }
    out += shown + "\x1b[0m\n";
  }
  return out;
}

bool LoadConsoleFont(const std::string& path, ConsoleFont& font, std::string& error) {
#ifndef QARV_PNG
  (void)font;
  error = path + ": this build reads no gzipped console font (it has no libpng and zlib)";
  return false;
#else
  // gzread passes a file that is not gzipped through unchanged, so one path serves both kinds.
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) {
    error = path + ": " + std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::vector<uint8_t> b;
  uint8_t block[65536];
  int n;
  while ((n = gzread(in, block, sizeof block)) > 0) b.insert(b.end(), block, block + n);
  gzclose(in);
  // Little-endian, with no bounds check of its own: it is called only once 32 bytes are known to
  // be there. The top byte is cast before its shift, as shifting it as an int could reach the sign
  // bit.
  auto get32 = [&](size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<uint32_t>(b[at + 3]) << 24;
  };
  uint32_t count = 0, size = 0, start = 0;
  bool table = false, psf2 = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    count = (b[2] & 1) ? 512 : 256;
    table = b[2] & 2;
    font.height = b[3];
    font.width = 8;
    start = 4;
  } else if (b.size() >= 32 && get32(0) == 0x864AB572) {
    psf2 = true;
    start = get32(8);
    table = get32(12) & 1;
    count = get32(16);
    size = get32(20);
    font.height = get32(24);
    font.width = get32(28);
  } else {
    error = path + ": not a PSF console font";
    return false;
  }
  font.bytesPerRow = (font.width + 7) / 8;
  if (!psf2) size = font.height * font.bytesPerRow;
  // The glyph size must agree with the shape: 9 x 16 pixels need 2 bytes per row, so 32. The end
  // of the glyphs is summed in 64 bits because the header's 32-bit numbers could wrap.
  if (font.width == 0 || font.height == 0 || size != font.height * font.bytesPerRow ||
      uint64_t{start} + uint64_t{count} * size > b.size()) {
    error = path + ": a PSF font cut short or of an unknown shape";
    return false;
  }
  font.glyphs.assign(b.begin() + start, b.begin() + start + size_t{count} * size);
  size_t at = start + size_t{count} * size;
  // The table follows the glyphs, with one entry per glyph in the same order. If it ends early,
  // the remaining glyphs get no character.
  for (uint32_t g = 0; table && g < count && at < b.size(); ++g) {
    bool sequence = false;  // a sequence of several characters names no single one
    if (psf2) {
      // 0xFF ends an entry and 0xFE starts a sequence; neither byte occurs in UTF-8, so they
      // cannot be taken for text.
      while (at < b.size() && b[at] != 0xFF) {
        if (b[at] == 0xFE) { sequence = true; ++at; continue; }
        // One UTF-8 character.
        char32_t ch = b[at];
        // The lead byte tells how many bytes follow: E2 96 88 has two more, and 0x02, 0x16 and
        // 0x08 join to 0x2588.
        int more = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : ch >= 0xC0 ? 1 : 0;
        ch &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        ++at;
        for (; more > 0 && at < b.size(); --more) ch = ch << 6 | (b[at++] & 0x3F);
        // emplace keeps the first glyph listed for a character; later duplicates are ignored.
        if (!sequence) font.glyphOf.emplace(ch, g);
      }
      ++at;
    } else {
      // The same scheme in 16-bit units: 0xFFFF ends the entry and 0xFFFE starts a sequence.
      for (; at + 1 < b.size(); at += 2) {
        const uint16_t ch = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
        if (ch == 0xFFFF) break;
        if (ch == 0xFFFE) sequence = true;
        else if (!sequence) font.glyphOf.emplace(ch, g);
      }
      at += 2;
    }
  }
  // Without a table the glyphs are taken to be in code page 437 order; those past the first 256
  // cannot be reached.
  if (!table) {
    for (uint32_t g = 0; g < count && g < 256; ++g) font.glyphOf.emplace(platform::Cp437ToUnicode(static_cast<uint8_t>(g)), g);
  }
  return true;
#endif
}

bool GlyphPixel(const ConsoleFont& font, uint8_t cp437, uint32_t x, uint32_t y) {
  auto it = font.glyphOf.find(platform::Cp437ToUnicode(cp437));
  // If the font lacks a question mark too, the pixel counts as unset and the cell shows only its
  // background.
  if (it == font.glyphOf.end()) it = font.glyphOf.find(U'?');
  if (it == font.glyphOf.end() || x >= font.width || y >= font.height) return false;
  const size_t row = size_t{it->second} * font.height * font.bytesPerRow + size_t{y} * font.bytesPerRow;
  // The leftmost pixel is the highest bit: x = 9 tests 0x40 in the row's second byte.
  return font.glyphs[row + x / 8] & (0x80 >> (x % 8));
}

std::vector<uint32_t> Pixels(const Picture& p, const ConsoleFont& font) {
  const uint32_t w = p.width * font.width, h = p.height * font.height;
  std::vector<uint32_t> pixels(size_t{w} * h);
  for (uint32_t cy = 0; cy < p.height; ++cy) {
    for (uint32_t cx = 0; cx < p.width; ++cx) {
      const CellLook look = LookOf(p, cx, cy);
      // Bit 7, which ColourText turns into blinking, has no effect on the drawing.
      const uint32_t fg = Palette[look.attribute & 15], bg = Palette[(look.attribute >> 4) & 7];
      for (uint32_t y = 0; y < font.height; ++y) {
        for (uint32_t x = 0; x < font.width; ++x) {
          // The cell's part of the glyph, stretched; bold doubles each
          // stroke one pixel to the right, as the PC's bold fonts do.
          const uint32_t gx = (x + look.partX * font.width) / look.across;
          // For a lower half in a 16-pixel font, y = 3 gives (3 + 16) / 2 = 9, and each glyph row
          // is drawn twice.
          const uint32_t gy = (y + look.partY * font.height) / look.down;
          bool on = GlyphPixel(font, look.glyph, gx, gy);
          // The step left is taken in the glyph's own pixels, so it widens with the letter.
          // Testing gx > 0 keeps the unsigned gx - 1 from wrapping.
          if (!on && look.bold && gx > 0) on = GlyphPixel(font, look.glyph, gx - 1, gy);
          pixels[size_t{cy * font.height + y} * w + cx * font.width + x] = on ? fg : bg;
        }
      }
    }
  }
  return pixels;
}

#ifdef QARV_PNG
bool CanWritePng() { return true; }

bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, uint32_t width,
              uint32_t height, std::string& error) {
  FILE* out = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!out) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Built before setjmp, so that a jump back from libpng does not skip its construction or
  // destruction.
  std::vector<uint8_t> row(size_t{width} * 3);
  // With no error handler given, libpng reports a failure by jumping back to this setjmp, which
  // then returns nonzero. written becomes false and control goes on to the cleanup below.
  bool written = png && info && setjmp(png_jmpbuf(png)) == 0;
  if (written) {
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        // pixels must hold width * height values; the size is not checked here.
        const uint32_t c = pixels[size_t{y} * width + x];
        row[x * 3] = static_cast<uint8_t>(c >> 16);
        row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(c);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // Buffered output may fail only when flushed or closed, so that result counts too. Standard
  // output is flushed but left open.
  const bool closed = path == "-" ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (!written || !closed) {
    error = "cannot write " + path + ": " + (closed ? "libpng failed" : std::strerror(errno));
    return false;
  }
  return true;
}
#else
bool CanWritePng() { return false; }

bool WritePng(const std::string&, const std::vector<uint32_t>&, uint32_t, uint32_t,
              std::string& error) {
  error = "this qarvinspect was built without libpng: --png cannot write a PNG file";
  return false;
}
#endif

}  // namespace tools
