// Writes the fuzz targets' seed corpora, each a few readable cases made
// here: fuzz_seeds FOLDER makes FOLDER/<target>/ for every target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/chartmake.h"
#include "tools/colourfiles.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes Chart(const std::string& text) {
  tools::DrawnChart chart;
  std::string error;
  if (!tools::ChartFromText(text, 0, chart, error)) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
    std::exit(1);
  }
  return tools::EncodeLegacyChart(chart.columns, chart.rows, chart.cells);
}

void LegacyCharts(const fs::path& dir) {
  Write(dir, "box",
        Chart("\u250c\u2500\u2500\u2500\u2500\u2510\n"
              "\u2502 Q3 \u2502   sales\n"
              "\u2514\u2500\u2500\u2500\u2500\u2518\n"));
  Write(dir, "blanks", Chart("a          b\n\n            c\n"));
  // A chart whose body stops after its first cells.
  tools::DrawnChart shortChart;
  std::string error;
  tools::ChartFromText("abc\ndef\n", 0, shortChart, error);
  shortChart.cells.resize(4);
  Write(dir, "short", tools::EncodeLegacyChart(3, 2, shortChart.cells));
  Write(dir, "header-only", Bytes{80, 0, 5, 0});
}

void Colours(const fs::path& dir) {
  const uint8_t scheme[12] = {0x47, 0x47, 0x47, 0x17, 0x17, 0x1E,
                              0x1F, 0x70, 0x11, 0x70, 0x4F, 0x70};
  const uint8_t mono[12] = {0x70, 0x70, 0x70, 0x07, 0x07, 0x0F, 0x0F, 0x70, 0x07, 0x70, 0x0F, 0x70};
  // Source byte, key count and keys (Y for the colour test), then the source.
  const Bytes yes = {1, 'Y'};
  Write(dir, "environment",
        Bytes{0} + yes + Str("C,071,071,071,023,023,030,031,112,017,112,079,112"));
  Write(dir, "environment-short", Bytes{0} + yes + Str("M,071,071"));
  Write(dir, "config", Bytes{1} + yes + tools::MakeQcg(1, scheme));
  Write(dir, "config-check", Bytes{1} + yes + tools::MakeQcg(0, scheme, 0x0100));
  Write(dir, "program", Bytes{2} + yes + tools::MakeProgramFile(1, scheme, mono));
  Write(
      dir, "marker",
      Bytes{3} + yes + Bytes{4, 0xFF, 0xEE, 0xDD, 0xCC} + tools::MakeProgramFile(0, scheme, mono));
}

void Texts(const fs::path& dir) {
  // Tab width, style, lines to skip, lines wanted, then the text.
  Write(dir, "crlf", Bytes{6, 0, 0, 3} + Str("Sales\tQ1\tQ2\r\nNorth\t12\t14\r\nSouth\t9\t11\r\n"));
  Write(dir, "title", Bytes{0, 5, 1, 1} + Str("first\nQARVEL 3\nlast"));
  Write(dir, "codes", Bytes{2, 3, 0, 2} + Str("\x80\x9c\xe1\x14\x15\x1a\r\n\t\tx\n\n"));
}

void Readmes(const fs::path& dir) {
  // Key count and keys, then the README.
  std::string longLine(200, 'x');
  Write(dir, "lines",
        Bytes{3, 0x17, 0x18, 0x00} + Str("README\r\n\r\nQarvel 3\tinstallation notes\r\n" +
                                         longLine + "\r\nlast line without an end"));
  Write(dir, "ctrlz", Bytes{2, 0x18, 0x13} + Str("one\rtwo\n\x1athree\r\n"));
}

void Screens(const fs::path& dir) {
  // PrintMsg: 0, key count, argument count, arguments (kind, then a number
  // byte or a string), then the format.
  Write(dir, "frame",
        Bytes{0, 0, 5, 0, 10, 0, 5, 0, 40, 0, 6, 0x51} + Str("Title") + Str("%c%wd%p%[ %s ]"));
  Write(dir, "repeat", Bytes{0, 0, 3, 0, 3, 0, 4, 0, 0x2A} + Str("%p%r-%g\r%l next"));
  // EditField: 1, key count and keys, width, size, ends-on-control, column,
  // row, text length and text, filter length and filter.
  Write(dir, "edit",
        Bytes{1, 6, 'a', 'b', 0x14, 0x02, 0x19, 0x01, 20, 30, 0, 10, 12, 5} + Str("C:\\QA") +
            Bytes{2} + Str("*?"));
  Write(dir, "edit-allowed", Bytes{1, 4, 'y', 'n', 'x', 0x01, 9, 9, 1, 0, 0, 0, 3} + Str("^YN"));
}

