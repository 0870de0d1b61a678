// QARVINST installing a master set in files of mixed sizes from its master
// disk (drive A:) onto drive C: on a pseudo-terminal, timed from the Y that
// makes C:\QARV3 and starts the copy until the README is offered and the
// screen is quiet, against `cp -p -r` of the same files into an empty folder
// and against the fastest plain host copies. Every run, of either side,
// copies into a destination that does not exist yet.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/pty_session.h"

extern char** environ;

namespace bench {

namespace {

struct MasterSet {
  fs::path disk;                   // the master disk's folder, drive A:
  fs::path hard;                   // drive C:
  std::vector<std::string> files;  // every file copied, the README with them
  uintmax_t bytes = 0;
  // The destination's folders the files go to (none: all in the
  // destination itself); the master disk holds the same folders.
  std::vector<std::string> folders;
};

// Files from a few hundred bytes to a few megabytes, as a package has them,
// up to setBytes in all, with the tag file that lists them. With folders,
// the files go to that many subfolders in turn, each under @Subdir.
void MakeMasterSet(MasterSet& set, uintmax_t setBytes, int folders) {
  fs::create_directories(set.disk / "FILES");
  fs::create_directories(set.hard);
  for (int f = 0; f < folders; ++f) {
    set.folders.push_back("SET" + std::to_string(f + 1));
    fs::create_directories(set.disk / set.folders.back());
  }
  std::mt19937 rng(50);
  std::uniform_real_distribution<double> exponent(8, 22);  // 256 B .. 4 MiB
  std::string tag = "# a master set\r\nREADME\r\n";
  std::vector<uint8_t> readme = {'B', 'e', 'n', 'c', 'h', '\r', '\n'};
  WriteBytes(set.disk / "README", readme);
  set.files.push_back("README");
  set.bytes = readme.size();
  std::vector<std::string> tagOf(static_cast<size_t>(std::max(folders, 1)));
  for (int i = 0; set.bytes < setBytes; ++i) {
    auto size = static_cast<size_t>(std::exp2(exponent(rng)));
    size = std::min<size_t>(size, setBytes - set.bytes);
    std::vector<uint8_t> bytes(size);
    for (size_t b = 0; b < size; ++b) bytes[b] = static_cast<uint8_t>(rng());
    char name[24];
    std::snprintf(name, sizeof name, "PART%04d.DAT", i);
    const size_t f = folders ? static_cast<size_t>(i % folders) : 0;
    const std::string folder = folders ? set.folders[f] : "";
    WriteBytes(set.disk / folder / name, bytes);
    // From the root: a specification's directory stays the current one.
    tagOf[f] += (folder.empty() ? "" : "\\" + folder + "\\") + name + "\r\n";
    set.files.push_back(folder.empty() ? name : folder + "/" + name);
    set.bytes += size;
  }
  for (size_t f = 0; f < tagOf.size(); ++f) {
    if (folders) tag += "@Subdir " + set.folders[f] + "\r\n";
    tag += tagOf[f];
  }
  if (folders) tag += "@Subdir\r\n";
  WriteBytes(set.disk / "PROGRAM.TAG", {});
  WriteBytes(set.disk / "FILES" / "TAGFILE.TAG", std::vector<uint8_t>(tag.begin(), tag.end()));
}

// A destination's folders made, as a copy makes them.
bool MakeFolders(const MasterSet& set, const fs::path& dest) {
  for (const std::string& f : set.folders) {
    if (mkdir((dest / f).c_str(), 0755) != 0) return false;
  }
  return true;
}

fs::path FreshDestination(const MasterSet& set, const char* name, bool make) {
  fs::path dest = set.hard / name;
  fs::remove_all(dest);
  if (make) fs::create_directories(dest);
  return dest;
}

struct ProgramRun {
  double seconds = -1;
  long peakKiB = 0;
  std::string failure;
};

// The default destination C:\QARV3 taken and made by its Y.
ProgramRun Install(const MasterSet& set) {
  ProgramRun run;
  const fs::path dest = FreshDestination(set, "QARV3", false);
  PtySession s;
  if (!StartProgram(s, QARV_QARVINST, set.disk,
                    {{"QARV_DRIVE_A", "floppy:" + set.disk.string()},
                     {"QARV_DRIVE_C", "fixed:" + set.hard.string()}},
                    "QARVINST, " + std::to_string(set.bytes / 1000000) + " MB")) {
    run.failure = "could not start QARVINST";
    return run;
  }
  auto fail = [&](const std::string& why) {
    run.seconds = -1;
    run.failure = why + ":\n" + s.ScreenText();
    return run;
  };
  auto waitFor = [&](const char* text) { return s.ReadUntil([&] { return s.ScreenShows(text); }); };
  if (!waitFor("Welcome to the Qarvel 3 Installation Program.")) return fail("no welcome");
  s.Drain(QuietTime());
  s.Type(KeyEnter);
  if (!waitFor("C:\\QARV3 ")) return fail("no destination");
  s.Drain(QuietTime());
  s.Type(KeyEnter);
  if (!waitFor("Would you like to create it? (Y/N):")) return fail("no question to create it");
  s.Drain(QuietTime());
  run.seconds = s.Respond(
      "y", [&] { return s.ScreenShows("View Readme"); }, QuietTime(), 600000);
  if (run.seconds < 0) return fail("no README offered after copying");
  s.Type(KeyEsc);
  rusage usage{};
  if (s.Finish(&usage) != 0) return fail("it did not end with code 0");
  run.peakKiB = usage.ru_maxrss;
  for (const std::string& name : set.files) {
    std::error_code error;
    if (fs::file_size(dest / name, error) != fs::file_size(set.disk / name)) {
      return fail(name + " was not copied whole");
    }
  }
  return run;
}

double CopyWithCp(const MasterSet& set) {
  const fs::path dest = FreshDestination(set, "CPCOPY", true);
  std::vector<std::string> args = {"cp", "-p", "-r"};
  if (set.folders.empty()) {
    for (const std::string& name : set.files) args.push_back((set.disk / name).string());
  } else {
    args.push_back((set.disk / "README").string());
    for (const std::string& f : set.folders) args.push_back((set.disk / f).string());
  }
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

// Each file of set opened and made in dest, its data moved by copy(in,
// out, size) (false when it failed), its times kept as cp -p keeps them:
// the seconds of it all, folders made first, or -1.
template <typename Copy>
double CopyEach(const MasterSet& set, const fs::path& dest, Copy copy) {
  auto t0 = Clock::now();
  if (!MakeFolders(set, dest)) return -1;
  for (const std::string& name : set.files) {
    int in = open((set.disk / name).c_str(), O_RDONLY);
    int out = open((dest / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) return -1;
    struct stat st {};
    fstat(in, &st);
    if (!copy(in, out, st.st_size)) return -1;
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    close(in);
    close(out);
  }
  return Seconds(t0, Clock::now());
}

// Each file read and written in pieces of piece bytes with plain host
// calls.
double CopyInPieces(const MasterSet& set, size_t piece) {
  static std::vector<char> buffer;
  buffer.assign(piece, 0);
  return CopyEach(set, FreshDestination(set, "HOSTCOPY", true), [piece](int in, int out, off_t) {
    ssize_t n = 0;
    while ((n = read(in, buffer.data(), piece)) > 0) {
      if (write(out, buffer.data(), static_cast<size_t>(n)) != n) return false;
    }
    return n == 0;
  });
}

// Each file as the program copies it through its own buffer: read in
// pieces of 65,000 bytes until the buffer (the 573,410 bytes the
// installer's holds in the default DOS memory) is full or the file ends,
// then written in whole 64 KiB pieces of the file, what is left of the
// last piece kept for the next round.
double CopyThroughBuffer(const MasterSet& set) {
  static constexpr size_t Capacity = 573410, Read = 65000, Piece = 65536;
  static std::vector<char> buffer(Capacity);
  return CopyEach(set, FreshDestination(set, "BUFCOPY", true), [](int in, int out, off_t) {
    size_t held = 0;  // bytes at the buffer's start not yet written
    off_t written = 0;
    for (bool end = false; !end;) {
      while (held < Capacity) {
        ssize_t n = read(in, buffer.data() + held, std::min(Read, Capacity - held));
        if (n < 0) return false;
        if (n == 0) {
          end = true;
          break;
        }
        held += static_cast<size_t>(n);
      }
      const size_t whole = end ? held : held / Piece * Piece;
      for (size_t at = 0; at < whole;) {
        size_t n = std::min(Piece, whole - at);
        if (pwrite(out, buffer.data() + at, n, written) != static_cast<ssize_t>(n)) return false;
        at += n;
        written += static_cast<off_t>(n);
      }
      std::memmove(buffer.data(), buffer.data() + whole, held - whole);
      held -= whole;
    }
    return true;
  });
}

// Each file copied inside the kernel, as cp does, without cp's start.
double CopyInKernel(const MasterSet& set) {
  return CopyEach(set, FreshDestination(set, "KERNCOPY", true), [](int in, int out, off_t size) {
    for (off_t left = size; left > 0;) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
      if (n <= 0) return false;
      left -= n;
    }
    return true;
  });
}

void SetFigures(Report& report, uintmax_t setBytes, int folders) {
  char size[64];
  std::snprintf(size, sizeof size, "%ju MB%s", setBytes / 1000000,
                folders ? (" in " + std::to_string(folders) + " folders").c_str() : ", flat");
  const std::string name = std::string("QARVINST: ") + size + " / cp -p -r";
  ScratchFolder folder("install");
  MasterSet set{folder.path / "master", folder.path / "hard", {}, 0, {}};
  MakeMasterSet(set, setBytes, folders);
  ProgramRun first = Install(set);  // the master set read once before any timing
  if (first.seconds < 0) {
    report.Fail(name, first.failure);
    return;
  }
  long peakKiB = first.peakKiB;
  std::string failure;
  auto program = [&]() -> double {
    ProgramRun run = Install(set);
    if (run.seconds < 0) failure = run.failure;
    peakKiB = std::max(peakKiB, run.peakKiB);
    return run.seconds;
  };
  std::vector<std::vector<double>> t;
  const int rounds = CurrentScale().smoke ? 1 : CurrentScale().rounds;
  if (!RunRounds(
          rounds,
          {program, [&] { return CopyWithCp(set); }, [&] { return CopyInPieces(set, 65536); },
           [&] { return CopyInPieces(set, 65000); }, [&] { return CopyInKernel(set); },
           [&] { return CopyInPieces(set, 1 << 20); }, [&] { return CopyThroughBuffer(set); }},
          t)) {
    report.Fail(name, failure.empty() ? "a host copy failed" : failure);
    return;
  }
  char detail[160];
  std::snprintf(detail, sizeof detail, "%s against %s, %zu files",
                Milliseconds(Median(t[0])).c_str(), Milliseconds(Median(t[1])).c_str(),
                set.files.size());
  report.Add({name, MedianRatio(t[0], t[1]), 1.15, detail});
  const char* references[] = {"",
                              "",
                              "host read+write 65,536 B",
                              "host read+write 65,000 B",
                              "host copy_file_range",
                              "host read+write 1 MiB",
                              "host through a 560 KiB buffer"};
  for (size_t k = 2; k < std::size(references); ++k) {
    report.Add({std::string("  the same / ") + references[k], MedianRatio(t[0], t[k]), 0,
                references[k] + std::string(" / cp -p -r: ") +
                    std::to_string(MedianRatio(t[k], t[1])).substr(0, 5) + ", " +
                    Milliseconds(Median(t[k]))});
  }
  report.Add({std::string("QARVINST: peak memory, ") + size + " set (MiB)",
              static_cast<double>(peakKiB) / 1024, 0, ""});
}

}  // namespace

void InstallFigures(Report& report) {
  if (CurrentScale().smoke) {
    SetFigures(report, 1'000'000, 0);
    SetFigures(report, 1'000'000, 5);
    return;
  }
  for (int folders : {0, 5}) {
    SetFigures(report, 50'000'000, folders);
    SetFigures(report, 200'000'000, folders);
  }
}

}  // namespace bench
