// A tmux server of a test's own, on a private socket, for running the real
// binaries at 80x25 as a person would.
#pragma once

#include <string>

namespace testing_support {

// Runs a shell command; its standard output and error.
std::string Shell(const std::string& command);

// Rows as tmux's capture-pane gives them: trailing blanks cut, and the blank
// rows at the end left out.
std::string Trimmed(const std::string& rows);

class Tmux {
 public:
  Tmux();
  ~Tmux();  // kills the server and removes its socket
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // tmux with these arguments, on the private socket.
  std::string operator()(const std::string& args);
  // Starts command (a program with its variables before it) in session "s"
  // in folder dir, 80x25, TERM=tmux-256color, LANG=C.UTF-8.
  bool Start(const std::string& command, const std::string& dir = "");
  std::string Screen();
  // Polls the screen until it holds text, for at most 10 seconds; false then.
  bool WaitFor(const std::string& text);
  // Keys as tmux send-keys names them ("F8", "Enter", "-l d:\\out").
  void Send(const std::string& keys);

 private:
  std::string name_;
  std::string tmux_;
};

}  // namespace testing_support
