/*
 * Turns host folders into DOS drives, fills them with master files and runs engine code against
 * them under a scripted console. A Machine only gathers settings, so its drives and start folder
 * have to be set before Session::Start takes the configuration. Start runs InstallerStart ahead of
 * the test's body, and the test then drives the body key by key. RunBody does the same for a body
 * that needs no keys, while SetDestination writes straight into the engine's shared Installer
 * record.
 */
#include "tests/install/install_fixture.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "install/abort.h"
#include "install/state.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/support/screen_expect.h"
#include "tools/diskmake.h"

namespace install_test {

Machine::Machine() : config(testing_support::TestConfig()) {
  // Kept apart from hostWorkingDir, which StartIn changes later: drive folders must still be found
  // from the temporary folder.
  base = config.hostWorkingDir;
  config.programName = "QARVINST.EXE";
}

fs::path Machine::Folder(const std::string& name) const {
  fs::path p = base / name;
  fs::create_directories(p);
  return p;
}

// Copies value and puts a host path in place of each braced name: with "floppy,360k:{b}" the text
// up to the brace stays and {b} becomes the path of b below base. The folder is only named here,
// not made.
void Machine::Drive(char letter, const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size();) {
    size_t open = value.find('{', i);
    if (open == std::string::npos) {
      out += value.substr(i);
      break;
    }
    size_t close = value.find('}', open);
    out += value.substr(i, open - i);
    out += (base / value.substr(open + 1, close - open - 1)).string();
    i = close + 1;
  }
  config.environment[std::string("QARV_DRIVE_") + letter] = out;
}

void Machine::StartIn(const std::string& name) { config.hostWorkingDir = Folder(name).string(); }

std::string Driver(const std::vector<std::string>& models, const char* signature, size_t body) {
  tools::DriverSpec spec;
  spec.models = models;
  spec.signature = signature;
  spec.body = body;
  auto bytes = tools::MakeDriver(spec);
  return std::string(bytes.begin(), bytes.end());
}

void WriteDriver(const fs::path& path, const std::vector<std::string>& models,
                 const char* signature) {
  WriteFile(path, Driver(models, signature));
}

Machine MasterInA(const std::string& driveA) {
  Machine m;
  m.Drive('A', driveA);
  m.Drive('C', "fixed:{c}");
  m.StartIn("program");
  // Drive does not make the folder, and StartIn made only "program".
  m.Folder("c");
  return m;
}

fs::path ProgramDisk(const Machine& m, const std::string& tag, const std::string& main) {
  fs::path program = m.Folder("program");
  WriteFile(program / "PROGRAM.TAG", "");
  WriteFile(program / "FILES" / "TAGFILE.TAG", tag);
  WriteFile(program / "MAIN.EXE", main);
  WriteFile(program / "README", "Read me first.\r\n");
  return program;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after a few
    // steps.
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

void SetStamp(const fs::path& path, int year, int month, int day, int hour, int minute,
              int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime find out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// The year counts from 1980 in the top seven bits: 15 March 1991 gives 11, 3 and 15, packed as
// 0x166F.
uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are kept in steps of two, so 13:45:31 packs as 0x6DAF and reads back as 13:45:30.
uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

void SetDestination(const char* path) {
  std::strcpy(install::Installer.DestPath, path);
  install::Installer.DestLetter = path[0];
  install::Installer.DestDrive = static_cast<uint16_t>(path[0] - 'A' + 1);
}

void PassDestination(testing_support::ProgramRun& run, const char* destination) {
  run.Press(key::Enter);  // the welcome text
  if (destination) {
    run.Press(key::CtrlHome);
    run.Press(key::CtrlEnd);
    run.Type(destination);
  }
  run.Press(key::Enter);
  if (destination) run.Press(key::Enter);  // the disks table
}

void InstallerStart() {
  screen::InitVideo();
  // Set after InitVideo so that this value is the one that holds; MonoLegend names only monochrome
  // attributes.
  screen::Video.ColourDisplay = 0;
  dos::SetBreakHandler(install::BreakAbort);
  dos::SetBreakChecking(true);
}

void Session::Start(const Machine& m, std::function<void()> body) {
  // Made before the body can write anything. It is declared ahead of console, so it is also
  // destroyed after it.
  masters = std::make_unique<MasterDisksUnchanged>(m.base);
  console.Start(m.config, [body] {
    InstallerStart();
    body();
    return 0;
  });
  ASSERT_EQ(console.StartError(), "");
}

std::string Session::Rows(int row, int count, int column, int width) {
  return platform::ScreenRows(console.machine(), row, count, column, width);
}

std::string Session::Attrs(int row, int count, int column, int width) {
  return platform::AttrRows(console.machine(), row, count, MonoLegend(), column, width);
}

int RunBody(const Machine& m, const std::function<void()>& body) {
  Session s;
  s.Start(m, body);
  EXPECT_TRUE(s.Ended()) << "the body waited for a key\n" << s.Rows(0, 25);
  return s.ExitCode();
}

const std::map<uint8_t, char>& MonoLegend() {
  static const std::map<uint8_t, char> legend = {{0x07, '.'}, {0x0F, 'B'}, {0x70, 'R'}};
  return legend;
}

}  // namespace install_test
