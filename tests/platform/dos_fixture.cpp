/*
 * Gives tests a disposable host folder, files with known bytes and a machine configuration, then
 * runs a body and reads back the results. The file helpers work on real host paths, while FindAll
 * asks the DOS services, so a test can compare both views.
 */
#include "tests/platform/dos_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace dos_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "qarv-dos-XXXXXX").string();
  // mkdtemp replaces the X's inside templ itself, so templ holds the real name afterwards.
  char* made = mkdtemp(templ.data());
  EXPECT_NE(made, nullptr);
  path_ = fs::canonical(templ).string();
}

TempDir::~TempDir() {
  // Errors go to ec because an exception leaving a destructor would end the process.
  std::error_code ec;
  // Make every read-only file removable again, then remove the folder.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the content is written out before
  // the path is returned.
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::string TempDir::MakeDir(const std::string& name) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p);
  return p.string();
}

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  // Multiplying by 31 alone repeats every 256 bytes; i / 509 breaks that. With seed 0, bytes 0 and
  // 256 are 0 but byte 512 is 1.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed + i / 509) & 0xFF);
  return s;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

platform::MachineConfig Config(const std::string& startDir,
                               std::map<std::string, std::string> environment) {
  platform::MachineConfig config;
  config.hostWorkingDir = startDir;
  config.programName = "TEST.EXE";
  config.environment = std::move(environment);
  return config;
}

int RunForExitCode(const std::function<void()>& body, const platform::MachineConfig& config) {
  platform::ScriptedConsole console;
  console.Start(config, [&body] {
    body();
    return 0;
  });
  EXPECT_TRUE(console.Ended());
  EXPECT_EQ(console.StartError(), "");
  return console.ExitCode();
}

std::string FindAll(const std::string& pattern, uint8_t attributes) {
  std::string names;
  dos::SearchRecord record;
  // Any status but Success ends the loop, so a failed search and an empty one both give "".
  for (uint16_t e = dos::FindFirst(pattern, attributes, record); e == dos::Success;
       e = dos::FindNext(record)) {
    if (!names.empty()) names += ' ';
    names += record.name;
  }
  return names;
}

}  // namespace dos_test
