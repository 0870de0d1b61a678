// The screen demo on the terminal it is started in.
#include "platform/console/terminal.h"
#include "tests/terminal/screen_demo.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, "DEMO.EXE", screen_demo::Main);
}
