// qarvconvert: the converters' conversions from a command line, for scripts,
// whole trees and archives. Charts are translated and texts rendered by the
// programs' own code, on bytes read from and written to host files directly.
//   qarvconvert chart [OPTIONS] PATH...
//   qarvconvert text [OPTIONS] FILE...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "chartconv/legacy.h"
#include "chartconv/writer.h"
#include "textimg/selection.h"
#include "textimg/styles.h"
#include "textimg/text.h"
#include "tools/command_line.h"
#include "tools/convert_jobs.h"
#include "tools/host_tree.h"

namespace {

// The name the command was invoked by, which begins its error lines.
const char* Command = "qarvconvert";

// Set once in main from the first argument; it decides which options fit, how outputs are named
// and which conversion RunJobs is given.
enum class Kind { Chart, Text };

// What the command line asked for. It is filled before planning starts, and from then on planning
// and the conversions only read it.
struct Options {
  Kind kind = Kind::Chart;
  std::string output;  // -o: a folder (charts), the image's name or a folder (texts)
  bool recursive = false;
  bool force = false;
  bool skipExisting = false;
  bool follow = false;
  bool quiet = false;
  bool verbose = false;
  int jobs = 0;  // 0: the usable cores
  std::vector<std::string> filesFrom;
  // One setting for all the lists in filesFrom, wherever --null stands on the command line, since
  // the lists are read after the last option.
  bool null = false;
  uint16_t style = textimg::StyleNormal;
  uint16_t tab = 0;  // 0: as QARVTXT sets it for the file
  uint32_t firstLine = 1, lastLine = 0;  // 0: to the end
  std::vector<std::string> paths;
};
Options Given;

// Indexed by style code, so the order must agree with the codes in textimg/styles.h. ParseStyle
// returns an index into this table, and the titles below are looked up with the same number.
const char* const StyleNames[textimg::StyleCount] = {"normal", "bold", "high",
                                                     "wide",   "fat",  "title"};
const char* const StyleTitles[textimg::StyleCount] = {"Normal", "Bold", "High",
                                                      "Wide",   "Fat",  "Title"};

int Usage(std::ostream& to, int code) {
  to << "Usage: qarvconvert chart [OPTIONS] PATH...\n"
        "       qarvconvert text [OPTIONS] FILE...\n"
        "Converts legacy charts (.cht) into Qarvel 3 charts (.qcd) as Cht2Qcd does, or\n"
        "texts into Qarvel 3 images (.img) as QARVTXT does, without a terminal.\n"
        "\n"
        "chart: each PATH a chart or a folder of charts; each .qcd beside its chart.\n"
        "  -r, --recursive       the folders' subfolders too\n"
        "  -o, --output DIR      write the charts under DIR, keeping the tree's shape\n"
        "text: each FILE a text; its image beside it (NAME.img).\n"
        "  -l, --lines A-B       lines A to B only (from 1; A, A- and -B as well)\n"
        "  -s, --style STYLE     normal, bold, high, wide, fat or title (or N B H W F T)\n"
        "  -t, --tab N           tab stops every N columns, 2 to 9 (default 4 for a .c\n"
        "                        file, else 8)\n"
        "  -o, --output NAME     the image's name, or a folder to write the images in\n"
        "both:\n"
        "  -f, --force           replace existing outputs (each whole, never half-written)\n"
        "  -n, --skip-existing   pass over files whose output exists, saying so\n"
        "      --files-from FILE the paths in FILE, one a line ('-': standard input)\n"
        "  -0, --null            the names in --files-from end with NUL, not LF\n"
        "  -L, --follow          follow links beneath the given folders\n"
        "  -j, --jobs N          convert N files at a time (default: the usable cores)\n"
        "  -q, --quiet           failures only: no warnings, skips or summary\n"
        "  -v, --verbose         a line for every file converted\n"
        "      --help            this text\n"
        "      --version         the version of the suite\n"
        "Exit status: 0 every file converted (or passed over), 1 some file failed,\n"
        "2 the command line is wrong. See man qarvconvert.\n"
     << platform::ReportBugs;
  return code;
}

int UsageError(const std::string& message) { return tools::UsageError(Command, message); }

// Takes a whole decimal number that fits 32 bits and leaves value alone on failure. strtoul by
// itself would accept a sign and stop quietly at trailing text, so both are refused: 12 passes,
// while +12, 12x and 4294967296 do not.
bool ParseNumber(const char* text, uint32_t& value) {
  if (!*text) return false;
  char* end = nullptr;
  // strtoul reports overflow through errno but does not clear it, so a value left from an earlier
  // call would refuse a good number.
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (*end || errno || v > 0xFFFFFFFFul || text[0] == '-' || text[0] == '+') return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Takes a full name or its first letter in either case, which works because the six initials
// differ: BOLD and b give the same style, while bo matches nothing. On failure style is left as it
// was.
bool ParseStyle(const std::string& text, uint16_t& style) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (uint16_t s = 0; s < textimg::StyleCount; ++s) {
    if (lower == StyleNames[s] || (lower.size() == 1 && lower[0] == StyleNames[s][0])) {
      style = s;
      return true;
    }
  }
  return false;
}

// A, A-B, A- or -B; lines count from 1.
bool ParseLines(const std::string& text, uint32_t& first, uint32_t& last) {
  const size_t dash = text.find('-');
  const std::string a = text.substr(0, dash);
  const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
  first = 1;
  last = 0;
  if (a.empty() && b.empty()) return false;
  if (!a.empty() && (!ParseNumber(a.c_str(), first) || first == 0)) return false;
  if (!b.empty() && (!ParseNumber(b.c_str(), last) || last == 0)) return false;
  return last == 0 || first <= last;
}

// Every name of the list, LF- or NUL-ended (a last one without its end
// too); empty names are left out.
bool ReadNameList(const std::string& from, bool null, std::vector<std::string>& names) {
  FILE* in = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
  if (!in) return false;
  // The bytes are taken as they come: a NUL-ended list may hold names with an LF in them, and a CR
  // before an LF stays part of the name.
  const int end = null ? 0 : '\n';
  std::string name;
  for (int c; (c = std::getc(in)) != EOF;) {
    if (c == end) {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += static_cast<char>(c);
    }
  }
  if (!name.empty()) names.push_back(name);
  // getc returns EOF for a read error as well as for the end, so the error flag is asked for
  // separately, before fclose ends the stream.
  const bool ok = !std::ferror(in);
  if (in != stdin) std::fclose(in);
  return ok;
}

// ---- The plan: every file to convert, its folder and its output's.

// A folder outputs go into, made when the first output needs it.
struct OutFolder {
  // An index rather than a pointer, because the table grows during planning and its entries may
  // move.
  int parent = -1;  // an index, -1 for a root
  std::string name;
  std::string shown;  // as messages name it, with a trailing slash or empty
  // OutRoot sets a root's descriptor at once. A child starts at -2 and OpenOut settles it, so a
  // folder that could not be made is not tried again for the next file.
  int fd = -2;        // -2 not yet opened, -1 failed
  std::string error;
  // Device and inode identify the folder whatever path led to it, which is how SettleOutputs sees
  // that two paths mean one output.
  dev_t dev = 0;
  ino_t ino = 0;
  // The names the folder held when it was listed, sorted: an output among
  // them is not converted in vain. The write still refuses a name that
  // came later.
  bool listed = false;
  std::vector<std::string> names;
};

// One file to convert, or one planning fault to report. An item made by AddFault has folder and
// out at -1, so fault must be tested before either is used as a descriptor or an index.
struct Item {
  int folder = -1;  // the source's folder descriptor
  std::string name;
  std::string shown;
  int out = -1;  // an OutFolder
  std::string outName;
  std::string fault;  // found while planning: the file fails with it
  bool given = false;  // named by the user, not found in a folder: a link is followed
  bool exists = false;  // its output was there when its folder was listed
};

// The plan. PlanPath fills these tables and SettleOutputs opens the folders before RunJobs starts;
// a conversion then finds its file as Items[i] and its folder as OutFolders[item.out].
std::vector<OutFolder> OutFolders;
// Keyed by parent index and name, so that all files of one subfolder share one OutFolder.
std::map<std::pair<int, std::string>, int> OutChildren;
std::vector<Item> Items;
std::map<std::string, int> SourceFolders;  // by path as given, for single files

std::string OutShown(const Item& item) { return OutFolders[item.out].shown + item.outName; }

// Adds a folder that is already open. Without -o the descriptor is the source folder's own, not a
// copy, so it has to stay open as long as either side needs it.
int OutRoot(int fd, const std::string& shown) {
  OutFolder f;
  f.fd = fd;
  f.shown = shown;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  }
  OutFolders.push_back(f);
  return static_cast<int>(OutFolders.size() - 1);
}

