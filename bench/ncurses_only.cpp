// The limit the programs' start-up is measured against: a program that only
// starts ncurses and ends it again.
#include <ncursesw/curses.h>

int main() {
  initscr();
  endwin();
  return 0;
}
