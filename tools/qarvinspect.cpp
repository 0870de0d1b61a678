// qarvinspect: tells what Qarvel chart and image files and floppy disk
// images hold, and shows them, without the converters. Each file is known
// by its content; its extension only settles a file that could be read as
// more than one kind.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/command_line.h"
#include "tools/inspect_chart.h"
#include "tools/inspect_common.h"
#include "tools/inspect_disk.h"
#include "tools/inspect_image.h"
#include "tools/inspect_picture.h"

namespace {

// The name the command was invoked by, which begins its error lines.
const char* Command = "qarvinspect";

// The exit code is handed back unchanged, so the --help case in main can print the text and get
// its status in one expression.
int Usage(std::ostream& to, int code) {
  to << "Usage: qarvinspect [OPTION]... FILE...\n"
        "Tells what each file holds, known by its content, checks it and shows it:\n"
        "  a legacy chart of Qarvel I, II and II+ (.cht), a Qarvel 3 chart (.qcd),\n"
        "  a Qarvel 3 image (.img), or a floppy disk image (its facts, and its files\n"
        "  as mdir lists them). FILE - reads standard input.\n"
        "Charts and images show as text: code page 437 glyphs as UTF-8, one line\n"
        "per row, trailing blanks dropped.\n"
        "  -f, --facts       the facts only, not the contents\n"
        "  -b, --brief       one line per file: its name, kind and size\n"
        "  -j, --json        the facts (and a disk's files) as JSON, one array\n"
        "  -c, --color       a chart or an image as it looks, in its colours and\n"
        "                    letter styles, through the terminal's attributes\n"
        "  -p, --png PNG     draw the one chart or image given into the PNG file PNG\n"
        "                    with the PC console font " QARV_CONSOLE_FONT "\n"
        "      --help        this text\n"
        "      --version     the version of the suite\n"
        "A file that is not well formed is named on stderr with what is wrong and\n"
        "the byte offset where it was found.\n"
        "Exit status: 0 all files well formed, 1 some file is not, 2 a file cannot\n"
        "be read or its kind is unknown, the output cannot be written, or the\n"
        "command line is wrong.\n"
     << platform::ReportBugs;
  return code;
}

// The result that steers everything after recognition. Unknown is the starting value of a Found,
// and stays when no kind took the bytes and the extension names none either.
enum class Kind { Unknown, Legacy, Chart, Image, Disk };

// These words are the "kind" value in the JSON as well as part of the brief line and the error
// messages, so rewording one changes output that other programs may parse.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Legacy: return "legacy chart";
    case Kind::Chart: return "chart file";
    case Kind::Image: return "image file";
    case Kind::Disk: return "floppy disk image";
    default: return "unknown";
  }
}

std::string Extension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory name: "disks.old/boot" has no extension,
  // while "disks.old/boot.IMG" gives "img".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes from 0x80 up.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) {
    return static_cast<char>(std::tolower(ch));
  });
  return ext;
}

// Expects lower case, as Extension returns it. Disk has no extension here: Recognise settles
// floppies by content before it asks, so "img" can stand for the image file alone.
Kind KindOfExtension(const std::string& ext) {
  if (ext == "cht") return Kind::Legacy;
  if (ext == "qcd") return Kind::Chart;
  if (ext == "img" || ext == "ima") return Kind::Image;
  return Kind::Unknown;
}

// One file, inspected as its kind.
struct Found {
  // Says which one of chart, image and disk below was filled in. The other two keep their default
  // values and must not be read.
  Kind kind = Kind::Unknown;
  tools::ChartInspection chart;
  tools::ImageInspection image;
  tools::DiskInspection disk;
  // Copied from the inspection that was made, as is the fault, so callers can test the outcome
  // without switching on the kind.
  bool wellFormed = false;
  std::string fault;
};

