/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm screen that can be
 * searched and timed. Start must come before typing or reading. ReadOnce takes in the output and
 * updates the emulator, the byte count, the time of the last output and the end flag; Drain and
 * ReadUntil loop over it, and Respond joins them with Type to time a key. Output therefore reaches
 * the screen only while one of these reads. Finish reaps the program and clears the pid, so the
 * destructor does not kill it again.
 */
#include "bench/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Cut off at 0 because poll takes a negative timeout as a wait without end.
int MsLeft(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtySession::PtySession() {
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

bool PtySession::Start(const std::string& program, const std::string& folder,
                       const std::map<std::string, std::string>& environment,
                       const std::vector<std::string>& arguments) {
  winsize size{25, 80, 0, 0};
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) return false;
  // The child leaves through _exit, so the parent's exit handlers and buffered output are not run
  // a second time. Start returns true in the parent all the same: a bad folder or program shows up
  // as code 126 or 127 from Finish.
  if (pid_ == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL and LC_CTYPE would override LANG, and LINES and COLUMNS the terminal's size in
    // ncurses. The caller's environment is set afterwards and can bring them back.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LINES", "COLUMNS", "ESCDELAY", "NO_COLOR"}) {
      unsetenv(name);
    }
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return true;
}

bool PtySession::ReadOnce(int timeoutMs, size_t& got) {
  got = 0;
  if (ended_) return false;
  pollfd fd{master_, POLLIN, 0};
  int ready = poll(&fd, 1, timeoutMs);
  // True with got at 0 means no output yet, after a timeout or a signal; the callers go on by
  // their own clocks.
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char buffer[65536];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) {  // EIO once the program has closed the terminal's last handle
    ended_ = true;
    return false;
  }
  lastOutput_ = Clock::now();
  vterm_input_write(vt_, buffer, static_cast<size_t>(n));
  got = static_cast<size_t>(n);
  bytes_ += got;
  return true;
}

size_t PtySession::Drain(int quietMs, int limitMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  size_t total = 0, got = 0;
  auto quietFrom = Clock::now();
  while (Clock::now() < deadline) {
    int wait = std::min(quietMs, MsLeft(deadline));
    if (!ReadOnce(wait, got)) break;
    total += got;
    // A signal can cut a wait short, so the silence is measured: with quietMs 500, an empty read
    // after 200 ms does not end the loop.
    if (got > 0) {
      quietFrom = Clock::now();
    } else if (Clock::now() - quietFrom >= std::chrono::milliseconds(quietMs)) {
      break;
    }
  }
  return total;
}

bool PtySession::ReadUntil(const std::function<bool()>& condition, int limitMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  size_t got = 0;
  while (!condition()) {
    if (Clock::now() >= deadline || !ReadOnce(MsLeft(deadline), got)) return condition();
  }
  return true;
}

std::u32string PtySession::Screen() const {
  int rows = 0, columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::u32string out;
  out.reserve(static_cast<size_t>(rows * columns));
  VTermScreenCell cell;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      // An empty cell holds 0 and becomes a space, keeping one entry per cell with no row breaks.
      out += cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ';
    }
  }
  return out;
}

bool PtySession::ScreenShows(const std::string& ascii) const {
  std::u32string wanted(ascii.begin(), ascii.end());
  return Screen().find(wanted) != std::u32string::npos;
}

std::string PtySession::ScreenText() const {
  int rows = 0, columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::u32string cells = Screen();
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    char32_t c = cells[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    if ((i + 1) % static_cast<size_t>(columns) == 0) out += "|\n";
  }
  return out;
}

void PtySession::Type(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// The closing silence is not counted: a last byte 30 ms after the key gives 0.030 even with
// quietMs 200. done must not hold before the key, as ReadUntil tests it before reading.
double PtySession::Respond(const std::string& key, const std::function<bool()>& done, int quietMs,
                           int limitMs) {
  auto t0 = Clock::now();
  Type(key);
  if (!ReadUntil(done, limitMs)) return -1;
  Drain(quietMs);
  return std::chrono::duration<double>(lastOutput_ - t0).count();
}

void PtySession::Resize(unsigned short rows, unsigned short columns) {
  vterm_set_size(vt_, rows, columns);
  winsize size{rows, columns, 0, 0};
  // The kernel tells the program of the new size with SIGWINCH; the emulator must have the same
  // size for its redraw to fit.
  ioctl(master_, TIOCSWINSZ, &size);
}

int PtySession::Finish(rusage* usage) {
  Drain(finishQuietMs, 10 * finishQuietMs);
  if (pid_ <= 0) return -1;
  // The kill keeps wait4 from blocking on a running program and makes WIFEXITED false, hence -1.
  if (!ended_) kill(pid_, SIGKILL);  // still running: it did not end as asked
  int status = 0;
  rusage used{};
  pid_t waited = wait4(pid_, &status, 0, &used);
  pid_ = -1;
  if (waited < 0) return -1;
  if (usage) *usage = used;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
