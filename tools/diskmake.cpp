/*
 * Builds folders that stand for floppy disks from a line-by-line manifest, and turns such a folder
 * into a FAT12 disk image. MakeDisks goes through the manifest once, carrying the current disk
 * folder and the current stamp from line to line; a file line picks its bytes by kind, from a
 * source file, a driver description or generated filler, and writes them below that folder.
 * MakeImage formats and opens an image, copies the folder into it level by level and closes it.
 * The two halves meet in the host file system: the modification times set from stamp lines are
 * what the image's entries are dated by.
 */
#include "tools/diskmake.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/state.h"
#include "platform/disks/fat12.h"
#include "platform/disks/stamps.h"
#include "tools/colourfiles.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr size_t HeaderAt = 160;
// The list follows the 32 bytes that start at HeaderAt, so header fields have to stay below
// HeaderAt + 32.
constexpr size_t ModelListAt = 192;

std::string Trim(const std::string& s) {
  // The carriage return counts as a blank, so manifests and driver descriptions with CR LF line
  // ends read the same as those with LF.
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The first word of line and the rest, trimmed.
void Split(const std::string& line, std::string& word, std::string& rest) {
  std::string t = Trim(line);
  // A line of one word finds no blank: word takes all of it and rest is empty. Blanks inside rest
  // survive, so a model name may hold several words.
  size_t space = t.find_first_of(" \t");
  word = t.substr(0, space);
  rest = space == std::string::npos ? "" : Trim(t.substr(space));
}

// Binary, so the bytes arrive unchanged. An empty file is a success with empty text; only a file
// that does not open gives false, and text is then left alone.
bool ReadText(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A DOS path on the disk as a host path below the disk's folder.
fs::path HostPath(const fs::path& disk, const std::string& dosPath) {
  // Empty parts are dropped, so a leading or doubled backslash changes nothing: \SUB\A.TXT and
  // SUB\A.TXT both become SUB/A.TXT below the disk's folder.
  fs::path p = disk;
  std::string part;
  for (char c : dosPath) {
    if (c == '\\') {
      if (!part.empty()) p /= part;
      part.clear();
    } else {
      part += c;
    }
  }
  return p / part;
}

bool ParseStamp(const std::string& text, std::time_t& stamp) {
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6) {
    return false;
  }
  // tm counts years from 1900 and months from 0, so 1991-03-05 becomes 91 and 2. The time is
  // local, and tm_isdst -1 leaves it to mktime whether summer time applies.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  stamp = std::mktime(&tm);
  return stamp != -1;
}

std::vector<uint8_t> WithCrLf(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only an LF without a CR before it gains one, so text that already has CR LF line ends comes
    // out unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(static_cast<uint8_t>(text[i]));
  }
  return out;
}

// Handed to MakeProgramFile for program lines, which copies exactly twelve bytes from each table.
const uint8_t Colour[12] = {0x47, 0x47, 0x47, 0x17, 0x17, 0x1E, 0x1F, 0x70, 0x11, 0x70, 0x4F, 0x70};
const uint8_t Mono[12] = {0x70, 0x70, 0x70, 0x07, 0x07, 0x0F, 0x0F, 0x70, 0x07, 0x70, 0x0F, 0x70};

}  // namespace

