// QARVINST installing a master set of 50 MB in files of mixed sizes from its
// master disk onto a folder (drive C:), through the program and the scripted
// console, against `cp -p` of the same files into an empty folder.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "install/driver.h"
#include "platform/console_scripted.h"
#include "platform/keys.h"

extern char** environ;

namespace bench {

namespace {

constexpr int Runs = 5;
constexpr uintmax_t SetBytes = 50'000'000;

struct MasterSet {
  fs::path disk;  // the master disk's folder, drive A:
  fs::path hard;  // drive C:
  std::vector<std::string> files;  // every file copied, the README with them
  uintmax_t bytes = 0;
};

// Files from a few hundred bytes to a few megabytes, as a package has them,
// up to 50 MB in all, with the tag file that lists them.
void MakeMasterSet(MasterSet& set) {
  fs::create_directories(set.disk / "FILES");
  fs::create_directories(set.hard);
  std::mt19937 rng(50);
  std::uniform_real_distribution<double> exponent(8, 22);  // 256 B .. 4 MiB
  std::string tag = "# a 50 MB master set\r\nREADME\r\n";
  std::vector<uint8_t> readme = {'B', 'e', 'n', 'c', 'h', '\r', '\n'};
  WriteBytes(set.disk / "README", readme);
  set.files.push_back("README");
  set.bytes = readme.size();
  for (int i = 0; set.bytes < SetBytes; ++i) {
    auto size = static_cast<size_t>(std::exp2(exponent(rng)));
    size = std::min<size_t>(size, SetBytes - set.bytes);
    std::vector<uint8_t> bytes(size);
    for (size_t b = 0; b < size; ++b) bytes[b] = static_cast<uint8_t>(rng());
    char name[24];
    std::snprintf(name, sizeof name, "PART%04d.DAT", i);
    WriteBytes(set.disk / name, bytes);
    tag += std::string(name) + "\r\n";
    set.files.push_back(name);
    set.bytes += size;
  }
  WriteBytes(set.disk / "PROGRAM.TAG", {});
  WriteBytes(set.disk / "FILES" / "TAGFILE.TAG", std::vector<uint8_t>(tag.begin(), tag.end()));
}

platform::MachineConfig InstallConfig(const MasterSet& set) {
  platform::MachineConfig config;
  config.hostWorkingDir = set.disk.string();
  config.environment["QARV_DRIVE_A"] = "floppy:" + set.disk.string();
  config.environment["QARV_DRIVE_C"] = "fixed:" + set.hard.string();
  config.programName = "QARVINST.EXE";
  return config;
}

bool Shows(platform::ScriptedConsole& console, const char* text) {
  return platform::ScreenRows(console.machine(), 0, 25).find(text) != std::string::npos;
}

// The default destination C:\QARV3 taken and made: the time from that Y
// until the README is shown, every file copied.
double Install(const MasterSet& set) {
  fs::remove_all(set.hard / "QARV3");
  platform::ScriptedConsole console;
  console.Start(InstallConfig(set), install::QarvInstMain);
  console.Press(key::Enter);  // the welcome text
  console.Press(key::Enter);  // C:\QARV3
  if (!Shows(console, "The directory, C:\\QARV3, does not exist.")) return -1;
  auto t0 = Clock::now();
  console.Press(key::ForChar('y'));
  auto t1 = Clock::now();
  if (!Shows(console, "View Readme")) {
    std::fprintf(stderr, "install: no README after copying\n%s",
                 platform::ScreenRows(console.machine(), 0, 25).c_str());
    return -1;
  }
  console.Press(key::Esc);
  if (!console.Ended() || console.ExitCode() != 0) return -1;
  for (const std::string& name : set.files) {
    if (!fs::exists(set.hard / "QARV3" / name)) return -1;
  }
  return Seconds(t0, t1);
}

double CopyWithCp(const MasterSet& set) {
  const fs::path dest = set.hard / "CPCOPY";
  fs::remove_all(dest);
  fs::create_directories(dest);
  std::vector<std::string> args = {"cp", "-p"};
  for (const std::string& name : set.files) args.push_back((set.disk / name).string());
  args.push_back(dest.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(t0, Clock::now());
}

// The floor of any copy through a buffer of the program's: each file read
// and written in pieces of 65,000 bytes with plain host calls.
double CopyThroughBuffer(const MasterSet& set) {
  const fs::path dest = set.hard / "BUFCOPY";
  fs::remove_all(dest);
  fs::create_directories(dest);
  static std::vector<char> buffer(65000);
  auto t0 = Clock::now();
  for (const std::string& name : set.files) {
    int in = open((set.disk / name).c_str(), O_RDONLY);
    int out = open((dest / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) return -1;
    ssize_t n = 0;
    while ((n = read(in, buffer.data(), buffer.size())) > 0) {
      if (write(out, buffer.data(), static_cast<size_t>(n)) != n) return -1;
    }
    close(in);
    close(out);
  }
  return Seconds(t0, Clock::now());
}

}  // namespace

void InstallFigures(Report& report) {
  ScratchFolder folder("install");
  MasterSet set{folder.path / "master", folder.path / "hard", {}, 0};
  MakeMasterSet(set);
  const char* name = "QARVINST: 50 MB master set / cp -p";
  if (Install(set) < 0) {
    report.Fail(name, "the installation failed");
    return;
  }
  Comparison c = Compare(Runs, [&] { return Install(set); }, [&] { return CopyWithCp(set); });
  if (!c.ok) {
    report.Fail(name, "a run failed");
    return;
  }
  char detail[160];
  std::snprintf(detail, sizeof detail, "%.1f ms against %.1f ms, %zu files, %.1f MB",
                c.program * 1e3, c.limit * 1e3, set.files.size(),
                static_cast<double>(set.bytes) / 1e6);
  report.Add({name, c.Ratio(), 1.3, detail});
  Comparison floor = Compare(Runs, [&] { return CopyThroughBuffer(set); }, [&] { return CopyWithCp(set); });
  if (floor.ok) {
    std::snprintf(detail, sizeof detail, "%.1f ms against %.1f ms (for reference, no target)",
                  floor.program * 1e3, floor.limit * 1e3);
    report.Add({"  host read/write in 65,000-byte pieces / cp -p", floor.Ratio(), 0, detail});
  }

  long peak = PeakMemoryKiB("qarvinst-set", folder.path.string());
  if (peak < 0) {
    report.Fail("QARVINST: peak memory, 50 MB master set", "the child failed");
    return;
  }
  report.Add({"QARVINST: peak memory, 50 MB master set", static_cast<double>(peak) / 1024, 0,
              "MiB"});
}

void RegisterInstallPeakCases() {
  RegisterPeakCase("qarvinst-set", [](const std::string& folder) {
    MasterSet set{fs::path(folder) / "master", fs::path(folder) / "hard", {}, 0};
    for (const auto& entry : fs::directory_iterator(set.disk)) {
      if (entry.is_regular_file() && entry.path().filename() != "PROGRAM.TAG") {
        set.files.push_back(entry.path().filename().string());
      }
    }
    return Install(set) < 0 ? 1 : 0;
  });
}

}  // namespace bench
