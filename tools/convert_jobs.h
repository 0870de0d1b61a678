// The converter tool's run over its files: one after the other, or spread
// over worker processes (the converters' code keeps its state in one
// process-wide copy, so a worker is a process of its own), with each file's
// messages printed in the files' order whatever finished first, and a
// progress bar while standard error is a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tools {

enum JobOutcome : uint8_t { JobConverted, JobSkipped, JobFailed };

struct JobResult {
  JobOutcome outcome = JobFailed;
  // What to print for the file on standard error, each line ended by LF.
  std::string lines;
};

struct JobTotals {
  size_t converted = 0;
  size_t skipped = 0;
  size_t failed = 0;
};

struct JobOptions {
  int jobs = 1;           // worker processes; 1 converts in this process
  bool progress = false;  // draw the progress bar on standard error
  // The file job(i) converts, as its messages name it.
  std::function<std::string(size_t)> name;
};

// Runs job(0) to job(count - 1), each once, and prints their lines in that
// order. A worker that ends without reporting fails its files.
JobTotals RunJobs(size_t count, const std::function<JobResult(size_t)>& job,
                  const JobOptions& options);

// The cores this process may run on.
int UsableCores();

}  // namespace tools
