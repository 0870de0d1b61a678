// Files written onto and read off a 1.44M floppy image through the DOS
// services (image_copy, one process) against mcopy doing the same (one
// process), each run from a fresh copy of the same image. Beside them the
// start of each side, a listing of the image with nothing copied (the
// image_copy list run against mdir), and the copying alone: each run less
// its side's start; and the floor of each side's copying, its host calls
// alone.
#include <fcntl.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The host calls the disks make to copy the files onto the blank image,
// made here in the same order and sizes, in one process: for each file the
// folder drive's (its root stated by path, the file by name, opened
// beneath the root, stated, read, closed) and the image's (a look at the image file at each
// of the create, the write and the close, the new entry, a look after the
// disk's own writes, at the close the data and then the FAT copies with the
// entry). The reads of the FAT and root that the stamps now and then ask
// for are left out. The seconds, or -1.
double DiskHostCalls(const fs::path& source, const fs::path& image) {
  std::vector<uint8_t> bytes(65535), system(16896);
  const std::string root = source.string();
  const int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int disk = open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (folder < 0 || disk < 0) return -1;
  struct stat info;
  constexpr off_t Fat = 512, Root = 19 * 512, Data = 33 * 512;
  constexpr size_t Clusters = (FileBytes + 511) / 512;
  bool ok = true;
  auto t0 = Clock::now();
  for (int i = 0; i < Files; ++i) {
    const std::string name = FileName(i);
    stat(root.c_str(), &info);
    fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    struct open_how how {};
    how.flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const int in = static_cast<int>(syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
    fstat(in, &info);
    ok = ok && pread(in, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(FileBytes);
    close(in);
    const off_t entry = Root + 32 * i;
    fstat(disk, &info);
    ok = ok && pwrite(disk, system.data(), 32, entry) == 32;
    fstat(disk, &info);
    fstat(disk, &info);
    fstat(disk, &info);
    ok = ok && pwrite(disk, bytes.data(), FileBytes, Data + off_t{512} * Clusters * i) ==
                   static_cast<ssize_t>(FileBytes);
    const off_t from = Fat + (2 + Clusters * i) * 3 / 2 / 512 * 512;
    ok = ok && pwrite(disk, system.data(), entry + 32 - from, from) == entry + 32 - from;
    fstat(disk, &info);
  }
  const double seconds = Seconds(t0, Clock::now());
  close(folder);
  close(disk);
  return ok ? seconds : -1;
}

// The host calls mcopy makes for the same copy (as strace shows them): for
// each file its open by the whole path, a stat, two of the zone file, the
// reads, and the data in whole clusters where the image's offset is set,
// with a read of what follows;
// at its end the directory and the FAT, each read and written once.
double MtoolsHostCalls(const fs::path& source, const fs::path& image) {
  std::vector<uint8_t> bytes(131072), system(17920);
  const int disk = open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (disk < 0) return -1;
  struct stat info;
  constexpr off_t Root = 19 * 512, Data = 33 * 512;
  constexpr size_t Cluster = 512, Rounded = (FileBytes + Cluster - 1) / Cluster * Cluster;
  bool ok = true;
  auto t0 = Clock::now();
  for (int i = 0; i < Files; ++i) {
    const int in = open((source / FileName(i)).c_str(), O_RDONLY | O_CLOEXEC);
    fstat(in, &info);
    stat("/etc/localtime", &info);
    ok = ok && read(in, bytes.data(), bytes.size()) == static_cast<ssize_t>(FileBytes);
    lseek(disk, Data + static_cast<off_t>(Rounded) * i, SEEK_SET);
    ok = ok && write(disk, bytes.data(), Rounded) == static_cast<ssize_t>(Rounded);
    ok = ok && read(disk, system.data(), 3584) == 3584;
    ok = ok && read(in, bytes.data(), bytes.size()) == 0;
    stat("/etc/localtime", &info);
    close(in);
  }
  lseek(disk, Root, SEEK_SET);
  ok = ok && read(disk, system.data(), 14 * 512) == 14 * 512;
  lseek(disk, Root, SEEK_SET);
  ok = ok && write(disk, system.data(), 3 * 512) == 3 * 512;
  lseek(disk, 512, SEEK_SET);
  ok = ok && read(disk, system.data(), 18 * 512) == 18 * 512;
  lseek(disk, 512, SEEK_SET);
  ok = ok && write(disk, system.data(), 18 * 512) == 18 * 512;
  const double seconds = Seconds(t0, Clock::now());
  close(disk);
  return ok ? seconds : -1;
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
  auto hostCalls = [&](double (*calls)(const fs::path&, const fs::path&)) {
    return [&, calls]() -> double {
      fresh(blank);
      double seconds = calls(source, work);
      if (seconds < 0) failure = "the host calls alone could not copy the files";
      return seconds;
    };
  };
  const int rounds = CurrentScale().smoke ? 1 : 3 * CurrentScale().rounds;
  std::vector<std::vector<double>> t;
  if (!RunRounds(rounds,
                 {ours(true), theirs(true), ours(false), theirs(false), oursListing, theirListing,
                  hostCalls(DiskHostCalls), hostCalls(MtoolsHostCalls)},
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
  report.Add({"  its host calls alone, made in one process / mcopy's", MedianRatio(t[6], t[7]), 0,
              against(t[6], t[7])});
  report.Add({name + " read off the image / mcopy", MedianRatio(t[2], t[3]), 1.0,
              against(t[2], t[3])});
  report.Add({"  the copying alone (each run less its side's start) / mcopy's",
              MedianRatio(oursFrom, theirsFrom), 0, against(oursFrom, theirsFrom)});
  report.Add({"  the start: a listing of the image, nothing copied / mdir", MedianRatio(t[4], t[5]),
              0, against(t[4], t[5])});
}

}  // namespace bench
