// QARVTXT: a text file picked in the browser, a letter style, a block of its
// lines marked on the selection screen, and the block written as a Qarvel 3
// image file; further blocks of the same text may follow.
#include "textimg/driver.h"

#include <cstring>

#include "common/colours.h"
#include "common/converter.h"
#include "common/dirlist.h"
#include "common/errors.h"
#include "common/listview.h"
#include "platform/pc/ascii.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "textimg/image.h"
#include "textimg/selection.h"
#include "textimg/styles.h"
#include "textimg/text.h"

namespace textimg {

DriverState Driver;

namespace {

using common::Directories;
using platform::KeyCode;
using screen::PrintMsg;
auto& ColourScheme = common::Colours.ColourScheme;

// The line editor's path filter with a full stop: the extension is ours.
const char OutputNameFilter[] = "\"/[];|<>+=, .";
// The field shows 60 columns of at most 75 characters.
constexpr int OutputFieldWidth = 60;
constexpr int OutputFieldSize = 76;
constexpr size_t OutputNameLength = 8;

const char FontKeys[] = "NBHWFT";

constexpr char Purpose[] = "Ascii to Image file translation program for Qarvel 3";

void DrawTitleLines() { common::DrawTitleLines(Version, Purpose); }

const platform::RunReset reset([] { Driver = {}; });

uint8_t Upper(KeyCode k) { return platform::AsciiUpper(static_cast<uint8_t>(k)); }

void DrawHelp() {
  const int k = ColourScheme[9];
  PrintMsg("%c%wd", ColourScheme[3], 3, 6, 74, 17);
  PrintMsg("%p%l"
           "This program will translate Ascii text files into Qarvel 3 \r"
           "image files.  Filenames are in lowercase while any sub-directories\r"
           "are in uppercase.",
           6, 7);
  PrintMsg("%p%l"
           "%[ Enter ] is used to select a file to be translated.\r"
           "%[ F6 ] is used to change the directory.  OR by moving the selector\r"
           "       bar to a sub-directory listed and pressing %[ Enter ] will also\r"
           "       change the directory.\r"
           "%[ F9 ] will return you to the directory that was active when the\r"
           "       the program was started.\r"
           "%[ F10 ] will quit the program.",
           7, 11, k, k, k, k, k);
}

void DrawNameWindow(bool withText) {
  PrintMsg("%c%wd%p%r\xC4", ColourScheme[3], 4, 9, 66, 7, 6, 11, 62);
  if (!withText) return;
  PrintMsg("%c%p%lPress %[ Enter ] to accept this output filename or type in one"
           "\rof your own.  Press %[ ENTER ] when complete or %[ ESC ] to cancel",
           ColourScheme[6], 7, 12, ColourScheme[9], ColourScheme[9], ColourScheme[9]);
}

// The overwrite question: 'Y', 'N' or Esc.
KeyCode AskOverwrite() {
  DrawNameWindow(false);
  PrintMsg("%p%[%s]", 7, 10, ColourScheme[7], Driver.OutputPath);
  PrintMsg("%c%pThis File Exists OverWrite (y/n)%z", ColourScheme[6], 20, 13);
  screen::Beep();
  for (;;) {
    const KeyCode k = screen::GetKey();
    if (k == key::Esc) return key::Esc;
    const uint8_t c = Upper(k);
    if (c == 'Y' || c == 'N') return c;
    screen::Beep();
  }
}

void ProcessFile(common::DirEntry& entry) {
  ResetFileState();
  MakeInputName(entry);
  const int result = LoadTextFile();
  if (result != 0) {
    common::ShowError(result);
    return;
  }
  ProcessTextFile();
  common::DrawTitleScreen(DrawTitleLines);
  common::RequestListRedraw();
}

// Too little memory for even a short text: stop before anything is shown.
void CheckMemory() {
  uint16_t segment = 0;
  uint16_t largest = 0;
  if (dos::Allocate(256, segment, largest) != dos::Success) {
    FatalStop("There is not enough memory available to continue");
  }
  dos::Free(segment);
}

const common::ConverterParams Params = {
    .version = Version,
    .drawTitleLines = DrawTitleLines,
    .browser = &common::TextBrowser,
    .errorMessageCount = 16,
    .afterColours = CheckMemory,
    .cursorAfterTitle = true,
    .enterFile = ProcessFile,
    .drawHelp = DrawHelp,
};

}  // namespace

void ResetFileState() {
  ClearSelection();
  Styles.LetterStyle = StyleNormal;
  Text.InputFileName[0] = 0;
  Driver.OutputPath[0] = 0;
}

KeyCode ChooseFont() {
  const int k = ColourScheme[5];
  PrintMsg("%c%wd", ColourScheme[3], 14, 10, 52, 6);
  PrintMsg("%p%l%[N]ormal    %[B]old    %[H]igh    %[W]ide    %[F]at    %[T]itle\r", 17, 12, k,
           k, k, k, k, k);
  PrintMsg("%c%pSelect a Font or press %[ ESC ] to exit", ColourScheme[6], 22, 14,
           ColourScheme[9]);
  for (;;) {
    const KeyCode key = screen::GetKey();
    if (key == key::Esc) return key::Esc;
    const uint8_t c = Upper(key);
    const char* at = c ? std::strchr(FontKeys, c) : nullptr;
    if (at) {
      Styles.LetterStyle = static_cast<uint16_t>(at - FontKeys);
      return 0;
    }
  }
}

KeyCode AskOutputName() {
  // Room for a backslash and the name after the longest directory.
  static_assert(OutputPathSize >= common::DirPathSize + 1 + OutputNameLength + 4);
  if (common::ReadCurrentDir(Driver.OutputPath) != dos::Success) {
    common::ShowError(15);
    return 1;
  }
  size_t n = std::strlen(Driver.OutputPath);
  if (n == 0 || Driver.OutputPath[n - 1] != '\\') Driver.OutputPath[n++] = '\\';
  for (const char* p = Text.InputFileName; *p && *p != '.' && n + 1 < OutputPathSize; ++p) {
    Driver.OutputPath[n++] = *p;
  }
  Driver.OutputPath[n] = 0;
  // The field never holds more than it can edit.
  if (n >= OutputFieldSize) Driver.OutputPath[OutputFieldSize - 1] = 0;

  for (;;) {
    DrawNameWindow(true);
    PrintMsg("%c%p%z", ColourScheme[7], 7, 10);
    const KeyCode ended =
        screen::EditField(Driver.OutputPath, OutputFieldWidth, OutputFieldSize, OutputNameFilter);
    if (ended != key::Enter) return key::Esc;
    char* name = Driver.OutputPath;
    for (char* p = Driver.OutputPath; *p; ++p) {
      if (*p == '\\' || *p == ':') name = p + 1;
    }
    if (std::strlen(name) > OutputNameLength) name[OutputNameLength] = 0;
    std::strcat(Driver.OutputPath, ".img");

    dos::SearchRecord record;
    if (dos::FindFirst(Driver.OutputPath, dos::AttrArchive, record) != dos::Success) break;
    const KeyCode answer = AskOverwrite();
    if (answer == key::Esc) return key::Esc;
    if (answer == 'Y') break;
    Driver.OutputPath[std::strlen(Driver.OutputPath) - 4] = 0;
  }
  return OpenImageFile(Driver.OutputPath) == 0 ? 0 : 1;
}

KeyCode FinishBlock() {
  // A name refused or cancelled leaves the block chosen in end-line mode.
  if (AskOutputName() != 0) return 0;
  DrawTextView(true);
  PrintMsg("%c%wd%pCreating Image file", ColourScheme[11], 26, 8, 25, 3, 29, 9);
  screen::HideCursor();
  // A failed write has been reported and its file removed.
  if (WriteImage(ChosenBlock()) != 0) return 0;
  PrintMsg("%c%wd%p%lThe Image file has been created\r\rProcess another block (y/n)",
           ColourScheme[11], 20, 8, 37, 5, 23, 9);
  screen::HideCursor();
  for (;;) {
    const KeyCode k = screen::GetKey();
    const uint8_t c = Upper(k);
    if (c == 'Y') break;
    if (c == 'N' || k == key::Esc) return key::Esc;
    screen::Beep();
  }
  // The text takes the place of the "created" box, and the font window
  // stands where it stood for the file's first block, on the screen's own
  // coordinates rather than the text window's.
  DrawTextView(true);
  screen::SelectWindow(nullptr);
  const KeyCode font = ChooseFont();
  screen::SelectWindow(&SelectionScreen.TextWindow);
  if (font == key::Esc) return key::Esc;
  DropStartLine();
  return 0;
}

void ProcessTextFile() {
  StartSelection();
  if (ChooseFont() == key::Esc) {
    FreeTextBuffer();
    return;
  }
  screen::ScrollWindow(0);
  PrintMsg("%c%wd", ColourScheme[3], 0, 0, 79, 24);
  if (!Driver.TextWindowOpen) {
    if (!screen::OpenWindow(SelectionScreen.TextWindow, TextWindowRect)) {
      common::ShowError(14);
      FreeTextBuffer();
      return;
    }
    Driver.TextWindowOpen = 1;
  }
  screen::SelectWindow(&SelectionScreen.TextWindow);
  DrawSelectionRows();
  RunSelection();
  FreeTextBuffer();
  screen::SelectWindow(nullptr);
}

int QarvTxtMain() {
  std::memset(Text.InputFileName, ' ', 13);
  Text.InputFileName[13] = 0;
  return common::RunConverter(Params);
}

}  // namespace textimg
