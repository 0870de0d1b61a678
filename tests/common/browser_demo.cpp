// The directory browser on the terminal it is started in, with the chart
// converter's parameters, or the text converter's with the argument "text".
#include <cstring>

#include "platform/console/terminal.h"
#include "tests/common/browser_driver.h"

int main(int argc, char** argv) {
  bool text = argc > 1 && std::strcmp(argv[1], "text") == 0;
  return platform::RunOnTerminal(argc, argv, "BROWSE.EXE", [text] {
    browser_test::RunBrowser(text ? common::TextBrowser : common::ChartBrowser, nullptr);
    return 0;
  });
}