// Runs just the one inspector that fits the kind. Recognise never passes Unknown, for which no
// inspector would run.
Found InspectAs(Kind kind, const std::vector<uint8_t>& bytes) {
  Found f;
  f.kind = kind;
  switch (kind) {
    case Kind::Legacy: f.chart = tools::InspectLegacyChart(bytes); break;
    case Kind::Chart: f.chart = tools::InspectChartFile(bytes); break;
    case Kind::Image: f.image = tools::InspectImage(bytes); break;
    case Kind::Disk: f.disk = tools::InspectFloppyImage(bytes); break;
    default: break;
  }
  f.wellFormed = kind == Kind::Image  ? f.image.wellFormed
                 : kind == Kind::Disk ? f.disk.wellFormed
                                      : f.chart.wellFormed;
  f.fault = kind == Kind::Image ? f.image.fault : kind == Kind::Disk ? f.disk.fault : f.chart.fault;
  return f;
}

// The kind by content: a floppy's boot sector, else the first of chart
// file, image and legacy chart that the bytes are a well-formed one of (the
// extension's kind first: an image can be read as a legacy chart too). A
// file none takes is reported as the kind of its extension, if it has one.
Found Recognise(const std::vector<uint8_t>& bytes, const std::string& ext) {
  // The floppy test is final: a disk image that then proves damaged is reported as a faulty disk
  // and is not tried as another kind.
  if (tools::LooksLikeFloppyImage(bytes)) return InspectAs(Kind::Disk, bytes);
  const Kind byExtension = KindOfExtension(ext);
  if (byExtension != Kind::Unknown) {
    Found f = InspectAs(byExtension, bytes);
    if (f.wellFormed) return f;
  }
  // The order matters when the extension gives no help, since the first well-formed reading wins.
  // Legacy comes last because an image can pass for a legacy chart.
  for (Kind kind : {Kind::Chart, Kind::Image, Kind::Legacy}) {
    // This kind was tried above and failed.
    if (kind == byExtension) continue;
    Found f = InspectAs(kind, bytes);
    if (f.wellFormed) return f;
  }
  // The inspection is made again for its fault text, so a damaged .qcd is told what is wrong with
  // it as a chart file.
  if (byExtension != Kind::Unknown) return InspectAs(byExtension, bytes);
  return Found{};
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // With a signed char, bytes from 0x80 up would be negative, pass the test for less than 0x20 and
  // be escaped wrongly.
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      // Six characters and the terminating null need seven bytes.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", ch);
      out += esc;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

std::string JsonNotes(const std::vector<std::string>& notes) {
  std::string out = "[";
  for (size_t i = 0; i < notes.size(); ++i) out += (i ? ", " : "") + JsonString(notes[i]);
  return out + "]";
}

// Builds one object of the array that main prints. The first three members are there for every
// file; those after them depend on the kind and need a well-formed file.
std::string Json(const std::string& name, const Found& f) {
  std::ostringstream o;
  o << "{\"file\": " << JsonString(name) << ", \"kind\": " << JsonString(KindName(f.kind))
    << ", \"wellFormed\": " << (f.wellFormed ? "true" : "false");
  // The object is closed early here, as the inspection's figures are given for well-formed files
  // only. An unknown file has no fault to tell.
  if (!f.wellFormed) {
    if (f.kind != Kind::Unknown) o << ", \"fault\": " << JsonString(f.fault);
    o << "}";
    return o.str();
  }
  if (f.kind == Kind::Legacy || f.kind == Kind::Chart) {
    const auto& c = f.chart;
    o << ", \"columns\": " << c.columns << ", \"rows\": " << c.rows << ", \"cells\": " << c.cells.size()
      << ", \"words\": " << c.words << ", \"runWords\": " << c.runWords;
    if (f.kind == Kind::Chart) o << ", \"records\": " << c.records << ", \"emptyRecords\": " << c.emptyRecords;
    o << ", \"notes\": " << JsonNotes(c.notes);
  } else if (f.kind == Kind::Image) {
    const auto& im = f.image;
    o << ", \"width\": " << im.width << ", \"height\": " << im.height << ", \"cells\": "
      << im.cells.size() << ", \"words\": " << im.words << ", \"runWords\": " << im.runWords
      << ", \"styles\": {";
    // Commas hang on this flag and not on the index, because codes without cells are skipped.
    // Style keys therefore appear only for styles in use.
    bool first = true;
    for (unsigned code = 0; code < 256; ++code) {
      if (!im.styleCells[code]) continue;
      o << (first ? "" : ", ") << JsonString(tools::Hex(code, 2)) << ": " << im.styleCells[code];
      first = false;
    }
    o << "}, \"notes\": " << JsonNotes(im.notes);
  } else {
    const auto& d = f.disk;
    o << ", \"media\": " << JsonString(d.media) << ", \"mediaByte\": " << JsonString(tools::Hex(d.mediaByte, 2))
      << ", \"bytesPerSector\": " << d.bytesPerSector << ", \"sectorsPerCluster\": "
      << unsigned{d.sectorsPerCluster} << ", \"fats\": " << unsigned{d.fatCount}
      << ", \"sectorsPerFat\": " << d.sectorsPerFat << ", \"rootEntries\": " << d.rootEntries
      << ", \"totalSectors\": " << d.totalSectors << ", \"clusters\": " << d.clusters
      << ", \"freeBytes\": " << d.freeBytes << ", \"label\": " << JsonString(d.label);
    // The serial is written as two halves of four hex digits: 0x1A2B3C4D becomes 1A2B-3C4D. The
    // member is left out when the disk has none.
    if (d.hasSerial) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "%04X-%04X", d.serial >> 16, d.serial & 0xFFFF);
      o << ", \"serial\": " << JsonString(serial);
    }
    o << ", \"files\": [";
    bool first = true;
    for (const auto& file : d.files) {
      // Skipped before the comma is decided, so a left-out entry leaves no stray separator.
      if (tools::IsDotPath(file.path)) continue;
      char stamp[24];
      // Unpacks the FAT date and time words. The date holds years since 1980 in its top 7 bits,
      // then 4 bits of month and 5 of day; the time holds 5 bits of hour, 6 of minute and 5 of
      // two-second steps. A time of 0x6C21 gives 13, 33 and 1 * 2, so 13:33:02.
      std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02u", 1980u + (file.date >> 9),
                    (file.date >> 5) & 15u, file.date & 31u, file.time >> 11u, (file.time >> 5) & 63u,
                    (file.time & 31u) * 2);
      // Attribute bit 0x10 marks a directory in a FAT entry.
      o << (first ? "" : ", ") << "{\"path\": " << JsonString(file.path) << ", \"directory\": "
        << ((file.attributes & 0x10) ? "true" : "false") << ", \"size\": " << file.size
        << ", \"attributes\": " << JsonString(tools::Hex(file.attributes, 2)) << ", \"modified\": "
        << JsonString(stamp) << "}";
      first = false;
    }
    o << "]";
  }
  o << "}";
  return o.str();
}

