// qarvinspect as a user runs it, on files made here: each kind known by its
// content whatever its name, the one-line summary, JSON, standard input, a
// floppy image listed as mdir lists it, and the pictures, --png decoded back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifdef QARV_PNG
#include <png.h>
#endif

#include "tests/support/disk_tools.h"
#include "tools/chartmake.h"
#include "tools/diskmake.h"
#include "tools/inspect_picture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MustSh;
using testing_support::Sh;

struct Folder {
  Folder() {
    char name[] = "/tmp/qarv-inspect.XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string file = path + "/" + name;
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  std::string path;
};

std::vector<uint8_t> Words(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

struct Answer {
  int status;
  std::string out, err;
};

// qarvinspect with args (shell words) in folder, stderr apart.
Answer Inspect(const Folder& dir, const std::string& args) {
  const std::string err = dir.path + "/.err";
  testing_support::ShellResult r =
      Sh("cd '" + dir.path + "' && { " QARV_QARVINSPECT " " + args + " 2>'" + err + "'; }");
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  return {r.status, r.output, text.str()};
}

// A wide 'A' and a blank run: an image, which can also be read as a legacy chart.
const std::vector<uint16_t> WideA = {3, 1, 0x0D41, 0x0E41, 0x8001};

// The fixtures under names that say nothing or mislead; a floppy image
// named .img, as the master disks are.
struct Fixtures {
  Fixtures() {
    dir.Write("legacy", tools::EncodeLegacyChart(2, 2, {'A', 0x20, 0x20, 'B'}));
    dir.Write("wide", Words(WideA));
    dir.Write("wide.cht", Words(WideA));
    dir.Write("garbage.qcd", {1, 2, 3});
    dir.Write("notes", {'h', 'i', '\n'});
    fs::create_directories(dir.path + "/floppy/SUB");
    dir.Write("floppy/README.TXT", {'h', 'i', '\r', '\n'});
    dir.Write("floppy/SUB/DEEP.DAT", std::vector<uint8_t>(3000, 7));
    std::string error;
    EXPECT_TRUE(tools::MakeImage(dir.path + "/floppy", dir.path + "/disk.img", "720k", error))
        << error;
  }
  Folder dir;
};

TEST(QarvInspect, KnowsEachKindByItsContent) {
  Fixtures f;
  struct Case {
    const char* args;
    int status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"--brief legacy", 0, "legacy: legacy chart 2x2, 4 cells\n", ""},
      {"--brief wide", 0, "wide: image file 3x1, wide\n", ""},
      // Bytes that are both: the extension settles it.
      {"--brief wide.cht", 0, "wide.cht: legacy chart 3x1, 3 cells\n", ""},
      {"--brief disk.img", 0, "disk.img: floppy disk image 720K, 2 files, 724992 bytes free\n", ""},
      {"--brief - <legacy", 0, "standard input: legacy chart 2x2, 4 cells\n", ""},
      {"--brief garbage.qcd", 1, "",
       "qarvinspect: garbage.qcd: not a well-formed chart file: offset 3: the file ends inside "
       "the 572-byte header\n"},
      {"--brief notes", 2, "",
       "qarvinspect: notes: unknown kind of file: not a chart, an image or a floppy disk image\n"},
      {"--brief - - <legacy", 2, "standard input: legacy chart 2x2, 4 cells\n",
       "qarvinspect: - is given more than once: standard input is read once\n"},
      {"--png x.png legacy wide", 2, "",
       "qarvinspect: --png draws one file, not 2\nTry 'qarvinspect --help'.\n"},
      {"--color disk.img", 2, "",
       "qarvinspect: disk.img: a floppy disk image has no picture; qarvinspect without --color "
       "or --png lists it\n"},
      {"--brief --json legacy", 2, "",
       "qarvinspect: --brief, --json, --color and --png exclude each other\nTry 'qarvinspect "
       "--help'.\n"},
      {"--json wide disk.img", 0,
       "[{\"file\": \"wide\", \"kind\": \"image file\", \"wellFormed\": true, \"width\": 3, "
       "\"height\": 1, \"cells\": 3, \"words\": 3, \"runWords\": 1, \"styles\": {\"0x0D\": 1, "
       "\"0x0E\": 1}, \"notes\": []},\n"
       " {\"file\": \"disk.img\", \"kind\": \"floppy disk image\", \"wellFormed\": true, "
       "\"media\": \"720K\", \"mediaByte\": \"0xF9\", \"bytesPerSector\": 512, "
       "\"sectorsPerCluster\": 2, \"fats\": 2, \"sectorsPerFat\": 3, \"rootEntries\": 112, "
       "\"totalSectors\": 1440, \"clusters\": 713, \"freeBytes\": 724992, \"label\": \"\", "
       "SERIAL\"files\": [{\"path\": \"\\\\README.TXT\", \"directory\": false, \"size\": 4, "
       "\"attributes\": \"0x20\", \"modified\": \"STAMP\"}, {\"path\": \"\\\\SUB\", "
       "\"directory\": true, \"size\": 0, \"attributes\": \"0x10\", \"modified\": \"STAMP\"}, "
       "{\"path\": \"\\\\SUB\\\\DEEP.DAT\", \"directory\": false, \"size\": 3000, "
       "\"attributes\": \"0x20\", \"modified\": \"STAMP\"}]}]\n",
       ""},
  };
  for (const Case& c : cases) {
    Answer a = Inspect(f.dir, c.args);
    // Serials and stamps differ from disk to disk: each is checked for its form.
    std::string out = a.out;
    for (size_t at; (at = out.find("\"serial\": \"")) != std::string::npos;) {
      EXPECT_EQ(out[at + 15], '-') << out;
      out.replace(at, 23, "SERIAL");
    }
    const std::string modified = "\"modified\": \"";
    for (size_t at = 0; (at = out.find(modified, at)) != std::string::npos; at += modified.size()) {
      const std::string stamp = out.substr(at + modified.size(), 19);
      EXPECT_EQ(stamp.substr(4, 1) + stamp.substr(7, 1) + stamp.substr(10, 1), "--T") << out;
      out.replace(at + modified.size(), 19, "STAMP");
    }
    EXPECT_EQ(a.status, c.status) << c.args << "\n" << a.err;
    EXPECT_EQ(out, c.out) << c.args;
    EXPECT_EQ(a.err, c.err) << c.args;
  }
}

// A disk's files as mdir -/ lists them, after the disk's facts.
TEST(QarvInspect, ListsAFloppyImageAsMdirDoes) {
  Fixtures f;
  Answer a = Inspect(f.dir, "disk.img");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out.substr(0, a.out.find(" Volume")),
            "disk.img: floppy disk image, 720K\n"
            "  512-byte sectors, 1440 of them, 2 a cluster, 713 clusters\n"
            "  2 FATs of 3 sectors, 112 root entries, media byte 0xF9\n");
  EXPECT_EQ(a.out.substr(a.out.find(" Volume")),
            MustSh("mdir -/ -i '" + f.dir.path + "/disk.img' ::"));
  Answer facts = Inspect(f.dir, "--facts disk.img");
  EXPECT_EQ(facts.out.find(" Volume"), std::string::npos) << facts.out;
}

