// A program started on a pseudo-terminal whose output feeds a terminal
// emulator (libvterm), so that the benchmark can count the bytes a program
// writes and see the screen they make.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace bench {

class PtySession {
 public:
  PtySession();
  ~PtySession();  // a program still running is killed
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts program (with arguments) in folder on an 80x25 xterm-256color
  // with a UTF-8 locale, with environment added to the benchmark's own.
  bool Start(const std::string& program, const std::string& folder,
             const std::map<std::string, std::string>& environment,
             const std::vector<std::string>& arguments = {});
  // Reads what the program writes until it has been quiet for quietMs (or
  // has ended, or limitMs have passed). Returns the bytes read.
  size_t Drain(int quietMs, int limitMs = 10000);
  // Reads until condition holds; false when the deadline passed first or
  // the program ended without it.
  bool ReadUntil(const std::function<bool()>& condition, int limitMs = 10000);
  // The terminal's characters, row after row, one per cell.
  std::u32string Screen() const;
  bool ScreenShows(const std::string& ascii) const;
  // The screen as UTF-8 lines, for a failure's report.
  std::string ScreenText() const;
  void Type(const std::string& bytes);
  // The user's wait for one key: the seconds from typing it until the last
  // byte the program wrote in answer, once done holds and the program has
  // then been quiet for quietMs. Negative when done did not come within
  // limitMs.
  double Respond(const std::string& key, const std::function<bool()>& done, int quietMs,
                 int limitMs = 60000);
  void Resize(unsigned short rows, unsigned short columns);
  // Reads to the end of the output and waits for the program: its exit
  // code, or -1 when it did not end by itself (it is then killed). *usage
  // gets the program's resource use.
  int Finish(rusage* usage = nullptr);
  size_t BytesRead() const { return bytes_; }
  // How long Finish waits in silence for the end: longer under a wrapper
  // (perf) that has its own work to do after the program.
  int finishQuietMs = 1000;
  std::chrono::steady_clock::time_point LastOutput() const { return lastOutput_; }

 private:
  // One read of the program's output within timeoutMs; false at its end.
  bool ReadOnce(int timeoutMs, size_t& got);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  size_t bytes_ = 0;
  std::chrono::steady_clock::time_point lastOutput_{};
};

}  // namespace bench