std::vector<uint8_t> MakeDriver(const DriverSpec& spec) {
  std::vector<uint8_t> bytes(ModelListAt, 0);
  const char banner[] = "Qarvel 3 printer driver\r\n\x1A";
  // The - 1 leaves off the string's closing zero, so the banner ends with 0x1A, the DOS
  // end-of-text mark. Its 26 bytes stay well clear of HeaderAt.
  std::copy(banner, banner + sizeof banner - 1, bytes.begin());
  bytes[HeaderAt] = 1;  // the header block's own version
  // A signature shorter than eight characters leaves zeros behind it, and a longer one is cut.
  for (size_t i = 0; i < 8 && i < spec.signature.size(); ++i) {
    bytes[HeaderAt + 4 + i] = static_cast<uint8_t>(spec.signature[i]);
  }
  bytes[HeaderAt + 12] = static_cast<uint8_t>(spec.models.size());
  // The list's offset, low byte first: 192 is stored as 0xC0, 0x00.
  bytes[HeaderAt + 15] = ModelListAt & 0xFF;
  bytes[HeaderAt + 16] = ModelListAt >> 8;
  uint8_t number = 0;
  for (const std::string& model : spec.models) {
    // The length counts the name and its closing zero but not the number after it: "ABC" as first
    // model gives 4, A, B, C, 0, 0. ReadDriverSpec admits at most 254 characters, so the length
    // still fits a byte.
    bytes.push_back(static_cast<uint8_t>(model.size() + 1));
    bytes.insert(bytes.end(), model.begin(), model.end());
    bytes.push_back(0);
    bytes.push_back(number++);
  }
  // A length of 0 ends the list; no entry can be mistaken for it, since even an empty name has
  // length 1.
  bytes.push_back(0);
  std::vector<uint8_t> body = Filler(spec.body, spec.models.empty() ? "" : spec.models[0]);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Models add up in the order given, while a later signature or body line replaces the earlier one.
// error carries only the line number; the caller puts the file's path before it.
bool ReadDriverSpec(const std::string& text, DriverSpec& spec, std::string& error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string word, rest;
    Split(line, word, rest);
    if (word.empty() || word[0] == '#') continue;
    if (word == "model" && !rest.empty() && rest.size() < 255) {
      spec.models.push_back(rest);
    } else if (word == "signature" && rest.size() == 8) {
      spec.signature = rest;
    } else if (word == "body" && !rest.empty()) {
      spec.body = std::stoul(rest);
    } else {
      error = "line " + std::to_string(number) + ": cannot read \"" + Trim(line) + "\"";
      return false;
    }
  }
  return true;
}

// A hash of name seeds a linear congruential sequence, so the same name and size give the same
// bytes on each run. Bits 16 to 23 are taken because the low bits of such a sequence repeat after
// short periods.
std::vector<uint8_t> Filler(size_t n, const std::string& name) {
  uint32_t x = 2166136261u;
  for (char c : name) x = (x ^ static_cast<uint8_t>(c)) * 16777619u;
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

bool MakeDisks(const std::string& manifest, const std::string& outDir, std::string& error,
               const std::string& madeDir, std::vector<std::string>* disks) {
  std::string text;
  if (!ReadText(manifest, text)) {
    error = manifest + ": cannot read it";
    return false;
  }
  // Sources are looked up beside the manifest, not in the working directory.
  fs::path sources = fs::path(manifest).parent_path();
  fs::path disk;
  // 0 means no stamp yet. A stamp holds for the files after it, across disk lines too, until the
  // next stamp line.
  std::time_t stamp = 0;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string where = manifest + ":" + std::to_string(number) + ": ";
    std::string word, rest, path, source;
    Split(line, word, rest);
    if (word.empty() || word[0] == '#') continue;
    Split(rest, path, source);
    if (word == "disk") {
      disk = fs::path(outDir) / rest;
      std::error_code ignored;
      // Emptied first, so that files of an earlier run do not linger on the disk.
      fs::remove_all(disk, ignored);
      fs::create_directories(disk);
      if (disks) disks->push_back(disk.string());
      continue;
    }
    if (word == "stamp") {
      if (!ParseStamp(rest, stamp)) {
        error = where + "a stamp is YYYY-MM-DD HH:MM:SS";
        return false;
      }
      continue;
    }
    if (disk.empty() || path.empty()) {
      error = where + "a file needs a disk line before it and a path";
      return false;
    }
    std::vector<uint8_t> bytes;
    // Nothing to fetch: bytes stays empty and a file of length 0 is written below.
    if (word == "empty") {
    } else if (word == "text" || word == "driver") {
      std::string content;
      if (!ReadText(sources / source, content)) {
        error = where + "cannot read " + (sources / source).string();
        return false;
      }
      if (word == "text") {
        bytes = WithCrLf(content);
      } else {
        DriverSpec spec;
        if (!ReadDriverSpec(content, spec, error)) {
          error = (sources / source).string() + ": " + error;
          return false;
        }
        bytes = MakeDriver(spec);
      }
    } else if (word == "made") {
      const fs::path made = fs::path(madeDir) / source;
      std::string content;
      if (madeDir.empty() || source.empty() || !ReadText(made, content)) {
        error = where + "cannot read " + made.string();
        return false;
      }
      bytes.assign(content.begin(), content.end());
    } else if (word == "bytes") {
      // Here source is a size in bytes, and the path seeds the filler, so files of one size still
      // differ by path.
      bytes = Filler(std::stoul(source), path);
    } else if (word == "program") {
      bytes = MakeProgramFile(1, Colour, Mono);
    } else {
      error = where + "unknown line \"" + Trim(line) + "\"";
      return false;
    }
    fs::path host = HostPath(disk, path);
    if (!WriteBytes(host, bytes)) {
      error = where + "cannot write " + host.string();
      return false;
    }
    // Set after WriteBytes has closed the file, since writing would move the modification time to
    // now.
    if (stamp) {
      utimbuf times{stamp, stamp};
      utime(host.c_str(), &times);
    }
  }
  return true;
}