TEST(QarvInspect, ColourShowsLetterStylesThroughTheTerminal) {
  Fixtures f;
  // A chart cell's high byte is its PC attribute: yellow on blue is ANSI
  // bright yellow (93) on blue (44).
  f.dir.Write("coloured", tools::EncodeLegacyChart(2, 1, {0x1E41, 'B'}));
  EXPECT_EQ(Inspect(f.dir, "--color coloured").out,
            "\x1b[0;93;44mA\x1b[0;37;40mB\x1b[0m\n");
  // A wide letter is the terminal's own full-width form, the blank a blank.
  EXPECT_EQ(Inspect(f.dir, "--color wide").out, "\x1b[0;37;40m\xEF\xBC\xA1 \x1b[0m\n");
  // Bold is bold; a tall letter shows in its upper row.
  f.dir.Write("tall", Words({2, 2, 0x0B41, 0x0142, 0x0C41, 0x8001}));
  EXPECT_EQ(Inspect(f.dir, "--color tall").out,
            "\x1b[0;37;40mA\x1b[0;37;40;1mB\x1b[0m\n\x1b[0;37;40m  \x1b[0m\n");
}

#ifdef QARV_PNG
// The PNG file at path as 0xRRGGBB pixels.
std::vector<uint32_t> DecodePng(const std::string& path, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> pixels;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return pixels;
  width = image.width;
  height = image.height;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return pixels;
}
#endif

