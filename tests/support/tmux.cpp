/*
 * Drives a real tmux server by shell commands. The server is named after the process id, and each
 * tmux command goes through Shell with that name. Start opens session s, which Send, Screen and
 * WaitFor then act on, so it must come first.
 */
#include "tests/support/tmux.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testing_support {

std::string Shell(const std::string& command) {
  std::string out;
  // Standard error is joined in so that Start sees tmux's complaints in the result.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string Trimmed(const std::string& rows) {
  std::string out, line;
  for (char c : rows) {
    if (c != '\n') {
      line += c;
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    line.clear();
  }
  // Cuts newlines while two end the text: "a\n\n\n" becomes "a\n", and blank rows further up stay.
  while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') {
    out.pop_back();
  }
  return out;
}

Tmux::Tmux()
    : name_("qarv-test-" + std::to_string(getpid())),
      tmux_("LANG=C.UTF-8 tmux -L " + name_ + " -f /dev/null ") {}

Tmux::~Tmux() {
  Shell(tmux_ + "kill-server");
  const char* dir = std::getenv("TMUX_TMPDIR");
  std::string socket = std::string(dir && *dir ? dir : "/tmp") + "/tmux-" +
                       std::to_string(getuid()) + "/" + name_;
  unlink(socket.c_str());
}

std::string Tmux::operator()(const std::string& args) { return Shell(tmux_ + args); }

bool Tmux::Start(const std::string& command, const std::string& dir) {
  std::string quoted;
  // The command will stand inside single quotes, so a quote in it closes them, adds an escaped one
  // and opens them again: it's becomes it'\''s.
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  std::string where = dir.empty() ? "" : "-c " + dir + " ";
  // The sleep keeps the last screen and the exit line readable for 60 seconds after the command
  // ends. Empty output from new-session counts as success.
  return (*this)("new-session -d -s s -x 80 -y 25 " + where +
                 "'env -u NO_COLOR TERM=tmux-256color LANG=C.UTF-8 " + quoted +
                 "; echo exit $?; sleep 60'")
      .empty();
}

std::string Tmux::Screen() { return (*this)("capture-pane -p -t s"); }

bool Tmux::WaitFor(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void Tmux::Send(const std::string& keys) { (*this)("send-keys -t s " + keys); }

}  // namespace testing_support
