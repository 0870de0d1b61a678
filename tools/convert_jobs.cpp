#include "tools/convert_jobs.h"

#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

namespace tools {

namespace {

using Clock = std::chrono::steady_clock;

// Files done of all, the rate and the time left, redrawn at most ten times
// a second on one line of standard error.
class ProgressBar {
 public:
  ProgressBar(size_t total, bool shown) : total_(total), shown_(shown && total > 0) {}

  void Done(size_t done) {
    done_ = done;
    if (!shown_) return;
    const auto now = Clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done != total_) return;
    last_ = now;
    Draw(now);
  }
  // Off the line, before other lines are printed (and at the end).
  void Clear() {
    if (shown_ && drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

 private:
  void Draw(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    constexpr int Width = 30;
    const int filled = static_cast<int>(Width * done_ / total_);
    char bar[Width + 1];
    for (int i = 0; i < Width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[Width] = 0;
    char left[32] = "";
    if (rate > 0) {
      const long remaining = static_cast<long>(static_cast<double>(total_ - done_) / rate + 0.5);
      std::snprintf(left, sizeof left, ", %ld:%02ld left", remaining / 60, remaining % 60);
    }
    std::fprintf(stderr, "\r\033[K[%s] %zu/%zu files, %.0f/s%s", bar, done_, total_, rate, left);
    std::fflush(stderr);
    drawn_ = true;
  }

  size_t total_;
  size_t done_ = 0;
  bool shown_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_;
};

void Count(JobTotals& totals, JobOutcome outcome) {
  if (outcome == JobConverted) ++totals.converted;
  if (outcome == JobSkipped) ++totals.skipped;
  if (outcome == JobFailed) ++totals.failed;
}

void Print(ProgressBar& bar, const std::string& lines) {
  if (lines.empty()) return;
  bar.Clear();
  std::fwrite(lines.data(), 1, lines.size(), stderr);
}

// Every file in this process, one after the other.
JobTotals RunHere(size_t count, const std::function<JobResult(size_t)>& job, ProgressBar& bar) {
  JobTotals totals;
  for (size_t i = 0; i < count; ++i) {
    const JobResult r = job(i);
    Print(bar, r.lines);
    Count(totals, r.outcome);
    bar.Done(i + 1);
  }
  return totals;
}

// A worker's report of one file: its index, outcome, and lines.
struct Record {
  uint64_t index;
  uint8_t outcome;
  uint32_t length;
};

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The worker's loop: the next run of files not yet taken by any worker,
// until none is left. Each file is reported as soon as it is done, so that
// a worker that dies fails only the file it was converting.
[[noreturn]] void Work(int out, std::atomic<size_t>& next, size_t count, size_t run,
                       const std::function<JobResult(size_t)>& job) {
  std::string report;
  for (size_t first; (first = next.fetch_add(run)) < count;) {
    for (size_t i = first; i < std::min(first + run, count); ++i) {
      const JobResult r = job(i);
      const Record record{i, r.outcome, static_cast<uint32_t>(r.lines.size())};
      report.assign(reinterpret_cast<const char*>(&record), sizeof record);
      report += r.lines;
      if (!WriteAll(out, report.data(), report.size())) _exit(3);
    }
  }
  _exit(0);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::string pending;  // bytes read, not yet a whole record
};

JobTotals RunInWorkers(size_t count, const std::function<JobResult(size_t)>& job,
                       const JobOptions& options, ProgressBar& bar) {
  void* shared = mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  std::vector<std::optional<JobResult>> results(count);
  JobTotals totals;
  std::vector<Worker> workers;
  if (shared != MAP_FAILED) {
    auto* next = new (shared) std::atomic<size_t>(0);
    std::fflush(nullptr);
    std::cout.flush();
    const size_t jobs = std::min<size_t>(static_cast<size_t>(options.jobs), count);
    // Runs of neighbouring files, small enough that the workers end close
    // together.
    const size_t run = std::clamp<size_t>(count / (jobs * 16), 1, 32);
    for (size_t w = 0; w < jobs; ++w) {
      int fds[2];
      if (pipe(fds) != 0) break;
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        for (const Worker& other : workers) close(other.fd);
        Work(fds[1], *next, count, run, job);
      }
      close(fds[1]);
      if (pid < 0) {
        close(fds[0]);
        break;
      }
      workers.push_back({pid, fds[0], {}});
    }
  }

  // No worker at all (no process could be made): the files are converted
  // here, one after the other.
  if (workers.empty()) {
    if (shared != MAP_FAILED) munmap(shared, sizeof(std::atomic<size_t>));
    return RunHere(count, job, bar);
  }

  size_t printed = 0, done = 0;
  auto flushInOrder = [&] {
    while (printed < count && results[printed]) {
      Print(bar, results[printed]->lines);
      Count(totals, results[printed]->outcome);
      results[printed].reset();
      ++printed;
    }
    bar.Done(done);
  };
  size_t open = workers.size();
  std::vector<pollfd> polls;
  while (open > 0) {
    polls.clear();
    for (const Worker& w : workers) polls.push_back({w.fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t k = 0; k < workers.size(); ++k) {
      Worker& w = workers[k];
      if (w.fd < 0 || polls[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(w.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(w.fd);
        w.fd = -1;
        --open;
        continue;
      }
      w.pending.append(buffer, static_cast<size_t>(n));
      size_t at = 0;
      while (w.pending.size() - at >= sizeof(Record)) {
        Record record;
        std::memcpy(&record, w.pending.data() + at, sizeof record);
        if (w.pending.size() - at - sizeof record < record.length) break;
        if (record.index < count && !results[record.index]) {
          results[record.index] = JobResult{static_cast<JobOutcome>(record.outcome),
                                            w.pending.substr(at + sizeof record, record.length)};
          ++done;
        }
        at += sizeof record + record.length;
      }
      w.pending.erase(0, at);
      flushInOrder();
    }
  }
  for (const Worker& w : workers) {
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A file no worker reported (a worker that crashed, or none could be
  // started) has failed.
  for (size_t i = printed; i < count; ++i) {
    if (!results[i]) {
      results[i] = JobResult{JobFailed, options.name(i) +
                                            ": not converted: its worker process ended first\n"};
      ++done;
    }
  }
  flushInOrder();
  if (shared != MAP_FAILED) munmap(shared, sizeof(std::atomic<size_t>));
  return totals;
}

}  // namespace

int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

JobTotals RunJobs(size_t count, const std::function<JobResult(size_t)>& job,
                  const JobOptions& options) {
  ProgressBar bar(count, options.progress);
  const JobTotals totals = options.jobs > 1 && count > 1 ? RunInWorkers(count, job, options, bar)
                                                         : RunHere(count, job, bar);
  bar.Clear();
  return totals;
}

}  // namespace tools