// Finds or notes a subfolder without touching the disk. The map is given the next free index
// first, so the push_back must follow for a fresh entry: with 3 folders in the table a new child
// is entered as 3 and lands there.
int OutChild(int parent, const std::string& name) {
  auto [at, fresh] = OutChildren.try_emplace({parent, name}, static_cast<int>(OutFolders.size()));
  if (fresh) {
    OutFolder f;
    f.parent = parent;
    f.name = name;
    f.shown = OutFolders[parent].shown + name + "/";
    OutFolders.push_back(f);
  }
  return at->second;
}

// The folder's descriptor, made and opened (with its parents) on first use;
// -1 with the reason in its error.
int OpenOut(int index) {
  // The table does not grow while outputs are opened: f stays valid.
  OutFolder& f = OutFolders[index];
  // Also ends the climb through the parents: a root already has its descriptor, so its parent
  // index of -1 is not looked up.
  if (f.fd != -2) return f.fd;
  const int parent = OpenOut(f.parent);
  if (parent < 0) {
    // The parent's reason is copied down, so each file beneath it can report why its folder is not
    // there.
    f.error = OutFolders[f.parent].error;
    return f.fd = -1;
  }
  f.fd = tools::MakeFolder(parent, f.name, f.error);
  struct stat st;
  if (f.fd >= 0 && fstat(f.fd, &st) == 0) {
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  }
  return f.fd;
}