// main calls this for well-formed files only, so the last branch can take the file to be a disk.
std::string Brief(const std::string& name, const Found& f) {
  std::ostringstream o;
  o << name << ": " << KindName(f.kind);
  if (f.kind == Kind::Legacy || f.kind == Kind::Chart) {
    o << " " << f.chart.columns << "x" << f.chart.rows << ", " << f.chart.cells.size() << " cells";
  } else if (f.kind == Kind::Image) {
    o << " " << f.image.width << "x" << f.image.height;
    unsigned style = 0;
    // The highest style code that has cells wins, so one cell in a higher style names the whole
    // image. Code 0 is not looked at: it is the answer when nothing else is found.
    for (unsigned code = 1; code < 256; ++code) {
      if (f.image.styleCells[code]) style = code;
    }
    static const char* const Styles[] = {"normal", "bold", "high", "wide", "fat", "title"};
    // Maps ranges of codes to an index into Styles. Code 0x0D is above 0x0C but not above 0x0E,
    // which gives 3, "wide"; everything above 0x10 is "title".
    const unsigned letterStyle = style == 0 ? 0 : style == 1 ? 1 : style <= 0x0C ? 2 : style <= 0x0E ? 3 : style <= 0x10 ? 4 : 5;
    o << ", " << Styles[letterStyle];
  } else {
    unsigned files = 0;
    // Adds one for each entry without the directory bit, so directories do not count as files.
    for (const auto& file : f.disk.files) files += !(file.attributes & 0x10);
    o << " " << f.disk.media << ", " << files << " file" << (files == 1 ? "" : "s") << ", "
      << f.disk.freeBytes << " bytes free";
  }
  return o.str();
}

