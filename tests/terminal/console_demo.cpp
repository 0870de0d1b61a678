// A small program of the test suite for what the terminal console does
// around the screen: keys typed while the program is busy, redraws while it
// polls, and the disks of disk sets. The first argument picks the part:
//   typing   waits until a key is typed, then reads a line up to Enter and
//            leaves it in a frame as its closing lines
//   polling  after a key, polls 3000 times, counting on the screen, then
//            says "Done." and waits for a key
//   disks    waits for keys until Esc
//   lines    after a key, writes a line on each row below the first, then
//            waits for a key
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/console/terminal.h"
#include "screen/screen.h"

namespace {

using screen::PrintMsg;

int Typing() {
  screen::InitVideo();
  PrintMsg("%c%pType a line:", 0x07, 0, 0);
  // Busy until something is typed: the rest of a paste or a burst arrives
  // meanwhile.
  while (!screen::KeyReady()) usleep(10000);
  usleep(100000);
  std::string line;
  for (;;) {
    platform::KeyCode key = screen::GetKey();
    if (key == 0x1C0D) break;
    if (key == 0x0E08) {
      if (!line.empty()) line.pop_back();
    } else if (key & 0xFF) {
      line += static_cast<char>(key & 0xFF);
    }
  }
  screen::SetTextAttr(0x07);
  screen::ScrollWindow(0);
  PrintMsg("%p\xDA\xC4\xC4 Typed \xC4\xC4\xBF%p%s", 0, 0, 0, 1, line);
  screen::SetCursorPos(0, 2);
  return 0;
}

int Polling() {
  screen::InitVideo();
  PrintMsg("%c%pPolling", 0x07, 0, 0);
  screen::GetKey();
  for (int i = 1; i <= 3000; ++i) {
    PrintMsg("%p%d", 0, 1, i);
    screen::KeyReady();
  }
  PrintMsg("%pDone.", 0, 2);
  screen::GetKey();
  return 0;
}

// Checks for a key as fast as it can, as a batch does between its files,
// until one comes.
int Busy() {
  screen::InitVideo();
  PrintMsg("%c%pBusy", 0x07, 0, 0);
  screen::GetKey();
  PrintMsg("%pChecking", 0, 1);
  while (!screen::KeyReady()) {
  }
  const char seen[2] = {static_cast<char>(screen::GetKey() & 0xFF), 0};
  PrintMsg("%pSeen %s", 0, 2, seen);
  screen::GetKey();
  return 0;
}

int Disks() {
  screen::InitVideo();
  PrintMsg("%c%pDisks: F12 and Shift-F12, Esc to end", 0x07, 0, 0);
  while (screen::GetKey() != 0x011B) {
  }
  return 0;
}

int Lines() {
  screen::InitVideo();
  PrintMsg("%c%pLines", 0x07, 0, 0);
  screen::GetKey();
  for (int row = 1; row < 25; ++row) PrintMsg("%pLine %d of the screen", 2 * row, row, row);
  screen::GetKey();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* part = argc > 1 ? argv[1] : "";
  int (*entry)() = std::strcmp(part, "typing") == 0    ? Typing
                   : std::strcmp(part, "polling") == 0 ? Polling
                   : std::strcmp(part, "lines") == 0   ? Lines
                   : std::strcmp(part, "busy") == 0    ? Busy
                                                       : Disks;
  return platform::RunOnTerminal(argc, argv, "DEMO.EXE", entry);
}