// end must be in lower case, since only s is folded: PLAN.CHT ends with .cht.
bool EndsWithNoCase(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != end[i]) return false;
  }
  return true;
}

// A chart's output: its name without .cht, then .qcd; a text's without its
// last extension, then .img.
std::string OutputName(const std::string& name) {
  if (Given.kind == Kind::Chart) {
    // PLAN.CHT gives PLAN.qcd. Another extension is kept, so a chart given as plan.old becomes
    // plan.old.qcd.
    return (EndsWithNoCase(name, ".cht") ? name.substr(0, name.size() - 4) : name) + ".qcd";
  }
  // notes.v2.txt gives notes.v2.img and README gives README.img. A dot in front does not begin an
  // extension: .profile gives .profile.img, not .img.
  const size_t dot = name.find_last_of('.');
  return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".img";
}

// folder is borrowed and must stay open until the item is converted, as Prepare reads the source
// through it.
void AddItem(int folder, const std::string& name, const std::string& shown, int out,
             const std::string& outName) {
  Item item;
  item.folder = folder;
  item.name = name;
  item.shown = shown;
  item.out = out;
  item.outName = outName;
  Items.push_back(item);
}

// Recorded as an item, so that Prepare turns the fault into a failed job and the rest of the plan
// goes on.
void AddFault(const std::string& shown, const std::string& fault) {
  Item item;
  item.shown = shown;
  item.fault = fault;
  Items.push_back(item);
}

// Keeps the order of entries. Listed uses a binary search, so they must come sorted by name.
void KeepNames(OutFolder& f, const std::vector<tools::FolderEntry>& entries) {
  f.listed = true;
  f.names.clear();
  f.names.reserve(entries.size());
  for (const tools::FolderEntry& e : entries) f.names.push_back(e.name);
}

// Whether name stood in the output folder when it was listed (listed first
// where no walk did). Without a listing, the write alone tells.
bool Listed(OutFolder& f, const std::string& name) {
  if (!f.listed) {
    std::vector<tools::FolderEntry> entries;
    std::string error;
    if (tools::ListFolder(f.fd, false, entries, error)) KeepNames(f, entries);
    // Set even when the listing failed, with names left empty, so that the folder is not listed
    // again for each of its files.
    f.listed = true;
  }
  return std::binary_search(f.names.begin(), f.names.end(), name);
}

// Identities of the folders being walked, so that a followed link back up
// the tree is not walked again.
std::vector<std::pair<dev_t, ino_t>> Walking;

// Adds the folder's charts to Items and, with --recursive, descends into its subfolders. fd is
// left open on return because the new items read through it. out is the matching output folder:
// the folder itself without -o, its counterpart under the output root with it.
void Walk(int fd, const std::string& shown, int out) {
  struct stat st;
  if (fstat(fd, &st) == 0) {
    // Walking holds only the folders on the way down to this one, so a link back to a parent stops
    // here, while a folder reached by two separate branches is walked twice.
    for (const auto& w : Walking) {
      if (w.first == st.st_dev && w.second == st.st_ino) return;
    }
  }
  Walking.emplace_back(st.st_dev, st.st_ino);
  std::vector<tools::FolderEntry> entries;
  std::string error;
  if (!tools::ListFolder(fd, Given.follow, entries, error)) {
    AddFault(shown, "cannot list the folder: " + error);
  }
  // Without -o source and output folder are the same, so this one listing also tells which .qcd
  // names exist and saves Listed a second one.
  if (Given.output.empty()) KeepNames(OutFolders[out], entries);
  Items.reserve(Items.size() + entries.size());
  for (const tools::FolderEntry& e : entries) {
    if (e.link) continue;  // a link beneath the folder: only with --follow
    if (e.file && EndsWithNoCase(e.name, ".cht")) {
      AddItem(fd, e.name, shown + e.name, out, OutputName(e.name));
    } else if (e.folder && Given.recursive) {
      const int sub = tools::OpenFolder(fd, e.name.c_str(), Given.follow);
      if (sub < 0) {
        AddFault(shown + e.name + "/", std::string("cannot open the folder: ") + std::strerror(errno));
        continue;
      }
      // OutRoot takes the subfolder as already open, while OutChild only notes one to be made when
      // a file needs it. With -o a subfolder without charts is therefore not created.
      Walk(sub, shown + e.name + "/", Given.output.empty() ? OutRoot(sub, shown + e.name + "/")
                                                           : OutChild(out, e.name));
    }
  }
  Walking.pop_back();
}

