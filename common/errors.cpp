// The error reporter: a numbered message in a double frame over the middle of
// the screen, until the user presses Enter.
#include "common/errors.h"

#include <cstdio>
#include <string>

#include "common/colours.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace common {

ErrorState Errors;

namespace {

const platform::RunReset reset([] { Errors = {}; });

enum NameArg { NoName, TargetName, SourceName };

struct Message {
  const char* line1;
  const char* line2;
  NameArg name;
};

const Message Messages[] = {
    {"", nullptr, NoName},
    {"There was an error in changing to that directory.", "The directory is unchanged.", NoName},
    {"There was a problem loading this file.", nullptr, NoName},
    {"We could not reset to your original directory", "the reason is unknown.", NoName},
    {"We could not open this file, it was invalid.", nullptr, NoName},
    {"Unable to open file, command canceled.", nullptr, NoName},
    {"This file is of an illegal file size, command canceled.", nullptr, NoName},
    {"This file exceeds the buffer, data will be truncated.", nullptr, NoName},
    {"There is not enough memory in the computer to continue,", "command canceled.", NoName},
    {"Error reading file, command canceled.", nullptr, NoName},
    {"Error closing input file. Command canceled.", nullptr, NoName},
    {"Error changing drives. Command unsuccessful.", nullptr, NoName},
    {"Your file has illegal characters in it.", "The file can not be translated", NoName},
    {"There is not enough memory to process the entire file,",
     "the amount of data has been truncated.", NoName},
    {"An internal error has occurred, please exit and try again.", nullptr, NoName},
    {"There was a DOS error getting the current directory,", "command canceled.", NoName},
    {"There was an error writing the File Header", "This File will be skipped", NoName},
    {"Warning: Could not remove file \"%s\" this may be an invalid file", nullptr, TargetName},
    {"Warning: Could not open the output file %s", nullptr, TargetName},
    {"Warning: Invalid flow chart -> %-12s", nullptr, SourceName},
    {"Could not open \"%-12s\" for input", nullptr, SourceName},
    {"That is not a valid directory", nullptr, NoName},
};

// The text starts at column 10 and the frame's border stands at column 71.
constexpr size_t LineWidth = 61;

// The message with its file name put in, as %s and %-12s would write it.
std::string Expand(const char* format, const char* name) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    int width = 0;
    ++p;
    if (*p == '-') {
      ++p;
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    std::string value = name ? name : "";
    if (value.size() < static_cast<size_t>(width)) value.append(width - value.size(), ' ');
    out += value;
  }
  return out;
}

// Breaks a line too long for the box at its last blank that fits (or hard,
// for a long name without blanks); a third line would run out of the box
// and is cut to fit the second.
void Wrap(const std::string& text, std::string lines[2], int& count) {
  std::string rest = text;
  count = 0;
  while (!rest.empty() && count < 2) {
    if (rest.size() <= LineWidth) {
      lines[count++] = rest;
      return;
    }
    if (count == 1) {
      lines[count++] = rest.substr(0, LineWidth);
      return;
    }
    size_t cut = rest.rfind(' ', LineWidth);
    if (cut == std::string::npos || cut == 0) cut = LineWidth;
    lines[count++] = rest.substr(0, cut);
    rest = rest.substr(cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
  }
}

}  // namespace

namespace {

// The box of every message: title over the top border, the lines from
// column 10 of row 12, then the Enter line; closed with Enter only.
void ShowBox(const char* title, const std::string* lines, int count) {
  using screen::PrintMsg;
  static uint8_t saved[1424];
  const screen::Rect area{5, 10, 75, 19};
  screen::SaveRect(area, saved);
  PrintMsg("%c%wd%p%s%p%l", Colours.ColourScheme[10], 7, 11, 66, 5, 10, 11, title, 10, 12);
  for (int i = 0; i < count; ++i) PrintMsg(i + 1 < count ? "%s\r" : "%s", lines[i].c_str());
  PrintMsg("\rPress %[ Enter ] to continue.", Colours.ColourScheme[9]);
  screen::Beep();
  while (screen::GetKey() != key::Enter) screen::Beep();
  screen::RestoreRect(saved);
}

}  // namespace

void ShowError(int number) {
  std::string lines[2];
  int count = 0;
  if (number >= 0 && number < Errors.ErrorMessageCount &&
      number < static_cast<int>(std::size(Messages))) {
    const Message& m = Messages[number];
    const char* name = m.name == TargetName ? Errors.ErrorTargetName
                       : m.name == SourceName ? Errors.ErrorSourceName
                                              : nullptr;
    if (m.line2) {
      lines[0] = m.line1;
      lines[1] = m.line2;
      count = 2;
    } else {
      Wrap(Expand(m.line1, name), lines, count);
    }
  } else {
    lines[0] = "Unknown error.";
    lines[1] = std::string(60, '-');
    count = 2;
  }
  char title[16];
  std::snprintf(title, sizeof title, " Error #%d ", number);
  ShowBox(title, lines, count);
}

void ShowNotice(const char* line1, const char* line2) {
  const std::string lines[2] = {line1, line2};
  ShowBox(" Note ", lines, 2);
}

}  // namespace common