TEST(QarvInspect, PngDrawsTheCellsWithTheConsoleFont) {
#ifndef QARV_PNG
  GTEST_SKIP() << "built without libpng";
#else
  tools::ConsoleFont font;
  std::string error;
  ASSERT_TRUE(tools::LoadConsoleFont(QARV_CONSOLE_FONT, font, error)) << error;
  ASSERT_EQ(font.width, 8u);
  ASSERT_EQ(font.height, 16u);
  Fixtures f;
  f.dir.Write("coloured", tools::EncodeLegacyChart(2, 1, {0x1E41, 0x00DA}));
  struct Case {
    const char* file;
    uint32_t cellsAcross, cellsDown;
    // The colour pixel (x, y) of the picture must have.
    std::function<uint32_t(uint32_t x, uint32_t y)> want;
  };
  auto grey = [&](bool on) { return on ? 0xAAAAAAu : 0u; };
  const Case cases[] = {
      // Each cell its glyph in its colours: yellow on blue, then a box corner.
      {"coloured", 2, 1,
       [&](uint32_t x, uint32_t y) {
         return x < 8 ? (tools::GlyphPixel(font, 'A', x, y) ? 0xFFFF55u : 0x0000AAu)
                      : grey(tools::GlyphPixel(font, 0xDA, x - 8, y));
       }},
      // A wide letter: the glyph stretched over two cells; the blank blank.
      {"wide", 3, 1,
       [&](uint32_t x, uint32_t y) { return x < 16 ? grey(tools::GlyphPixel(font, 'A', x / 2, y)) : 0u; }},
      // Tall over two rows; bold: each stroke one pixel wider.
      {"tall", 2, 2,
       [&](uint32_t x, uint32_t y) {
         if (x < 8) return grey(tools::GlyphPixel(font, 'A', x, y / 2));
         if (y >= 16) return 0u;
         return grey(tools::GlyphPixel(font, 'B', x - 8, y) ||
                     (x > 8 && tools::GlyphPixel(font, 'B', x - 9, y)));
       }},
  };
  f.dir.Write("tall", Words({2, 2, 0x0B41, 0x0142, 0x0C41, 0x8001}));
  for (const Case& c : cases) {
    const std::string png = f.dir.path + "/" + c.file + ".png";
    Answer a = Inspect(f.dir, std::string("--png '") + png + "' " + c.file);
    ASSERT_EQ(a.status, 0) << c.file << ": " << a.err;
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = DecodePng(png, width, height);
    ASSERT_EQ(width, c.cellsAcross * 8) << c.file;
    ASSERT_EQ(height, c.cellsDown * 16) << c.file;
    int wrong = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        if (pixels[size_t{y} * width + x] != c.want(x, y) && ++wrong < 4) {
          ADD_FAILURE() << c.file << ": pixel " << x << "," << y << " is " << std::hex
                        << pixels[size_t{y} * width + x] << ", not " << c.want(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.file;
  }
  // Its glyphs are the PC's: the box corner has pixels, and differs from 'A'.
  int corner = 0, differ = 0;
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      corner += tools::GlyphPixel(font, 0xDA, x, y);
      differ += tools::GlyphPixel(font, 0xDA, x, y) != tools::GlyphPixel(font, 'A', x, y);
    }
  }
  EXPECT_GT(corner, 8);
  EXPECT_GT(differ, 8);
#endif
}

}  // namespace
