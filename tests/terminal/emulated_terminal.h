// A terminal emulator (libvterm) on the master side of a pseudo-terminal,
// for the tests that run a program of the suite on it.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/cp437.h"

namespace testing_support {

struct Look {
  char32_t glyph;
  int fg, bg;  // colour indexes; -1 the terminal's default
  bool bold, blink, reverse;
  bool operator==(const Look&) const = default;
};

inline std::string Describe(const Look& l) {
  std::string glyph;
  platform::AppendUtf8(glyph, l.glyph);
  std::ostringstream out;
  out << "'" << glyph << "' fg " << l.fg << " bg " << l.bg << (l.bold ? " bold" : "")
      << (l.blink ? " blink" : "") << (l.reverse ? " reverse" : "");
  return out.str();
}


// A program started on a pseudo-terminal, in a clean terminal environment.
struct Launch {
  const char* program;
  std::vector<std::string> arguments;  // after argument 0
  const char* term = "xterm-256color";  // nullptr: TERM unset
  bool noColor = false;
  unsigned short rows = 25, columns = 80;
  const char* lang = "C.UTF-8";
  std::vector<std::pair<std::string, std::string>> environment;  // set besides
  std::vector<int> blocked;  // signals blocked when the program starts
  // The window's size as the kernel gives it, where it is not the
  // emulator's (0: rows and columns).
  unsigned short windowRows = 0, windowColumns = 0;
};

// A terminal emulator on the master side of a pseudo-terminal, with a
// program running on its slave side.
class EmulatedTerminal {
 public:
  EmulatedTerminal() {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      auto* self = static_cast<EmulatedTerminal*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
      if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean;
      if (prop == VTERM_PROP_TITLE) self->title_ = value->string;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~EmulatedTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }

  void Start(const Launch& l) {
    vterm_set_size(vt_, l.rows, l.columns);
    winsize size{l.windowRows ? l.windowRows : l.rows,
                 l.windowColumns ? l.windowColumns : l.columns, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      sigset_t blocked;
      sigemptyset(&blocked);
      for (int sig : l.blocked) sigaddset(&blocked, sig);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
      if (l.term) {
        setenv("TERM", l.term, 1);
      } else {
        unsetenv("TERM");
      }
      // No settings file of the person running the tests (a test gives its own).
      setenv("XDG_CONFIG_HOME", "/nonexistent/qarv-test-config", 1);
      setenv("LANG", l.lang, 1);
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      unsetenv("LINES");
      unsetenv("COLUMNS");
      unsetenv("ESCDELAY");
      if (l.noColor) {
        setenv("NO_COLOR", "1", 1);
      } else {
        unsetenv("NO_COLOR");
      }
      for (const auto& [name, value] : l.environment) setenv(name.c_str(), value.c_str(), 1);
      // Argument 0 as a shell gives it for a command found on the PATH.
      std::string name = l.program;
      name = name.substr(name.rfind('/') + 1);
      std::vector<char*> argv{name.data()};
      for (const std::string& a : l.arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(l.program, argv.data());
      _exit(127);
    }
  }

  // Feeds what the program writes into the emulator until condition holds or
  // the deadline passes; false then, or when the demo has ended.
  template <typename Condition>
  bool RunUntil(Condition condition, int seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline || !Read(50)) return condition();
    }
    return true;
  }

  // The terminal's window changes size; the kernel tells the program.
  void Resize(unsigned short rows, unsigned short columns) {
    vterm_set_size(vt_, rows, columns);
    winsize size{rows, columns, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  // The kernel gives the program another size than the emulator's.
  void SetWindowSize(unsigned short rows, unsigned short columns) {
    winsize size{rows, columns, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  void Signal(int sig) { ASSERT_EQ(kill(pid_, sig), 0); }

  // The terminal goes away, as when its window is closed: the kernel hangs
  // up the program's side.
  void CloseTerminal() {
    close(master_);
    master_ = -1;
  }

  // The program's exit status once it has ended; where it has not ended
  // within the time, it is killed and false returned.
  bool WaitForExit(int& status, int seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return false;
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads to the end of the program's output; its exit status.
  int Finish() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && Read(50)) {
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) {  // still running: the test has failed
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return status;
  }

  Look Cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    auto colour = [](const VTermColor& c, bool isDefault) {
      if (isDefault) return -1;
      if (VTERM_COLOR_IS_INDEXED(&c)) return static_cast<int>(c.indexed.idx);
      return 1000;  // an RGB colour: never expected
    };
    return {cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ',
            colour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)),
            colour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)),
            cell.attrs.bold != 0,
            cell.attrs.blink != 0,
            cell.attrs.reverse != 0};
  }

  std::string Text(int row) const {
    int rows, columns;
    vterm_get_size(vt_, &rows, &columns);
    std::string out;
    for (int c = 0; c < columns; ++c) platform::AppendUtf8(out, Cell(row, c).glyph);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  // The rows one after the other, without line ends: a line that was
  // wrapped at the right edge is whole again.
  std::string JoinedText() const {
    std::string out;
    for (char c : AllText()) {
      if (c != '\n') out += c;
    }
    return out;
  }

  std::string AllText() const {
    int rows, columns;
    vterm_get_size(vt_, &rows, &columns);
    std::string out;
    for (int r = 0; r < rows; ++r) out += Text(r) + "\n";
    return out;
  }

  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  const std::string& Title() const { return title_; }
  // The bytes the program has written to the terminal so far.
  size_t BytesRead() const { return bytesRead_; }
  // The write calls the program has made so far.
  long WriteCalls() const {
    std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
    std::string name;
    long value = -1;
    while (io >> name >> value) {
      if (name == "syscw:") return value;
    }
    return -1;
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  bool Read(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return true;
    char buffer[8192];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // the program has ended and closed the terminal
    bytesRead_ += static_cast<size_t>(n);
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
    return true;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::string title_;
  size_t bytesRead_ = 0;
  int master_ = -1;
  pid_t pid_ = -1;
};

}  // namespace testing_support