void TagFiles(const fs::path& dir) {
  // Key count and keys (one byte each, as fuzz::KeyFor reads them: 1 Enter,
  // 0 Esc, 39 Y, 40 n, 41 F12, the next disk of the set), then the tag file.
  const std::string tagFile =
      "# Program Disk\n\\QARV.EXE\n\\README\n@Select\n\\DRIVERS\\*.QPD @CopyQpds\n"
      "@Next \"Utility Disk\" UTILITY.TAG\n\\UTIL.DAT @High\n@Subdir FONTS\n"
      "\\FONTS\\*.FNT\n@Subdir\n@Next \"Sample Disk\" SAMPLE.TAG\n*.* @Fixed\n";
  // Welcome, destination, create it, no more printers, the Utility Disk,
  // the samples, the Sample Disk, the README.
  const Bytes complete = {1, 1, 39, 40, 41, 1, 39, 41, 1, 0};
  Write(dir, "complete", Bytes{static_cast<uint8_t>(complete.size())} + complete + Str(tagFile));
  // The Utility Disk is never inserted; Ctrl-C at its prompt.
  Write(dir, "wrong-disk", Bytes{8, 1, 1, 39, 40, 1, 1, 1, 36} + Str(tagFile));
  Write(dir, "conditions",
        Bytes{static_cast<uint8_t>(complete.size())} + complete +
            Str("\\QARV.EXE @Removable\n  \t@NewDisk @Low\n\\README @VeryHigh "
                "@Unknown\n@Subdir\n\n@Next \"Sample Disk\n"));
}

// A driver file as catalogue_fuzz builds it: flags (bit 0 spoils the
// signature, bit 1 cuts the file inside its header), the model list's
// offset, the length of what follows the header block, then those bytes.
Bytes DriverInput(uint8_t flags, uint16_t offset, const Bytes& list) {
  const auto length = static_cast<uint16_t>(list.size());
  return Bytes{flags, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
               static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)} +
         list;
}

void Catalogues(const fs::path& dir) {
  // Key count and keys (Down, End, a letter, Enter), the number of files
  // less one, then the files.
  const Bytes keys = {4, 0x17, 0x16, 'E', 1};
  const Bytes laser = Bytes{7} + Str("Epson\0") + Bytes{1, 6} + Str("Laser") + Bytes{0, 2, 0};
  const Bytes dot = Bytes{4} + Str("dot") + Bytes{0, 0, 4} + Str("Dot") + Bytes{0, 1, 0};
  Write(dir, "two", keys + Bytes{1} + DriverInput(0, 183, laser) + DriverInput(0, 183, dot));
  Write(dir, "bad-signature",
        keys + Bytes{1} + DriverInput(1, 183, laser) + DriverInput(0, 185, laser));
  Write(dir, "short",
        keys + Bytes{2} + DriverInput(0x52, 183, dot) +
            DriverInput(0, 183, Bytes{30} + Str("cut")) + DriverInput(0, 60000, dot));
}

// A disk image for fat_image_fuzz: density (0 360K .. 3 1.44M), patches
// (count; each an offset word, a length and the bytes), a cut (1-127: the
// file cut to that many 128ths), then operations, each a code, a path's
// number and the code's arguments.
void FatImages(const fs::path& dir) {
  // Create NEW.TXT, write 5000 bytes, seek to 10, write 100; open FILE.DAT
  // to write, read 2000; make SUB\NEWD; delete SUB\A.TXT; free space; list
  // SUB.
  const Bytes ops = {4, 6, 0, 6, 0, 0x88, 0x13, 7, 0, 0, 10, 0, 6, 0, 100, 0, 3,  1, 1,
                     5, 0, 0xD0, 0x07, 9, 10, 8, 3, 11, 0, 1, 2};
  Write(dir, "whole", Bytes{3, 0, 0} + ops);
  // FILE.DAT's last cluster (4) leads back to its first.
  Write(dir, "loop", Bytes{0, 1, 0x06, 0x02, 2, 0x02, 0xF0, 0} + ops);
  Write(dir, "cut", Bytes{1, 0, 8} + ops);
}

// A disk image set for dos_image_fuzz: density, patches and cut as for
// fat_image_fuzz, then services, each a code, a path's number and the
// code's arguments.
void DosImages(const fs::path& dir) {
  // Create A:\NEW.TXT, write 5000 bytes, change the disk (the blank one is
  // made by the next write), write 100, close; open FILE.DAT, read 2000;
  // make A:\NEWD; list A:\*.*; free space; delete SUB\A.TXT.
  const Bytes ops = {2, 3, 0, 4, 0, 0x88, 0x13, 13, 3, 1, 4, 3, 100, 0, 6, 0,
                     1, 0, 0, 3, 0, 0xD0, 0x07, 8, 13, 14, 8, 0x10, 10, 0, 7, 1};
  Write(dir, "whole", Bytes{3, 0, 0} + ops);
  Write(dir, "loop", Bytes{0, 1, 0x06, 0x02, 2, 0x02, 0xF0, 0} + ops);
  Write(dir, "cut", Bytes{1, 0, 8} + ops);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  LegacyCharts(root / "legacy_chart_fuzz");
  Colours(root / "colours_fuzz");
  Texts(root / "text_fuzz");
  Readmes(root / "readme_fuzz");
  Screens(root / "screen_fuzz");
  TagFiles(root / "tagfile_fuzz");
  Catalogues(root / "catalogue_fuzz");
  FatImages(root / "fat_image_fuzz");
  DosImages(root / "dos_image_fuzz");
  return 0;
}
