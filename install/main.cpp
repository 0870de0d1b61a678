#include "install/driver.h"
#include "platform/console_terminal.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, "QARVINST.EXE", install::QarvInstMain);
}
