#include "chartconv/driver.h"
#include "platform/console_terminal.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, "CHT2QCD.EXE", chartconv::Cht2QcdMain);
}
