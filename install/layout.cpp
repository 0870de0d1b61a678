/*
 * Draws the installer's screens and takes its keys. A screen is put together from
 * DrawInstallTitle, SetStatus, ShowKeyLine and ClearContent; message boxes, the help window and
 * the questions then work on top of it. Single keys come through GetKeyOrAbort, so Ctrl-C ends the
 * installation from those waits, while EditPath and DiscardKeys test for it themselves. Layout
 * keeps the buffer in which HelpMsg saves the content area while help is up.
 */
#include "install/layout.h"

#include <cstdio>
#include <cstring>

#include "install/abort.h"
#include "install/state.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"

namespace install {

using screen::PrintMsg;

const screen::Rect ContentRect = {5, 6, 74, 22};
LayoutState Layout;

namespace {

// Forgets the buffer pointer with the rest of the state, so HelpMsg allocates again after a reset.
const platform::RunReset reset([] { Layout = {}; });

// Eight lines from row 8 end in row 15, clear of the prompt that HelpMsg puts in row 21.
const char* const PrinterHelpLines[] = {
    "",
    "Choose your printer from the available list.  If your printer",
    "is not listed, you may choose one that is compatible, such as",
    "an IBM Graphics Printer or an HP Laserjet.",
    "",
    "If you are not sure which printer to choose, please consult",
    "your printer manual or the printer manufacturer.",
    "",
    nullptr,
};

// The characters a path field refuses.
const char* const PathFilter = " \t~^*+=[]|/;\",<>?";

void WaitForEnterKey(const char* filter) {
  while (GetKeyOrAbort(filter) != key::Enter) {
  }
}

void MessageBox(const char* message, int frameAttr, bool bell) {
  bool visible = screen::IsCursorVisible();
  if (bell) dos::PutChar(7);
  char text[160];
  FitText(text, sizeof text, message, BoxTextWidth, false);
  // The frame is 8 columns wider than the text. A text of 40 characters gives w = 48 and x = 16;
  // the longest, 62, gives w = 70 and x = 5, which is columns 5-74, the width of ContentRect.
  int w = static_cast<int>(std::strlen(text)) + 8;
  int x = (80 - w) / 2;
  PrintMsg("%c%ws", frameAttr, x, 19, w, 4);
  screen::SetOutputPos(x + 4, 20);
  PrintMsg("%p%l%s\r", x + 4, 20, text);
  PrintMsg("Press %[ Enter ] to continue:%z", 0x70);
  // Keys typed before the box appeared are dropped, or an old Enter would close it unread.
  DiscardKeys();
  screen::ShowCursor();
  WaitForEnterKey("");
  if (!visible) screen::HideCursor();
  PrintMsg("%c%w", 7, x, 19, w, 4);
}

// One help line from the output position: [ and ] open and close a key
// label, a carriage return goes on in the next row. Returns the next row.
int WriteHelpLine(const char* line, int column, int row) {
  screen::SetOutputPos(column, row);
  for (const char* p = line; *p; ++p) {
    switch (*p) {
      case '\r':
        screen::SetOutputPos(column, ++row);
        break;
      case '[':
        screen::SetTextAttr(0x70);
        screen::PutCharRun(' ', 1);
        break;
      case ']':
        screen::PutCharRun(' ', 1);
        screen::SetTextAttr(7);
        break;
      default:
        screen::PutCharRun(static_cast<uint8_t>(*p), 1);
    }
  }
  // row has already moved with each carriage return: "a\rb" from row 8 fills rows 8 and 9 and
  // returns 10.
  return row + 1;
}

}  // namespace

void DrawInstallTitle() {
  screen::ClearRect(screen::Rect{0, 0, 79, 24}, 7);
  PrintMsg("%ws%ws", 0, 1, 80, 24, 3, 5, 74, 19);
  PrintMsg("%c%wd", 0x60, 5, 0, 70, 5);
  CentreText(1, "INSTALLATION PROGRAM for Qarvel 3", 0x6E);
  CentreText(2, "Version 2.00", 0x6F);
  CentreText(3, screen::CopyrightLine, 0x6F);
  ShowKeyLine(2);
}

void CentreText(int row, const char* text, int attribute) {
  // The 12 characters of "Version 2.00" start in column (80 - 12) / 2 = 34.
  PrintMsg("%c%p%s", attribute, (80 - static_cast<int>(std::strlen(text))) / 2, row, text);
}

void SetStatus(const char* text) {
  // The edge is drawn anew first, so a short title leaves no rest of a longer one.
  PrintMsg("%c%p%r%g", 7, 6, 5, 40, 0xC4);
  if (text) PrintMsg("%p%[ %s ]", 6, 5, 3, text);
}

void ShowKeyLine(int n) {
  // An n without a case below, such as 0, leaves the plain edge drawn here.
  PrintMsg("%c%p%r%g", 7, 6, 24, 68, 0xC4);
  switch (n) {
    case 1:
      PrintMsg("%c%p", 7, 8, 24);
      PrintMsg(" Press %[ Alt-H ] for help, or %[ Ctrl-C ] to abort installation. ", 0x70, 0x70);
      break;
    case 2:
      PrintMsg("%c%p", 7, 21, 24);
      PrintMsg(" Press %[ Ctrl-C ] to abort installation. ", 0x70);
      break;
    case 3:
      PrintMsg("%c%p", 7, 10, 24);
      // 0x18 and 0x19 are the up and down arrows of the PC character set.
      PrintMsg(" Press %[\x18], %[\x19], %[ PgUp ], %[ PgDn ] to view file, %[ Esc ] to finish. ",
               0x70, 0x70, 0x70, 0x70, 0x70);
      break;
    default:
      break;
  }
}

void ClearContent() {
  screen::ClearRect(ContentRect, 7);
  PrintMsg("%c%p%l", 7, 7, 7);
}

void ErrorBox(const char* text) { MessageBox(text, 0x4F, true); }

void PromptBox(const char* text) { MessageBox(text, 3, false); }

void HelpMsg(const char* const* lines) {
  ShowKeyLine(0);
  if (!Layout.savBuf) {
    const auto size = static_cast<size_t>(screen::RectSaveSize(ContentRect));
    Layout.savBuf = static_cast<uint8_t*>(PoolAlloc(size));
    if (!Layout.savBuf) AbortInstall(2, "HelpMsg.savBuf");
  }
  screen::SaveRect(ContentRect, Layout.savBuf);
  screen::ClearRect(ContentRect, 7);
  SetStatus("Help");
  PrintMsg("%c%p", 7, 9, 8);
  int row = 8;
  for (const char* const* line = lines; *line; ++line) row = WriteHelpLine(*line, 9, row);
  PrintMsg("%c%pPress %c Enter %c to continue:%z", 7, 26, 21, 0x70, 7);
  DiscardKeys();
  WaitForEnterKey(nullptr);
  // Just the content area comes back. The title lies outside it and still reads "Help", and the
  // key line becomes 2, so a caller that wants others must redraw them, as RunList does.
  screen::RestoreRect(Layout.savBuf);
  ShowKeyLine(2);
}

void ShowPrinterHelp() { HelpMsg(PrinterHelpLines); }

void FitText(char* out, size_t size, const char* text, int width, bool keepEnd) {
  int length = static_cast<int>(std::strlen(text));
  // At width 3 or less the dots would leave no room for text, so it is simply cut. A negative
  // width becomes 0, because printf treats a negative precision as none and would print
  // everything.
  if (length <= width || width <= 3) {
    std::snprintf(out, size, "%.*s", width < 0 ? 0 : width, text);
    return;
  }
  // "INSTALLATION" at width 10 keeps 7 characters: "INSTALL..." or, with keepEnd, "...LLATION".
  int kept = width - 3;
  if (keepEnd) {
    std::snprintf(out, size, "...%s", text + length - kept);
  } else {
    std::snprintf(out, size, "%.*s...", kept, text);
  }
}

void DiscardKeys() {
  // Typed keys are thrown away, but a Ctrl-C among them still ends the
  // installation.
  while (screen::KeyReady()) {
    if (screen::GetKey() == key::CtrlC) AbortInstall(0, nullptr);
  }
}

KeyCode GetKeyOrAbort(const char* filter) {
  KeyCode key = screen::GetFilteredKey(filter);
  if (key == key::CtrlC) AbortInstall(0, nullptr);
  return key;
}

KeyCode AskKey(const char* allowed, HelpRoutine help) {
  for (;;) {
    KeyCode key = GetKeyOrAbort(allowed);
    // Alt-H is used up here even without a help routine, so callers do not get it back.
    if (key == key::AltH) {
      if (help) help();
      continue;
    }
    if (!allowed || !*allowed) return key;
    uint8_t c = static_cast<uint8_t>(key);
    // A key without a character has a low byte of 0, which strchr would find as the terminator of
    // allowed; testing c first refuses it.
    if (c && std::strchr(allowed, c)) return key;
  }
}

// Leaves the cursor hidden whatever it was before, unlike MessageBox, which hides it again just
// when it was hidden on entry.
void WaitForEnter() {
  screen::ShowCursor();
  DiscardKeys();
  WaitForEnterKey("");
  screen::HideCursor();
}

KeyCode EditPath(char* buffer, int width, HelpRoutine help) {
  int column, row;
  // Kept because editing and help can move the output position; each pass begins the field here
  // again.
  screen::GetOutputPos(column, row);
  // Alt-H and Ctrl-C must end the editing pass to reach us.
  uint8_t endsBefore = screen::Editor.EditEndsOnControlKey;
  screen::Editor.EditEndsOnControlKey = 1;
  for (;;) {
    PrintMsg("%c%p", 0x30, column, row);
    KeyCode key = screen::EditField(buffer, width, static_cast<int>(PathSize), PathFilter);
    if (key == key::Enter) break;
    if (key == key::AltH) {
      if (help) help();
    } else if (key == key::CtrlC) {
      screen::Editor.EditEndsOnControlKey = endsBefore;
      AbortInstall(0, nullptr);
    }
  }
  screen::Editor.EditEndsOnControlKey = endsBefore;
  return key::Enter;
}

}  // namespace install