// The folder of a single file given by path, opened once for all its files.
int SourceFolder(const std::string& dir) {
  // A failed open is remembered as -1 too. The key is the path as spelled, so a and ./a are two
  // entries.
  auto [at, fresh] = SourceFolders.try_emplace(dir, -1);
  if (fresh) at->second = tools::OpenFolder(AT_FDCWD, dir.c_str(), true);
  return at->second;
}

// Plans one PATH as given: a folder's charts, or one file.
void PlanPath(const std::string& path, int outRoot) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat st;
  // stat follows links, so a path named by the user may itself be a link, with or without
  // --follow.
  if (stat(trimmed.c_str(), &st) != 0) {
    AddFault(path, std::strerror(errno));
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    if (Given.kind == Kind::Text) {
      AddFault(path, "a folder (qarvconvert text converts files)");
      return;
    }
    const int fd = tools::OpenFolder(AT_FDCWD, trimmed.c_str(), true);
    if (fd < 0) {
      AddFault(path, std::string("cannot open the folder: ") + std::strerror(errno));
      return;
    }
    // The prefix for names in messages: charts gives charts/x.cht, while . adds nothing and leaves
    // x.cht bare.
    const std::string shown = trimmed == "." ? "" : trimmed == "/" ? "/" : trimmed + "/";
    // Under -o the contents go straight into the root without the given folder's own name: with -o
    // out, charts/a/x.cht is written to out/a/x.qcd when charts is given. Two given folders can
    // thus claim the same output, which SettleOutputs catches.
    Walk(fd, shown, outRoot >= 0 ? outRoot : OutRoot(fd, shown));
    return;
  }
  const size_t slash = trimmed.find_last_of('/');
  // A slash at position 0 means a file in the root folder, where the part before the slash would
  // be empty.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  const int folder = SourceFolder(dir);
  if (folder < 0) {
    AddFault(path, std::string("cannot open its folder: ") + std::strerror(errno));
    return;
  }
  int out;
  if (outRoot < 0) {
    out = OutRoot(folder, slash == std::string::npos ? "" : dir + "/");
  } else {
    // Under -o a relative path keeps its folders, as a tree walked does.
    out = outRoot;
    // With -o out, sub/./a/x.cht keeps sub and a and goes to out/sub/a/x.qcd. An absolute path
    // keeps no folders, nor does one with .., which could lead out of the output root: ../a/x.cht
    // goes to out/x.qcd.
    bool keep = trimmed[0] != '/';
    std::vector<std::string> parts;
    for (size_t at = 0; keep && slash != std::string::npos && at < slash;) {
      size_t next = trimmed.find('/', at);
      if (next == std::string::npos || next > slash) next = slash;
      const std::string part = trimmed.substr(at, next - at);
      if (part == "..") keep = false;
      if (!part.empty() && part != ".") parts.push_back(part);
      at = next + 1;
    }
    if (keep) {
      for (const std::string& part : parts) out = OutChild(out, part);
    }
  }
  AddItem(folder, name, trimmed, out, OutputName(name));
  Items.back().given = true;
}

// Opens every output folder a file needs, and fails a file whose output is
// another file's too.
void SettleOutputs() {
  // Which item has claimed each output so far, by its index in Items.
  std::unordered_map<std::string, size_t> taken;
  taken.reserve(Items.size());
  for (size_t i = 0; i < Items.size(); ++i) {
    Item& item = Items[i];
    if (!item.fault.empty()) continue;
    if (OpenOut(item.out) < 0) {
      item.fault = OutFolders[item.out].error;
      continue;
    }
    OutFolder& f = OutFolders[item.out];
    // With --force the listing is spared, since an existing output is to be replaced anyway.
    if (!Given.force && Listed(f, item.outName)) item.exists = true;
    // Built from the folder's identity, not its path, so that a/x.txt and ./a/x.txt meet here, as
    // do x.txt and x.doc of one folder, which both give x.img. The first item keeps the output and
    // the later ones fail.
    const std::string key =
        std::to_string(f.dev) + ":" + std::to_string(f.ino) + "/" + item.outName;
    auto [at, fresh] = taken.try_emplace(key, i);
    if (!fresh) {
      item.fault = "not converted: its output " + OutShown(item) + " is also that of " +
                   Items[at->second].shown;
    }
  }
}