// Brings charts and images to the one form that the colour text and the PNG are drawn from. A disk
// must not come here, as it would be taken for a chart; main turns disks away first.
tools::Picture PictureOf(const Found& f) {
  tools::Picture p;
  if (f.kind == Kind::Image) {
    p.image = true;
    p.width = f.image.width;
    p.height = f.image.height;
    p.cells = f.image.cells;
  } else {
    p.width = f.chart.columns;
    p.height = f.chart.rows;
    p.cells = f.chart.cells;
  }
  return p;
}

// Every line for stderr, prefixed with the command.
void Report(const std::string& lines) {
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    // The last line may lack its newline. One that has it ends the loop, so no empty prefixed line
    // follows.
    if (end == std::string::npos) end = lines.size();
    std::cerr << Command << ": " << lines.substr(at, end - at) << "\n";
    at = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Static, because Command keeps a pointer into this string for as long as the program reports
  // errors.
  static const std::string invoked = platform::InvokedName(argc > 0 ? argv[0] : nullptr, Command);
  Command = invoked.c_str();
  // 'h' and 'V' are missing from the short option string below, so --help and --version have no
  // short forms.
  static const option Options[] = {
      {"facts", no_argument, nullptr, 'f'},
      {"brief", no_argument, nullptr, 'b'},
      {"json", no_argument, nullptr, 'j'},
      {"color", no_argument, nullptr, 'c'},
      {"colour", no_argument, nullptr, 'c'},
      {"png", required_argument, nullptr, 'p'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  bool factsOnly = false, brief = false, json = false, colour = false;
  std::string png;
  // Keeps getopt from printing its own messages; the cases below word them instead.
  opterr = 0;
  for (;;) {
    // Noted before the call moves optind on, so that UnknownOption can find the offending
    // argument.
    const int before = optind;
    // The leading colon makes a missing argument come back as ':' and not as '?', which tells the
    // two errors apart. Only -p takes an argument, so that case can name --png.
    const int c = getopt_long(argc, argv, ":fbjcp:", Options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'f': factsOnly = true; break;
      case 'b': brief = true; break;
      case 'j': json = true; break;
      case 'c': colour = true; break;
      case 'p': png = optarg; break;
      case 'h': return tools::Answered(Command, Usage(std::cout, 0));
      case 'V': return tools::Answered(Command, tools::PrintVersion("qarvinspect"));
      case ':': return tools::UsageError(Command, "--png takes the PNG file to write");
      default: return tools::UnknownOption(Command, argv, before);
    }
  }
  // Each flag counts as 0 or 1, so a sum above 1 means two forms of output were asked for. --facts
  // is not counted: it combines with any of them and changes only the plain report.
  if (brief + json + colour + !png.empty() > 1) {
    return tools::UsageError(Command, "--brief, --json, --color and --png exclude each other");
  }
  if (optind >= argc) return tools::UsageError(Command, "no file given");
  if (!png.empty() && argc - optind != 1) {
    return tools::UsageError(Command, "--png draws one file, not " + std::to_string(argc - optind));
  }
  // Checked before any file is read.
  if (!png.empty() && !tools::CanWritePng()) {
    std::cerr << Command << ": this qarvinspect was built without libpng (Debian libpng-dev): "
                            "--png cannot write a PNG file\n";
    return 2;
  }
  // Raised with std::max only, so a later good or merely malformed file cannot hide an earlier 2.
  int status = 0;
  bool stdinRead = false;
  std::vector<std::string> jsonItems;
  for (int i = optind; i < argc; ++i) {
    const std::string path = argv[i];
    const bool fromStdin = path == "-";
    const std::string name = fromStdin ? "standard input" : path;
    std::ostringstream err;
    std::vector<uint8_t> bytes;
    if (fromStdin) {
      if (stdinRead) {
        Report("- is given more than once: standard input is read once");
        status = std::max(status, 2);
        continue;
      }
      stdinRead = true;
      bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (!tools::ReadWholeFile(path, bytes, err)) {
      Report(err.str());
      status = std::max(status, 2);
      continue;
    }
    // Standard input has no extension, so bytes that fit several kinds go by the fixed order in
    // Recognise.
    const Found f = Recognise(bytes, fromStdin ? "" : Extension(path));
    // Added before the checks below, so unknown and malformed files are in the array too, besides
    // being reported on stderr. Files that could not be read are not.
    if (json) jsonItems.push_back(Json(name, f));
    if (f.kind == Kind::Unknown) {
      Report(name + ": unknown kind of file: not a chart, an image or a floppy disk image");
      status = std::max(status, 2);
      continue;
    }
    if (!f.wellFormed) {
      Report(name + ": not a well-formed " + KindName(f.kind) + ": " + f.fault);
      status = std::max(status, 1);
      continue;
    }
    if (json) continue;
    if (brief) {
      std::cout << Brief(name, f) << "\n";
      continue;
    }
    // The JSON and brief forms have already been dealt with above, so a disk is refused only for
    // the two forms that draw.
    if ((colour || !png.empty()) && f.kind == Kind::Disk) {
      Report(name + ": a floppy disk image has no picture; qarvinspect without --color or --png lists it");
      status = std::max(status, 2);
      continue;
    }
    // --png comes with exactly one file, so the returns on failure below skip no other file.
    if (!png.empty()) {
      tools::ConsoleFont font;
      std::string error;
      if (!tools::LoadConsoleFont(QARV_CONSOLE_FONT, font, error)) {
        Report("--png needs a PC console font (Debian console-setup-linux): " + error);
        return 2;
      }
      // The PNG's size is the cells times the glyph size: 80 by 25 cells in an 8 by 16 font make
      // 640 by 400 pixels.
      const tools::Picture picture = PictureOf(f);
      if (!tools::WritePng(png, tools::Pixels(picture, font), picture.width * font.width,
                           picture.height * font.height, error)) {
        Report(error);
        return 2;
      }
      continue;
    }
    if (colour) {
      std::cout << tools::ColourText(PictureOf(f));
      continue;
    }
    // The facts as the inspectors print them, then the contents.
    std::ostringstream out;
    if (f.kind == Kind::Disk) {
      const auto& d = f.disk;
      out << name << ": floppy disk image, " << d.media << "\n"
          << "  " << d.bytesPerSector << "-byte sectors, " << d.totalSectors << " of them, "
          << unsigned{d.sectorsPerCluster} << " a cluster, " << d.clusters << " clusters\n"
          << "  " << unsigned{d.fatCount} << " FATs of " << d.sectorsPerFat << " sectors, "
          << d.rootEntries << " root entries, media byte " << tools::Hex(d.mediaByte, 2) << "\n";
      if (!factsOnly) out << tools::DiskListing(d);
      std::cout << out.str();
      continue;
    }
    std::cout << (f.kind == Kind::Image ? tools::ImageReport(name, f.image, factsOnly)
                                        : tools::ChartReport(name, f.chart, f.kind == Kind::Legacy,
                                                             factsOnly));
  }
  // Printed once after the loop, so the output is a whole array even when no file could be read,
  // which gives [].
  if (json) {
    std::cout << "[";
    for (size_t i = 0; i < jsonItems.size(); ++i) std::cout << (i ? ",\n " : "") << jsonItems[i];
    std::cout << "]\n";
  }
  return tools::Answered(Command, status);
}
