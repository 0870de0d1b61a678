// The critical-error handler: DOS asks it, from inside a failing disk
// operation, whether to retry or abort; a small red box near the bottom of
// the screen asks the user.
#include "platform/dos/dos.h"
#include "screen/screen.h"

namespace screen {

Window CriticalWindow;

namespace {

const Rect CriticalRect{21, 19, 58, 22};
// RectSaveSize(CriticalRect): static, so that the box can always put back
// what it covered.
uint8_t SaveBuffer[308];

const char* const DosErrorText[13] = {
    "Write-protected disk", "Unknown unit",       "Drive not ready",      "Unknown command",
    "(CRC) data error",     "Unknown structure",  "Seek error",           "Unknown media type",
    "Sector not found",     "Printer out of paper", "Write fault",        "Read fault",
    "General failure",
};

const platform::RunReset reset([] {
  CriticalWindow = Window{};
});

}  // namespace

uint8_t CriticalErrorHandler(uint8_t errorClass, uint8_t drive, uint8_t code) {
  // The error may come while any window is current (a program's own text
  // window, say); that one, not the one current at installation, goes on
  // drawing after the answer.
  Window* interrupted = Video.CurrentWindow;
  SaveRect(CriticalRect, SaveBuffer);
  SelectWindow(&CriticalWindow);
  PrintMsg("%c%wd%p%l", 0x4F, 0, 0, 38, 4, 4, 1);
  // Codes past the table are not given by DOS for disks; name them as DOS's
  // catch-all does.
  PrintMsg("%c%s.", 0x4F, DosErrorText[code <= 12 ? code : 12]);
  if (!(errorClass & 0x80)) PrintMsg(" Drive %g:", 'A' + drive);
  PrintMsg("\r%[R]etry or %[A]bort: %z", 0x4B, 0x4B);
  uint8_t answer = 0;
  while (!answer) {
    uint8_t c = static_cast<uint8_t>(GetKey());
    if (c == 'r' || c == 'R') answer = 1;
    if (c == 'a' || c == 'A') answer = 2;
  }
  RestoreRect(SaveBuffer);
  SelectWindow(interrupted);
  return answer;
}

void InstallCriticalErrorHandler() {
  OpenWindow(CriticalWindow, CriticalRect);
  SelectWindow(CriticalWindow.prev);
  dos::SetCriticalErrorHandler(CriticalErrorHandler);
}

}  // namespace screen