// ---- The conversions.

std::string Line(const Item& item, const std::string& text) {
  return std::string(Command) + ": " + item.shown + ": " + text + "\n";
}

// What an output that exists already means for its file.
void OutputExists(const Item& item, tools::JobResult& result) {
  // Reached from Prepare when the listing showed the name, and from Deliver when only the write
  // found it; both end the same way. A skip is hidden by --quiet, a failure is not.
  if (Given.skipExisting) {
    result.outcome = tools::JobSkipped;
    if (!Given.quiet) result.lines += Line(item, "skipped: " + OutShown(item) + " exists");
  } else {
    result.outcome = tools::JobFailed;
    result.lines += Line(item, "not converted: " + OutShown(item) +
                                   " exists (--force replaces it, --skip-existing passes over it)");
  }
}

// The output written, or why not; the outcome's lines appended to result.
void Deliver(const Item& item, const std::vector<uint8_t>& bytes, tools::JobResult& result,
             const std::string& what) {
  std::string error;
  // Opened by SettleOutputs. An item whose folder could not be opened carries a fault, and Prepare
  // stops it before this point.
  const int folder = OutFolders[item.out].fd;
  const tools::WriteResult w =
      tools::WriteWholeFile(folder, item.outName, bytes.data(), bytes.size(), Given.force, error);
  if (w == tools::Written) {
    result.outcome = tools::JobConverted;
    if (Given.verbose) result.lines += Line(item, "-> " + OutShown(item) + what);
  } else if (w == tools::WriteExists) {
    OutputExists(item, result);
  } else {
    result.outcome = tools::JobFailed;
    result.lines += Line(item, "not converted: " + error);
  }
}

// Before the work: a fault found while planning, an output that exists, the
// source read. false when the result is already known.
bool Prepare(const Item& item, std::vector<uint8_t>& bytes, tools::JobResult& result) {
  // The fault comes first because such an item may have no folder or output to look at. The
  // existence test comes before the read, so a file passed over is not read in vain.
  if (!item.fault.empty()) {
    result.outcome = tools::JobFailed;
    result.lines = Line(item, item.fault);
    return false;
  }
  if (item.exists) {
    OutputExists(item, result);
    return false;
  }
  std::string error;
  if (!tools::ReadRegularFile(item.folder, item.name, Given.follow || item.given, bytes,
                              error)) {
    result.outcome = tools::JobFailed;
    result.lines = Line(item, "not converted: " + error);
    return false;
  }
  return true;
}

// Prepare reads the bytes, DecodeLegacyChart leaves the grid in chartconv::Legacy, EncodeChartFile
// turns that grid into the new format and Deliver writes it. The grid is shared state, so it must
// be encoded before another chart is decoded over it.
tools::JobResult ConvertChart(size_t i) {
  const Item& item = Items[i];
  tools::JobResult result;
  std::vector<uint8_t> bytes;
  if (!Prepare(item, bytes, result)) return result;
  const chartconv::LegacyResult loaded = chartconv::DecodeLegacyChart(bytes.data(), bytes.size());
  if (loaded == chartconv::LegacyEmpty) {
    // Cht2Qcd passes over an empty file: skipped, not failed.
    result.outcome = tools::JobSkipped;
    if (!Given.quiet) result.lines = Line(item, "passed over: the file is empty");
    return result;
  }
  if (loaded == chartconv::LegacyInvalidHeader) {
    result.outcome = tools::JobFailed;
    std::string why = "the file is too short for a header";
    // The two sizes take 4 bytes, each with its low byte first: 44 and 1 read as 44 + 256 = 300.
    if (bytes.size() >= 4) {
      why = "its header gives " + std::to_string(bytes[0] | bytes[1] << 8) + " columns x " +
            std::to_string(bytes[2] | bytes[3] << 8) +
            " rows; a chart holds 1 to 24000 cells in at most 300 rows";
    }
    result.lines = Line(item, "Invalid flow chart, not converted: " + why);
    return result;
  }
  std::string warning;
  // A short chart is still converted. Its warning is held back and put in front of whatever line
  // Deliver adds.
  if (loaded == chartconv::LegacyShort && !Given.quiet) {
    warning = Line(item, "warning: The chart was not as big as it should have been: " +
                             std::to_string(chartconv::Legacy.ChartGrid.missing) +
                             " cells missing, written blank");
  }
  std::vector<uint8_t> chart;
  chartconv::EncodeChartFile(chartconv::Legacy.ChartGrid, chart);
  Deliver(item, chart, result, "");
  result.lines = warning + result.lines;
  return result;
}