namespace {

namespace fat = platform::fat;

// Copies the folder below dir (a path on the image, "" the root).
bool CopyFolder(fat::Image& image, const fs::path& folder, const std::string& dir,
                std::string& error) {
  std::vector<fs::directory_entry> entries(fs::directory_iterator(folder), {});
  // A directory is listed in no fixed order; sorting by name makes the order of the copy
  // repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    std::string name;
    if (!platform::NormalizeName(e.path().filename().string(), name, false)) {
      error = e.path().string() + ": no DOS name";
      return false;
    }
    const std::string path = dir.empty() ? name : dir + "\\" + name;
    struct stat info;
    if (stat(e.path().c_str(), &info) != 0) {
      error = e.path().string() + ": cannot read it";
      return false;
    }
    fat::Stamp stamp;
    platform::ToDosStamp(info.st_mtime, stamp.time, stamp.date);
    fat::Status st;
    if (S_ISDIR(info.st_mode)) {
      // The folder has to exist on the image before its contents are copied into it.
      if ((st = fat::MakeDir(image, path, stamp)) != fat::Status::Ok ||
          !CopyFolder(image, e.path(), path, error)) {
        // A failure further down has already set error, and that more exact message is kept; only
        // a failed MakeDir leaves it empty. This relies on error being empty on entry.
        if (error.empty()) error = e.path().string() + ": the disk has no room for it";
        return false;
      }
      continue;
    }
    std::string bytes;
    if (!ReadText(e.path(), bytes)) {
      error = e.path().string() + ": cannot read it";
      return false;
    }
    fat::File file;
    uint32_t done = 0;
    st = fat::CreateFile(image, path, 0, true, stamp, file);
    if (st == fat::Status::Ok) {
      st = fat::WriteFile(image, file, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
    }
    if (st == fat::Status::Ok) st = fat::SetFileTime(image, file, stamp);
    if (st == fat::Status::Ok) st = fat::CloseFile(image, file, stamp);
    // Each step above runs only while st is Ok, so st holds the first failure. The byte count is
    // compared as well, so a short write fails even with an Ok status.
    if (st != fat::Status::Ok || done != bytes.size()) {
      error = e.path().string() + ": the disk has no room for it";
      return false;
    }
  }
  return true;
}

}  // namespace

bool MakeImage(const std::string& folder, const std::string& image, const std::string& density,
               std::string& error) {
  using platform::MediaType;
  const MediaType media = platform::MediaTypeNamed(density);
  // Checked before FormatImage, so an unknown density leaves an existing image file untouched.
  if (media == MediaType::None) {
    error = "unknown density '" + density + "' (360k, 720k, 1.2m, 1.44m)";
    return false;
  }
  fat::Image disk;
  if (!fat::FormatImage(image, media, error) || !fat::OpenImage(image, media, true, disk, error)) {
    error = image + ": " + error;
    return false;
  }
  if (!CopyFolder(disk, folder, "", error)) return false;
  if (fat::CloseImage(disk) != fat::Status::Ok) {
    error = image + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace tools
