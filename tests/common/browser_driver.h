// A small driver of the directory browser, as the converters drive it: the
// main loop of the list view with Enter on a subdirectory, F6, F9, Ins and
// F10. The tests run it in-process; browser_demo runs it on a terminal.
#pragma once

#include <string>

#include "common/dirlist.h"

namespace browser_test {

// Runs until F10; *endDir gets the drive and directory the run ends in.
void RunBrowser(const common::BrowserParams& params, std::string* endDir);

}  // namespace browser_test
