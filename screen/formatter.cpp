// The message formatter: every text of the programs goes to the screen
// through PrintMsg and its two-character directives.
#include <cstdio>
#include <cstring>

#include "screen/screen.h"

namespace screen {

namespace {

// Shared by every invocation, the nested ones of %d and %w included; each
// invocation reloads them from the current window at entry.
struct FormatterState {
  int16_t OutputColumn = 0;
  int16_t OutputRow = 0;
  int16_t OutputMargin = 0;
  int16_t OutputTabWidth = 0;
  int16_t SavedAttr = -1;
};
FormatterState Formatter;

const platform::RunReset reset([] { Formatter = {}; });

// The argument list, consumed left to right.
struct ArgList {
  const MsgArg* args;
  int count;
  int next = 0;

  int Int() {
    if (next >= count) return 0;
    const MsgArg& a = args[next++];
    return a.text ? 0 : a.value;
  }
  const char* Str() {
    if (next >= count) return "";
    const MsgArg& a = args[next++];
    return a.text ? a.text : "";
  }
};

void SetPos(int column, int row) {
  Formatter.OutputColumn = static_cast<int16_t>(column);
  Formatter.OutputRow = static_cast<int16_t>(row);
  SetOutputPos(Formatter.OutputColumn, Formatter.OutputRow);
}

// Reads the width of %- from its decimal digits, leaving p on the byte after
// them. The width is a 16-bit word: more digits than it holds wrap around.
int Digits(const unsigned char*& p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    n = static_cast<int16_t>(static_cast<uint16_t>(n * 10 + (*p++ - '0')));
  }
  return n;
}

// Skips the conversion letter that follows a width ("s" of "%-12s"); a
// format that ends there keeps its terminator.
void SkipLetter(const unsigned char*& p) {
  if (*p) ++p;
}

}  // namespace

void PutChars(int character, int n) {
  PutCharRun(character, n);
  Formatter.OutputColumn = static_cast<int16_t>(Formatter.OutputColumn + n);
}

void PutPadded(const char* string, int width) {
  int length = 0;
  for (const char* s = string; *s; ++s, ++length) PutChars(static_cast<unsigned char>(*s), 1);
  if (width - length > 0) PutChars(' ', width - length);
}

void PrintMsgList(const char* format, const MsgArg* args, int count) {
  if (!Video.VideoReady || !format) return;
  Formatter.OutputMargin = Video.CurrentWindow->margin;
  Formatter.OutputTabWidth = Video.CurrentWindow->tabWidth;
  int column, row;
  GetOutputPos(column, row);
  Formatter.OutputColumn = static_cast<int16_t>(column);
  Formatter.OutputRow = static_cast<int16_t>(row);
  Formatter.SavedAttr = -1;
  int repeatCount = 1;
  ArgList list{args, count};

  const unsigned char* p = reinterpret_cast<const unsigned char*>(format);
  while (*p) {
    unsigned char b = *p++;
    switch (b) {
      case 0x08:
        if (Formatter.OutputColumn != 0) {
          SetPos(Formatter.OutputColumn - 1, Formatter.OutputRow);
          PutCharRun(' ', 1);
          SetOutputPos(Formatter.OutputColumn, Formatter.OutputRow);
        }
        continue;
      case 0x09:
        // A tab width of 0 has no tab stops: the tab writes nothing.
        if (const int16_t tab = Formatter.OutputTabWidth; tab > 0) {
          PutChars(' ', tab - (Formatter.OutputColumn % tab));
        }
        continue;
      case 0x0A:
        SetPos(0, Formatter.OutputRow + 1);
        continue;
      case 0x0D:
        SetPos(Formatter.OutputMargin, Formatter.OutputRow + 1);
        continue;
      case ']':
        if (Formatter.SavedAttr != -1) {
          SetTextAttr(Formatter.SavedAttr);
          Formatter.SavedAttr = -1;
          continue;
        }
        PutChars(b, repeatCount);
        repeatCount = 1;
        continue;
      case '%':
        break;
      default:
        PutChars(b, repeatCount);
        repeatCount = 1;
        continue;
    }

    unsigned char d = *p;
    if (!d) break;  // a lone % at the end writes nothing
    ++p;
    switch (d) {
      case 'c':
        SetTextAttr(list.Int());
        break;
      case '[':
        Formatter.SavedAttr = Video.CurrentWindow->textAttr;
        SetTextAttr(list.Int());
        break;
      case 'p': {
        int c = list.Int();
        int r = list.Int();
        SetPos(c, r);
        break;
      }
      case 'l':
        Formatter.OutputMargin = Formatter.OutputColumn;
        Video.CurrentWindow->margin = static_cast<uint8_t>(Formatter.OutputColumn);
        break;
      case 't':
        Formatter.OutputTabWidth = static_cast<uint8_t>(list.Int());
        Video.CurrentWindow->tabWidth = static_cast<uint8_t>(Formatter.OutputTabWidth);
        break;
      case 'r':
        repeatCount = list.Int();
        break;
      case 'g':
        PutChars(static_cast<uint8_t>(list.Int()), repeatCount);
        repeatCount = 1;
        break;
      case 's':
        for (const char* s = list.Str(); *s; ++s) PutChars(static_cast<unsigned char>(*s), 1);
        break;
      case 'd': {
        char text[8];
        std::snprintf(text, sizeof text, "%d", list.Int());
        PrintMsg("%s", text);
        break;
      }
      case '-': {
        int width = Digits(p);
        SkipLetter(p);
        PutPadded(list.Str(), width);
        break;
      }
      case '*': {
        int width = list.Int();
        SkipLetter(p);
        PutPadded(list.Str(), width);
        break;
      }
      case 'w': {
        int style = FrameBlank;
        if (*p == 's') {
          style = FrameSingle;
          ++p;
        } else if (*p == 'd') {
          style = FrameDouble;
          ++p;
        }
        int c = list.Int();
        int r = list.Int();
        int w = list.Int();
        int h = list.Int();
        DrawFrame(c, r, w, h, style);
        break;
      }
      case 'z':
        GetOutputPos(column, row);
        Formatter.OutputColumn = static_cast<int16_t>(column);
        Formatter.OutputRow = static_cast<int16_t>(row);
        SetCursorPos(Formatter.OutputColumn, Formatter.OutputRow);
        break;
      case '%':
        PutChars('%', 1);
        break;
      default:
        break;
    }
  }
}

}  // namespace screen