// Prepare reads the bytes, LoadTextBytes fills the shared text buffer, the line starts and widths
// are measured there, RenderImage makes the image of the chosen lines and Deliver writes it. Each
// limit is checked before rendering, so a block that does not fit ends with a reason and no
// output.
tools::JobResult ConvertText(size_t i) {
  const Item& item = Items[i];
  tools::JobResult result;
  std::vector<uint8_t> bytes;
  if (!Prepare(item, bytes, result)) return result;
  auto fail = [&](const std::string& text) {
    result.outcome = tools::JobFailed;
    result.lines += Line(item, "not converted: " + text);
    return result;
  };

  textimg::Styles.LetterStyle = Given.style;
  const size_t dot = item.name.find_last_of('.');
  // Set anew for each file: without --tab the width follows the extension, so the value left by
  // the file before could be wrong for this one.
  textimg::Text.TabWidth =
      Given.tab ? Given.tab
                : textimg::DefaultTabWidth(dot == std::string::npos ? "" : item.name.c_str() + dot + 1);
  bool tooLarge = false;
  // A size beyond 32 bits is capped before the cast, which would otherwise turn 4 GiB plus 10
  // bytes into 10.
  if (textimg::LoadTextBytes(bytes.data(), static_cast<uint32_t>(std::min<size_t>(bytes.size(), 0xFFFFFFFF)),
                             tooLarge) != 0) {
    return fail("the file is empty (This file is of an illegal file size)");
  }
  if (tooLarge && !Given.quiet) {
    result.lines += Line(item, "warning: This file exceeds the buffer, data will be truncated "
                               "(to its first 65,520 bytes)");
  }
  std::vector<uint16_t> starts;
  // starts[k - 1] is the buffer position of line k. Position 0 goes in before NextLineStart is
  // asked, so there is at least one line.
  for (uint16_t p = 0; p != textimg::NoLine; p = textimg::NextLineStart(p)) starts.push_back(p);
  const uint32_t count = static_cast<uint32_t>(starts.size());
  const uint32_t first = Given.firstLine;
  const uint32_t last = Given.lastLine ? Given.lastLine : count;
  // On a text of 3 lines, 5- gives first 5 and last 3, while 2-9 gives last 9; the larger of the
  // two is the line the message names. Past this check 1 <= first <= last <= count holds, which
  // keeps the indexes below in range.
  if (last > count || first > last) {
    return fail("line " + std::to_string(std::max(first, last)) +
                " is past the end: the text has " + std::to_string(count) + " lines");
  }
  const uint16_t startPos = starts[first - 1];
  const uint16_t endPos = last < count ? starts[last] : textimg::Text.TextBuffer.count;
  const uint16_t width = textimg::BlockWidth(startPos, static_cast<uint16_t>(endPos - startPos));
  const std::string range = "lines " + std::to_string(first) + "-" + std::to_string(last);
  const std::string style = std::string(StyleTitles[Given.style]) + " style";
  if (width == 0) return fail(range + " are empty: an image of them has no columns");
  // How many lines of this width one image can hold; 0 means that not even one fits.
  const uint16_t allowed = textimg::Allowed(width);
  if (allowed == 0) {
    // The block is as wide as its widest line, so the first line measuring exactly that width is
    // the one to name.
    uint32_t widest = first;
    for (uint32_t k = first; k <= last; ++k) {
      if (textimg::LineWidth(starts[k - 1]) == width) {
        widest = k;
        break;
      }
    }
    return fail("line " + std::to_string(widest) + " is " + std::to_string(width) +
                " columns wide, too wide for one image line in the " + style + " (at most " +
                std::to_string(textimg::Allowed(1)) + " columns)");
  }
  const uint32_t lines = last - first + 1;
  if (lines > allowed) {
    return fail(range + ": You have attempted to exceed Qarvel 3's maximum buffer size: " +
                std::to_string(lines) + " lines of " + std::to_string(width) + " columns in the " +
                style + "; You can translate " + std::to_string(allowed) + " lines");
  }
  const textimg::ImageBlock block{static_cast<uint16_t>(first - 1), startPos,
                                  static_cast<uint16_t>(last - 1), starts[last - 1], allowed,
                                  width};
  std::vector<uint8_t> image;
  textimg::RenderImage(block, image);
  textimg::FreeTextBuffer();
  Deliver(item, image, result, " (" + range + ", " + style + ")");
  return result;
}

