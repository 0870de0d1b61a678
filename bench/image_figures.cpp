// Files written onto and read off a 1.44M floppy image through the DOS
// services (image_copy, one process) against mcopy doing the same (one
// process), each run from a fresh copy of the same image. Beside them the
// start of each side, a listing of the image with nothing copied (the
// image_copy list run against mdir), and the copying alone: each run less
// its side's start.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/figures.h"

extern char** environ;

namespace bench {

namespace {

constexpr int Files = 40;
constexpr size_t FileBytes = 30000;

std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%02d.DAT", i);
  return name;
}

// The seconds from the spawn to the end of a program that ends with code
// 0, else -1.
double TimedRun(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto t0 = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double seconds = Seconds(t0, Clock::now());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

bool SameFiles(const fs::path& a, const fs::path& b) {
  for (int i = 0; i < Files; ++i) {
    std::error_code error;
    if (fs::file_size(b / FileName(i), error) != fs::file_size(a / FileName(i))) return false;
  }
  return true;
}

}  // namespace

void ImageFigures(Report& report) {
  const std::string name = "disk image: " + std::to_string(Files) + " files of 30,000 B";
  ScratchFolder scratch("image");
  const fs::path source = scratch.path / "source", blank = scratch.path / "blank.img",
                 full = scratch.path / "full.img", work = scratch.path / "work.img",
                 out = scratch.path / "out";
  fs::create_directories(source);
  std::mt19937 rng(40);
  for (int i = 0; i < Files; ++i) {
    std::vector<uint8_t> bytes(FileBytes);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    WriteBytes(source / FileName(i), bytes);
  }
  // The start states: a formatted blank disk, and the same with the files.
  if (TimedRun({"mformat", "-C", "-f", "1440", "-i", blank.string(), "::"}) < 0) {
    report.Fail(name, "mformat could not make a blank image (is mtools installed?)");
    return;
  }
  std::vector<std::string> mcopyTo = {"mcopy", "-i", work.string()};
  std::vector<std::string> mcopyFrom = {"mcopy", "-i", work.string()};
  for (int i = 0; i < Files; ++i) {
    mcopyTo.push_back((source / FileName(i)).string());
    mcopyFrom.push_back("::" + FileName(i));
  }
  mcopyTo.push_back("::");
  mcopyFrom.push_back(out.string());
  fs::copy_file(blank, work, fs::copy_options::overwrite_existing);
  if (TimedRun(mcopyTo) < 0) {
    report.Fail(name, "mcopy could not write the files");
    return;
  }
  fs::copy_file(work, full, fs::copy_options::overwrite_existing);

  std::string failure;
  auto fresh = [&](const fs::path& image) {
    fs::copy_file(image, work, fs::copy_options::overwrite_existing);
    fs::remove_all(out);
    fs::create_directories(out);
  };
  auto ours = [&](bool onto) {
    return [&, onto]() -> double {
      fresh(onto ? blank : full);
      double seconds = TimedRun({QARV_IMAGE_COPY, onto ? "to" : "from", work.string(),
                                 (onto ? source : out).string()});
      if (seconds < 0) failure = "image_copy failed";
      if (!onto && seconds >= 0 && !SameFiles(source, out)) {
        failure = "image_copy did not read the files whole";
        seconds = -1;
      }
      return seconds;
    };
  };
  auto theirs = [&](bool onto) {
    return [&, onto]() -> double {
      fresh(onto ? blank : full);
      return TimedRun(onto ? mcopyTo : mcopyFrom);
    };
  };
  auto oursListing = [&]() -> double {
    fresh(full);
    double seconds = TimedRun({QARV_IMAGE_COPY, "list", work.string(), out.string()});
    if (seconds < 0) failure = "image_copy could not list the image";
    return seconds;
  };
  auto theirListing = [&]() -> double {
    fresh(full);
    return TimedRun({"mdir", "-i", work.string(), "::"});
  };
  const int rounds = CurrentScale().smoke ? 1 : 3 * CurrentScale().rounds;
  std::vector<std::vector<double>> t;
  if (!RunRounds(rounds,
                 {ours(true), theirs(true), ours(false), theirs(false), oursListing, theirListing},
                 t)) {
    report.Fail(name, failure.empty() ? "an mtools run failed" : failure);
    return;
  }
  // Each round's run less the same round's start of its side.
  auto less = [&](size_t run, size_t start) {
    std::vector<double> d;
    for (size_t i = 0; i < t[run].size(); ++i) d.push_back(t[run][i] - t[start][i]);
    return d;
  };
  const std::vector<double> oursTo = less(0, 4), theirsTo = less(1, 5), oursFrom = less(2, 4),
                            theirsFrom = less(3, 5);
  auto against = [](const std::vector<double>& a, const std::vector<double>& b) {
    return Milliseconds(Median(a)) + " against " + Milliseconds(Median(b));
  };
  report.Add({name + " onto a blank 1.44M image / mcopy", MedianRatio(t[0], t[1]), 1.0,
              against(t[0], t[1])});
  report.Add({"  the copying alone (each run less its side's start) / mcopy's",
              MedianRatio(oursTo, theirsTo), 0, against(oursTo, theirsTo)});
  report.Add({name + " read off the image / mcopy", MedianRatio(t[2], t[3]), 1.0,
              against(t[2], t[3])});
  report.Add({"  the copying alone (each run less its side's start) / mcopy's",
              MedianRatio(oursFrom, theirsFrom), 0, against(oursFrom, theirsFrom)});
  report.Add({"  the start: a listing of the image, nothing copied / mdir", MedianRatio(t[4], t[5]),
              0, against(t[4], t[5])});
}

}  // namespace bench
