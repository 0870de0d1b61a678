// The whole installer over any tag file and any keys, from a set of three
// master disks in A: to C:\QARV3. Afterwards the master disks must be as
// they were, every file on the destination must be a master file or the
// start of one, and after "Installation complete" every one of them whole.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "install/driver.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // path below the disk -> bytes

// A driver file: the signature in its header block and a model list.
std::string Driver(const std::string& models) {
  // The header is 183 bytes long and the byte at 175 holds that same number, which is the offset
  // where the model list starts. The signature replaces exactly 8 bytes, 164 to 171, so the length
  // stays 183; a different length there would shift everything after it.
  std::string file(183, '\0');
  file.replace(164, 8, "QPD.0001");
  file[175] = static_cast<char>(183);
  return file + models + std::string(1, '\0');
}

// The offsets from the seed run through all of 0 to 60 and repeat after 61 bytes, as 7 and 61
// share no factor. With seed 'q' the first bytes are 'q' and 'x', and byte 9 is 's' (63 % 61 = 2).
// Data written at the wrong place therefore shows, unless it is off by a multiple of 61.
std::string Pattern(size_t n, char seed) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 61);
  return s;
}

const std::map<std::string, Files>& MasterDisks() {
  // Built once and shared by all inputs. The model lists contain zero bytes, so their lengths are
  // given outright; without them each string would end at its first zero. File names must differ
  // across the disks, because the final check looks masters up by name alone.
  static const std::map<std::string, Files> disks = {
      {"a1",
       {{"PROGRAM.TAG", ""},
        {"QARVINST.EXE", Pattern(300, 'i')},
        {"QARV.EXE", Pattern(30000, 'q')},
        {"README", "Qarvel 3\r\nRead me.\r\n"},
        {"DRIVERS/LASER.QPD", Driver(std::string("\x06Laser\0\x01", 8))},
        {"DRIVERS/DOT.QPD", Driver(std::string("\x04"
                                               "Dot\0\x02\x05"
                                               "Wide\0\x03",
                                               13))}}},
      {"a2", {{"UTILITY.TAG", ""}, {"UTIL.DAT", Pattern(5000, 'u')}, {"FONTS/A.FNT", "font"}}},
      {"a3", {{"SAMPLE.TAG", ""}, {"S1.QCD", Pattern(12000, 's')}, {"S2.IMG", "img"}}},
  };
  return disks;
}

// A root that does not exist gives an empty map. Directories are not recorded themselves, only the
// files in them. Reading is binary, so line ends are kept as they are.
Files Snapshot(const fs::path& root) {
  Files files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 may be, hence the cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The first byte of the input tells how many bytes become keys, at most 255, and what remains is
// the tag file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::vector<platform::KeyCode> keys = fuzz::KeysFor(in.Bytes(in.Byte()));
  const fs::path scratch = fuzz::FreshScratch();
  for (const auto& [disk, files] : MasterDisks()) {
    for (const auto& [name, bytes] : files) {
      fs::create_directories((scratch / disk / name).parent_path());
      std::ofstream(scratch / disk / name, std::ios::binary) << bytes;
    }
  }
  fs::create_directories(scratch / "a1/FILES");
  // The tag file is written before the snapshot, so it belongs to the master disk: it must survive
  // unchanged, and a copy of it on the destination is accepted.
  std::ofstream(scratch / "a1/FILES/TAGFILE.TAG", std::ios::binary) << in.Rest();
  fs::create_directories(scratch / "c");
  std::map<std::string, Files> before;
  for (const char* disk : {"a1", "a2", "a3"}) before[disk] = Snapshot(scratch / disk);

  // The three folders joined by bars are disks that take turns in the one drive A:.
  const std::string a =
      (scratch / "a1").string() + "|" + (scratch / "a2").string() + "|" + (scratch / "a3").string();
  std::map<std::string, std::string> env = {
      {"QARV_DRIVE_A", "floppy:" + a},
      {"QARV_DRIVE_C", "fixed:" + (scratch / "c").string()},
      {"QARV_DOS_MEMORY", "96"},
  };
  std::string screen;
  const int code = fuzz::RunFuzzed([] { install::QarvInstMain(); }, keys, env, &screen, "a1");
  // Arbitrary keys may run out at any prompt, so that ending is accepted as well. The checks below
  // must therefore also hold for an installation that stopped halfway.
  fuzz::Check(code == 0 || (code >= 2 && code <= 5) || code == fuzz::OutOfKeys,
              "the installer ended with a code it does not have");

  for (const char* disk : {"a1", "a2", "a3"}) {
    fuzz::Check(Snapshot(scratch / disk) == before[disk], "a master disk was changed");
  }
  // The master files by their names, as DOS sees them.
  std::map<std::string, std::string> masters;
  for (const auto& [disk, files] : before) {
    for (const auto& [name, bytes] : files)
      masters[Upper(fs::path(name).filename().string())] = bytes;
  }
  const bool complete = screen.find("Installation complete") != std::string::npos;
  for (const auto& [name, bytes] : Snapshot(scratch / "c")) {
    const auto master = masters.find(Upper(fs::path(name).filename().string()));
    fuzz::Check(master != masters.end(), "the destination holds a file no master disk has");
    // For a master file "font", a destination file "fo" or an empty one passes here, while "fot"
    // and "fonts" fail. Once the screen has reported completion, only "font" will do.
    fuzz::Check(master->second.compare(0, bytes.size(), bytes) == 0 &&
                    bytes.size() <= master->second.size(),
                "a destination file is not its master file");
    if (complete)
      fuzz::Check(bytes == master->second, "a file of a complete installation is cut short");
  }
  return 0;
}
