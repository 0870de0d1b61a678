// The fastest reasonable program answering a key on the terminal: for every
// key it writes a file with plain host calls and says so on the screen;
// q ends it. Measured the way the programs are, from the key to the quiet
// screen, it shows what the terminal itself costs.
//
//   pty_reference FILE BYTES PIECE    (BYTES 0: no file, the screen only)
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

bool WriteFile(const char* name, long bytes, long piece) {
  static std::vector<char> buffer;
  buffer.assign(static_cast<size_t>(piece), 'x');
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  for (long left = bytes; left > 0;) {
    long n = left < piece ? left : piece;
    if (write(fd, buffer.data(), static_cast<size_t>(n)) != n) {
      close(fd);
      return false;
    }
    left -= n;
  }
  return close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  long bytes = std::atol(argv[2]), piece = std::atol(argv[3]);
  if (bytes < 0 || piece <= 0) return 2;
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  mvprintw(0, 0, "ready");
  refresh();
  int done = 0;
  while (getch() != 'q') {
    if (bytes > 0 && !WriteFile(argv[1], bytes, piece)) break;
    mvprintw(0, 0, "written %d", ++done);
    refresh();
  }
  endwin();
  return 0;
}
