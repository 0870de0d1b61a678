// The line input editor: one line of text edited in place, scrolling
// sideways, with insert and overwrite and a filter of characters.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/pc/bios.h"
#include "platform/pc/ascii.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace screen {

EditorState Editor;

namespace {

const platform::RunReset reset([] { Editor = {}; });

bool IsControl(uint8_t c) { return c < 0x20 || c == 0x7F; }

}  // namespace

// Waits until a key passes. A filter starting with '^' lists the characters allowed, any other the
// ones refused; letters in it must be capitals, as the key is raised first. A filtered character
// comes back without its scan code: with "^YN", 'y' (0x1579) returns 0x0059. Control and extended
// keys, and all keys when filter is null, return as whole words.
KeyCode GetFilteredKey(const char* filter) {
  for (;;) {
    KeyCode key = GetKey();
    dos::InputStatus();
    // This just sets the pending flag; Ctrl-C itself is still returned below.
    if (key == key::CtrlC && Editor.BreakOnCtrlC) bios::RaiseBreak();
    uint8_t c = static_cast<uint8_t>(key);
    // Bytes from 0x80 up are glyphs typed on the keypad with Alt: they pass
    // the filter like any character (the editor itself never stores them).
    if ((IsControl(c) && c != '\t') || !filter) return key;
    c = platform::AsciiUpper(c);
    if (filter[0] == '^') {
      if (c && std::strchr(filter + 1, c)) return c;
    } else {
      if (!c || !std::strchr(filter, c)) return c;
    }
    Beep();
  }
}

void ShowFieldText(const char* string, int column, int row, int width) {
  if (!string) return;
  // The visible part is built in one screen line.
  char visible[81];
  int shown = 0;
  while (shown < width && shown < 80 && string[shown]) {
    visible[shown] = string[shown];
    ++shown;
  }
  visible[shown] = 0;
  // %r repeats the space after it to wipe what a longer text left: width 10 with 4 characters
  // shown gives 6 spaces.
  PrintMsg("%p%s%r ", column, row, visible, width - shown);
}

// Edits text in place and returns the key that ended it. The buffer holds size bytes, terminator
// included. Esc puts the entry text back; a null text also gives Esc, and 0 means the copy could
// not be allocated. scroll is the index of the first visible character, pos that of the cursor.
KeyCode EditField(char* text, int width, int size, const char* filter) {
  if (!text) return key::Esc;
  size_t entryLength = std::strlen(text);
  // Owned so that a run ended inside the field (Ctrl-C, Abort) frees it too.
  std::unique_ptr<char, decltype(&std::free)> entryCopy(
      static_cast<char*>(std::malloc(entryLength + 1)), &std::free);
  char* entry = entryCopy.get();
  if (!entry) return 0;
  std::memcpy(entry, text, entryLength + 1);

  int length = static_cast<int>(std::strlen(text));
  int pos = length;
  // The cursor needs a cell after the last character: at width 10, a length of 12 scrolls by 3 and
  // puts it in the last column, 9.
  int scroll = length < width - 1 ? 0 : length - (width - 1);
  bool insert = false;
  int originColumn, originRow;
  GetOutputPos(originColumn, originRow);
  int entryStart, entryEnd;
  GetCursorShape(entryStart, entryEnd);
  SetCursorShape(entryEnd - 1, entryEnd);
  bool redraw = true;

  KeyCode key;
  for (;;) {
    if (redraw) {
      ShowFieldText(text + scroll, originColumn, originRow, width);
      redraw = false;
    }
    SetCursorPos(originColumn + pos - scroll, originRow);
    key = GetFilteredKey(filter);
    // Measured again for each key, because the edits below change text without updating length.
    length = static_cast<int>(std::strlen(text));
    if (key == key::Enter) break;
    if (key == key::Esc) {
      std::memcpy(text, entry, entryLength + 1);
      break;
    }
    switch (key) {
      case key::Left:
        if (pos > 0) {
          --pos;
          if (pos < scroll) {
            --scroll;
            redraw = true;
          }
        }
        continue;
      case key::Right:
        if (text[pos]) {
          ++pos;
          if (pos - scroll > width - 1) {
            ++scroll;
            redraw = true;
          }
        }
        continue;
      case key::Home:
        pos = scroll = 0;
        redraw = true;
        continue;
      case key::End:
        pos = length;
        scroll = length < width - 1 ? 0 : length - (width - 1);
        redraw = true;
        continue;
      case key::Backspace:
        if (pos > 0) {
          // The + 1 moves the terminator along with the tail.
          std::memmove(text + pos - 1, text + pos, length - pos + 1);
          --pos;
          if (pos < scroll) {
            // Jumps back by about half a field so that text before the cursor shows again: at
            // width 10, scroll 5 becomes 1.
            scroll -= (width - 1) / 2;
            if (scroll < 0) scroll = 0;
          }
          redraw = true;
        }
        continue;
      case key::Del:
        if (text[pos]) {
          std::memmove(text + pos, text + pos + 1, length - pos);
          redraw = true;
        }
        continue;
      case key::CtrlEnd:
        text[pos] = 0;
        redraw = true;
        continue;
      case key::CtrlHome:
        if (pos > 0) {
          std::memmove(text, text + pos, length - pos + 1);
          pos = scroll = 0;
          redraw = true;
        }
        continue;
      case key::Ins:
        insert = !insert;
        SetCursorShape(insert ? 0 : entryEnd - 1, entryEnd);
        continue;
      default:
        break;
    }
    uint8_t c = static_cast<uint8_t>(key);
    if (IsControl(c) || c >= 0x80) {
      // This leaves the loop, not a switch: the caller gets the key, such as Up, and text keeps
      // its edits.
      if (Editor.EditEndsOnControlKey == 1) break;
      Beep();
      continue;
    }
    bool stored = false;
    if (insert) {
      if (length < size - 1) {
        std::memmove(text + pos + 1, text + pos, length - pos + 1);
        text[pos] = static_cast<char>(c);
        stored = true;
      }
    } else if (pos < size - 1) {
      // Overwriting the terminator lengthens the text, so a new one is written first; pos < size -
      // 1 leaves room for it.
      if (!text[pos]) text[pos + 1] = 0;
      text[pos] = static_cast<char>(c);
      stored = true;
    }
    if (stored) {
      ++pos;
      if (pos - scroll > width - 1) ++scroll;
      redraw = true;
    }
  }
  SetCursorShape(entryStart, entryEnd);
  return key;
}

}  // namespace screen
