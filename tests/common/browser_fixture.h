// The directory browser on a real folder: drive D: mapped onto a fresh host
// folder that the test fills, and a small driver that runs the browser's
// main loop with one of the two converters' parameter records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dirlist.h"
#include "common/listview.h"
#include "platform/console/scripted.h"
#include "platform/pc/keys.h"
#include "tests/support/screen_expect.h"

namespace browser_test {

// A fresh host folder, seen as the root of D:.
struct Disk {
  Disk();
  std::string root;
  // Empty files and folders, by host path relative to the root.
  void Files(const std::vector<std::string>& names) const;
  void Dirs(const std::vector<std::string>& names) const;
  // n files f000.cht, f001.cht, ... with the given extension.
  void Numbered(int n, const std::string& extension = "cht") const;
};

// The driver's loop: Enter enters a subdirectory, F6 prompts for a path, F9
// returns to the start, Ins toggles a file's selection and moves down, F10
// quits; every other key goes to the list view.
struct Browse {
  platform::ScriptedConsole console;
  // The drive and directory the program ends in, after F10.
  std::string endDir;

  // Starts the browser on a machine whose start directory is the folder
  // startDir of disk (relative, "" for the root); more maps further drives
  // ("E" -> host folder).
  void Start(const common::BrowserParams& params, const Disk& disk,
             const std::string& startDir = "",
             const std::vector<std::pair<std::string, std::string>>& more = {});
  void Press(platform::KeyCode key) { console.Press(key); }
  void Press(platform::KeyCode key, int times) {
    for (int i = 0; i < times; ++i) console.Press(key);
  }
  // The listed names, "|" between them, trailing blanks kept.
  std::string Names() const;
  std::string Rows(int first, int count, int column = 0, int width = 80) {
    return platform::ScreenRows(console.machine(), first, count, column, width);
  }
  int Beeps() { return console.machine().beeps; }
};

}  // namespace browser_test