// Enough descriptors for every folder of a large tree.
void RaiseFileLimit() {
  rlimit limit;
  // The walk keeps source folders open until their charts are read, so a large tree can pass the
  // soft limit. A process may raise that up to its hard limit; if this fails, the run goes on with
  // the old one.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The options; with command false (no chart or text first) only they are
// read, so that an unknown one is named before the missing command.
int ParseCommandLine(int argc, char** argv, bool command) {
  // Options without a short letter begin at 256, above the character codes that getopt_long
  // returns for the others.
  enum { FilesFrom = 256, Help, Version };
  static const option Options[] = {
      {"recursive", no_argument, nullptr, 'r'},
      {"output", required_argument, nullptr, 'o'},
      {"lines", required_argument, nullptr, 'l'},
      {"style", required_argument, nullptr, 's'},
      {"tab", required_argument, nullptr, 't'},
      {"force", no_argument, nullptr, 'f'},
      {"skip-existing", no_argument, nullptr, 'n'},
      {"files-from", required_argument, nullptr, FilesFrom},
      {"null", no_argument, nullptr, '0'},
      {"follow", no_argument, nullptr, 'L'},
      {"jobs", required_argument, nullptr, 'j'},
      {"quiet", no_argument, nullptr, 'q'},
      {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, Help},
      {"version", no_argument, nullptr, Version},
      {nullptr, 0, nullptr, 0},
  };
  const bool chart = Given.kind == Kind::Chart;
  opterr = 0;
  optind = 1;
  for (;;) {
    const int before = optind;
    const int c = getopt_long(argc, argv, ":ro:l:s:t:fn0Lj:qv", Options, nullptr);
    if (c == -1) break;
    const std::string value = optarg ? optarg : "";
    // Returns 0 when the option fits the command, else the status of the usage error. The value is
    // cut off for the message, so --style=bold is named as --style.
    auto onlyFor = [&](bool fits, const char* which) {
      if (fits) return 0;
      const std::string typed = argv[before];
      return UsageError("option '" + typed.substr(0, typed.find('=')) + "' is for qarvconvert " +
                        which + " only");
    };
    int refused = 0;
    uint32_t number = 0;
    switch (c) {
      case 'r':
        refused = onlyFor(chart, "chart");
        Given.recursive = true;
        break;
      case 'o':
        Given.output = value;
        break;
      case 'l':
        refused = onlyFor(!chart, "text");
        if (!refused && !ParseLines(value, Given.firstLine, Given.lastLine)) {
          return UsageError("--lines takes A-B, A, A- or -B (lines from 1, A not after B): '" +
                            value + "'");
        }
        break;
      case 's':
        refused = onlyFor(!chart, "text");
        if (!refused && !ParseStyle(value, Given.style)) {
          return UsageError("unknown style '" + value +
                            "' (normal, bold, high, wide, fat, title or N, B, H, W, F, T)");
        }
        break;
      case 't':
        refused = onlyFor(!chart, "text");
        if (!refused && (!ParseNumber(value.c_str(), number) || number < 2 || number > 9)) {
          return UsageError("--tab takes a width of 2 to 9: '" + value + "'");
        }
        Given.tab = static_cast<uint16_t>(number);
        break;
      case 'f':
        Given.force = true;
        break;
      case 'n':
        Given.skipExisting = true;
        break;
      case FilesFrom:
        Given.filesFrom.push_back(value);
        break;
      case '0':
        Given.null = true;
        break;
      case 'L':
        Given.follow = true;
        break;
      case 'j':
        if (!ParseNumber(value.c_str(), number) || number == 0 || number > 1024) {
          return UsageError("--jobs takes a number of 1 to 1024: '" + value + "'");
        }
        Given.jobs = static_cast<int>(number);
        break;
      case 'q':
        Given.quiet = true;
        break;
      case 'v':
        Given.verbose = true;
        break;
      case Help:
        // -1 tells main to end with status 0 without converting anything; if Answered returns
        // nonzero, the status is 2.
        return tools::Answered(Command, Usage(std::cout, 0)) == 0 ? -1 : 2;
      case Version:
        return tools::Answered(Command, tools::PrintVersion("qarvconvert")) == 0 ? -1 : 2;
      case ':':
        return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        return tools::UnknownOption(Command, argv, before);
    }
    if (refused) return refused;
  }
  if (!command) return 0;
  if (Given.force && Given.skipExisting) {
    return UsageError("--force and --skip-existing exclude each other");
  }
  if (Given.quiet && Given.verbose) return UsageError("--quiet and --verbose exclude each other");
  // The operands come first and the names from lists after them, in the order given.
  for (int i = optind; i < argc; ++i) Given.paths.push_back(argv[i]);
  for (const std::string& from : Given.filesFrom) {
    if (!ReadNameList(from, Given.null, Given.paths)) {
      return UsageError("cannot read the names in " + from + ": " + std::strerror(errno));
    }
  }
  if (Given.paths.empty()) return UsageError(chart ? "no chart or folder given" : "no text given");
  return 0;
}

// The output root of -o, or -1 for outputs beside their sources; sets the
// text's single output name where -o names an image.
int PlanOutputRoot(int& status) {
  // Set nonzero only once a message is written, so that main can tell a failure from the -1 that
  // means no -o was given.
  status = 0;
  if (Given.output.empty()) return -1;
  struct stat st;
  const bool folder = stat(Given.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::string dir = Given.output;
  // For texts, -o that is no existing folder names the image, so there must be exactly one text
  // and the root is the folder part: out/a.img opens out, a.img the current folder. That folder
  // must already exist, unlike the charts' output folder, which is made below.
  if (Given.kind == Kind::Text && !folder) {
    if (Given.paths.size() != 1) {
      status = UsageError("with several texts -o names a folder, and " + Given.output +
                          " is none");
      return -1;
    }
    const size_t slash = Given.output.find_last_of('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : Given.output.substr(0, slash);
  } else if (!folder) {
    std::error_code ec;
    // The error is not looked at here: if the folder is not there afterwards, OpenFolder fails and
    // its reason is reported.
    std::filesystem::create_directories(Given.output, ec);
  }
  const int fd = tools::OpenFolder(AT_FDCWD, dir.c_str(), true);
  if (fd < 0) {
    std::cerr << Command << ": cannot open the output folder " << dir << ": "
              << std::strerror(errno) << "\n";
    status = 1;
    return -1;
  }
  // Keeps names as they were typed: a.img is shown as a.img, and ./a.img as ./a.img.
  std::string shown = dir == "." && Given.output.find('/') == std::string::npos ? "" : dir;
  if (!shown.empty() && shown.back() != '/') shown += "/";
  return OutRoot(fd, shown);
}

}  // namespace

int main(int argc, char** argv) {
  static const std::string invoked = platform::InvokedName(argc > 0 ? argv[0] : nullptr, Command);
  // The string is static because Command keeps only a pointer into it.
  Command = invoked.c_str();
  if (argc < 2) return UsageError("say what to convert: chart or text");
  const std::string what = argv[1];
  if (what == "chart" || what == "text") {
    Given.kind = what == "chart" ? Kind::Chart : Kind::Text;
  }
  // Without a command first only --help and --version mean anything.
  const bool command = what == "chart" || what == "text";
  // With a command the arguments are passed from that word on, so getopt_long takes chart or text
  // for the program's name and starts after it.
  const int parsed =
      command ? ParseCommandLine(argc - 1, argv + 1, true) : ParseCommandLine(argc, argv, false);
  if (parsed == -1) return 0;
  if (parsed != 0) return parsed;
  // A first word such as foo is named as an unknown command, while one that begins with a dash was
  // an option, so the command itself is missing.
  if (!command && what.rfind("-", 0) != 0) {
    return UsageError("unknown command '" + what + "' (chart or text)");
  }
  if (!command) return UsageError("say what to convert: chart or text");

  // Must come before planning, which already opens folders and keeps them open.
  RaiseFileLimit();
  int status = 0;
  const int outRoot = PlanOutputRoot(status);
  if (status != 0) return status;
  for (const std::string& path : Given.paths) PlanPath(path, outRoot);
  if (Given.kind == Kind::Text && outRoot >= 0) {
    struct stat st;
    // Here -o named the image, so the one item is sent to the root under that name. Subfolders
    // PlanPath noted for a relative path are then not made, as OpenOut is called only for folders
    // an item still uses.
    if (!(stat(Given.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
      const size_t slash = Given.output.find_last_of('/');
      for (Item& item : Items) {
        item.out = outRoot;
        item.outName = slash == std::string::npos ? Given.output : Given.output.substr(slash + 1);
      }
    }
  }
  // Has to follow the renaming above, since it opens folders and compares names as they finally
  // stand, and to come before the jobs, which use the open descriptors.
  SettleOutputs();

  tools::JobOptions options;
  options.jobs = Given.jobs ? Given.jobs : tools::UsableCores();
  // Progress is for someone watching a terminal; it is left out when stderr goes to a file or a
  // pipe.
  options.progress = !Given.quiet && isatty(STDERR_FILENO);
  options.name = [](size_t i) { return std::string(Command) + ": " + Items[i].shown; };
  const tools::JobTotals totals =
      tools::RunJobs(Items.size(), Given.kind == Kind::Chart ? ConvertChart : ConvertText, options);
  if (!Given.quiet) {
    std::fprintf(stderr, "%s: %zu converted, %zu skipped, %zu failed\n", Command,
                 totals.converted, totals.skipped, totals.failed);
  }
  // Files passed over do not count as failures, so a run that only skipped ends with 0.
  return totals.failed ? 1 : 0;
}
