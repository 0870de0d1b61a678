/*
 * Reads the printer models named in *.qpd driver files into one sorted list, lets the user mark
 * models in it, and copies the drivers of the marked ones. Each model points to its DriverFile,
 * which several models may share; both kinds are pool blocks reached through Catalogue.
 * BuildCatalogue has to run before a printer can be chosen, and CopyDrivers comes last: it reads
 * from Installer.SourcePath, and after copying it frees both lists.
 */
#include "install/catalogue.h"

#include <cstdio>
#include <cstring>

#include "install/abort.h"
#include "install/copy.h"
#include "install/layout.h"
#include "install/state.h"
#include "platform/pc/ascii.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "screen/screen.h"

namespace install {

using screen::PrintMsg;

CatalogueState Catalogue;

namespace {

// Only the pointers are dropped here; the models and drivers are pool blocks, which the pool frees
// in its own reset.
const platform::RunReset reset([] { Catalogue = {}; });

// The header block of a driver file: 23 bytes at offset 160, the signature
// 4 bytes into it and the model list's offset 15 bytes into it.
constexpr uint32_t HeaderAt = 160;
constexpr uint16_t HeaderSize = 23;
constexpr int SignatureAt = 4;
constexpr int ModelListAt = 15;
// Eight characters without a closing zero, so it is compared with memcmp and not as a string.
const char Signature[8] = {'Q', 'P', 'D', '.', '0', '0', '0', '1'};

PrinterModel* Next(PrinterModel* model) { return static_cast<PrinterModel*>(model->next); }


// Byte by byte on unsigned bytes, capitals folded to small letters.
int CompareNames(const char* a, const char* b) {
  // A name that is the beginning of another sorts before it, since its closing zero is the smaller
  // byte: "abc" stands before "abcd".
  for (;; ++a, ++b) {
    uint8_t x = platform::AsciiLower(static_cast<uint8_t>(*a)),
            y = platform::AsciiLower(static_cast<uint8_t>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

bool ReadBytes(uint16_t handle, void* buffer, uint16_t count) {
  uint16_t done = 0;
  // DOS reports success even when the file ends early, so the count has to be compared too.
  return dos::Read(handle, buffer, count, done) == dos::Success && done == count;
}

const char* const MorePrintersText[] = {
    "If your system has more than one printer you can select the\r",
    "additional printers now.  Later, you can configure Qarvel\r",
    "to use any one of these printers.\r\r",
};

const char* const PrinterIntroText[] = {
    "Qarvel supports many popular printers with special\r",
    "files called printer drivers.  When you select a printer,\r",
    "the appropriate driver will be copied, and you can later\r",
    "configure Qarvel to use that printer.\r\r",
};

template <size_t N>
void PrintLines(const char* const (&lines)[N]) {
  // Each line is itself the format for PrintMsg, so a percent sign in these texts would be taken
  // as a directive.
  for (const char* line : lines) PrintMsg(line);
}

}  // namespace

// Adds to the lists without emptying them first. A missing backslash is put on the end, so
// "A:\QPD" is searched as "A:\QPD\*.qpd".
void BuildCatalogue(const char* directory) {
  screen::HideCursor();
  ClearContent();
  char dir[PathSize];
  std::snprintf(dir, sizeof dir, "%s", directory);
  size_t length = std::strlen(dir);
  if ((length == 0 || dir[length - 1] != '\\') && length + 1 < sizeof dir) {
    dir[length] = '\\';
    dir[length + 1] = 0;
  }
  char pattern[PathSize + 8];
  std::snprintf(pattern, sizeof pattern, "%s*.qpd", dir);
  dos::SearchRecord entry;
  for (uint16_t found = dos::FindFirst(pattern, 0, entry); found == dos::Success;
       found = dos::FindNext(entry)) {
    AddQpd(dir, entry);
  }
}

// A file that cannot be opened, is too short or lacks the signature is passed over, with nothing
// allocated for it yet. Running out of pool memory ends the installation.
void AddQpd(const char* dir, const dos::SearchRecord& entry) {
  char path[PathSize];
  std::snprintf(path, sizeof path, "%s", dir);
  JoinPath(path, entry.name);
  PrintMsg("%p%cReading: %-12s", 7, 7, 15, entry.name);

  uint16_t handle;
  if (dos::Open(path, dos::OpenRead, handle) != dos::Success) return;
  uint8_t header[HeaderSize];
  uint32_t position = 0;
  if (dos::Seek(handle, dos::SeekStart, HeaderAt, position) != dos::Success ||
      !ReadBytes(handle, header, HeaderSize) ||
      std::memcmp(header + SignatureAt, Signature, sizeof Signature) != 0) {
    dos::Close(handle);
    return;
  }

  auto* driver = static_cast<DriverFile*>(PoolAlloc(sizeof(DriverFile)));
  if (!driver) AbortInstall(2, "AddQpd.qpd");
  driver->fileName = PoolCopy(entry.name);
  if (!driver->fileName) AbortInstall(2, "AddQpd.fileName");
  driver->copied = 0;
  driver->next = Catalogue.DriverFiles;
  Catalogue.DriverFiles = driver;

  // The offset is stored low byte first and counts from the start of the file: bytes 0x34 0x12
  // mean 0x1234.
  uint16_t listAt = static_cast<uint16_t>(header[ModelListAt] | header[ModelListAt + 1] << 8);
  dos::Seek(handle, dos::SeekStart, listAt, position);
  // Each entry is a length byte, the name without a closing zero, and one number byte. A length of
  // 0 or the end of the file closes the list.
  for (;;) {
    uint8_t length = 0;
    if (!ReadBytes(handle, &length, 1) || length == 0) break;
    // A length byte holds at most 255, the zero included.
    char name[256];
    uint16_t done = 0;
    dos::Read(handle, name, length, done);
    name[done] = 0;
    uint8_t number = 0;
    ReadBytes(handle, &number, 1);
    AddModel(driver, name, number);
    // A name cut off by the end of the file is still added with the characters that were read, and
    // then reading stops.
    if (done < length) break;
  }
  dos::Close(handle);
}

// The number has been read only to get past it and is not kept.
void AddModel(DriverFile* driver, const char* name, uint8_t /*number*/) {
  auto* model = static_cast<PrinterModel*>(PoolAlloc(sizeof(PrinterModel)));
  if (!model) AbortInstall(2, "AddModel.model");
  // The model needs its own copy, as the caller's buffer is overwritten by the next name.
  char* copy = PoolCopy(name);
  if (!copy) AbortInstall(2, "AddModel.modelName");
  model->text = copy;
  model->driver = driver;
  model->selected = 0;
  // Before the first model the new one does not sort after: of two equal
  // names the later stands first.
  PrinterModel* before = nullptr;
  PrinterModel* at = Catalogue.PrinterModels;
  while (at && CompareNames(copy, at->text) > 0) {
    before = at;
    at = Next(at);
  }
  // With no model before it, the new one becomes the head of the list, which also covers the first
  // model of all.
  model->next = at;
  if (before) {
    before->next = model;
  } else {
    Catalogue.PrinterModels = model;
  }
}

PrinterModel* SelectPrinter(const char* title) {
  if (!Catalogue.PrinterModels) {
    ShowKeyLine(2);
    return nullptr;
  }
  ShowKeyLine(1);
  // The list is made on the first call and used again on later ones, so repeated choices work on
  // the same list.
  if (!Catalogue.PrinterList) {
    Catalogue.PrinterList = InitList(Catalogue.PrinterModels, 19, 12, 40, 10, 0);
  }
  ClearContent();
  PrintMsg("Use the %[\x18] or %[\x19] keys to highlight your printer, or press\r", 0x70, 0x70);
  PrintMsg("the first letter of a printer to move quickly through the list,\r");
  PrintMsg("pressing %[ Enter ] to accept your selection.", 0x70);
  auto* model = static_cast<PrinterModel*>(RunList(Catalogue.PrinterList, ShowPrinterHelp, title));
  ShowKeyLine(2);
  return model;
}

bool ChoosePrinter(const char* title) {
  DiscardKeys();
  SetStatus(title);
  PrinterModel* model = SelectPrinter(title);
  if (!model) return false;
  // The mark is only set, never switched off, so choosing the same printer twice changes nothing.
  model->selected = 1;
  return true;
}

void PrinterDialogue() {
  SetStatus("Select Additional Printers");
  // On a first installation nothing is read here: the catalogue must have been built already, or
  // no printer can be chosen.
  if (Installer.FirstInstall) {
    ClearContent();
    PrintLines(MorePrintersText);
    if (!AskMorePrinters()) return;
  } else {
    ClearContent();
    PrintLines(PrinterIntroText);
    PrintMsg("Would you like to select a printer? (Y/N): %z");
    if (!IsYes(AskKey("^YN", nullptr))) return;
    ClearContent();
    // Only the drive letter is replaced and the rest of the path stays. CopyDrivers later reads
    // from this same path.
    Installer.SourcePath[0] = AskPrinterDisk();
    ClearContent();
    SetStatus("Building Printer List");
    BuildCatalogue(Installer.SourcePath);
  }
  for (;;) {
    if (!ChoosePrinter("Select Additional Printers")) return;
    ClearContent();
    if (!AskMorePrinters()) return;
  }
}

bool AskMorePrinters() {
  PrintMsg("Would you like to select additional printers? (Y/N): %z");
  screen::ShowCursor();
  KeyCode answer = AskKey("^YN", nullptr);
  screen::HideCursor();
  return IsYes(answer);
}

char AskPrinterDisk() {
  screen::ShowCursor();
  PrintMsg("Place the %[Printer Disk] in drive ", 3);
  char letter = 'A';
  PrintMsg("%c ", 0x30);
  int column, row;
  // The place of the drive letter is kept so that a newly typed letter can be written over the old
  // one.
  screen::GetOutputPos(column, row);
  PrintMsg("%g:%c and press %[ Enter ],\r", letter, 7, 0x70);
  PrintMsg("or type a different drive letter, and then press %[ Enter ].", 0x70);
  char check[] = "A:\\PRINTER.TAG";
  for (;;) {
    screen::SetCursorPos(column, row);
    KeyCode key = GetKeyOrAbort(nullptr);
    const char c = platform::AsciiUpper(static_cast<char>(key & 0xFF));
    if (c >= 'A' && c <= 'Z') {
      letter = c;
      PrintMsg("%c%p%g", 0x30, column, row, letter);
      // The tag file must be looked for on the drive shown, so its path follows every change of
      // letter.
      check[0] = letter;
    } else if (key == key::Enter) {
      // The drive type is checked first, so the tag file is only looked for on a floppy drive. The
      // loop ends only when both tests pass.
      if (!IsFloppy(letter)) {
        ErrorBox("You must specifiy a floppy drive!");
      } else if (!FileExists(check)) {
        ErrorBox("Incorrect disk!  Place the correct disk in the drive.");
      } else {
        break;
      }
    }
  }
  screen::HideCursor();
  return letter;
}

void CopyDrivers() {
  bool any = false;
  for (PrinterModel* model = Catalogue.PrinterModels; model; model = Next(model)) {
    any = any || model->selected;
  }
  // With nothing marked, the screen is left alone and the catalogue is not freed.
  if (!any) return;
  SetStatus("Copying printer files");
  ClearContent();
  for (PrinterModel* model = Catalogue.PrinterModels; model; model = Next(model)) {
    // Several marked models may share a driver; the copied flag makes its file go through once.
    if (!model->selected || model->driver->copied) continue;
    char path[PathSize];
    std::snprintf(path, sizeof path, "%s", Installer.SourcePath);
    JoinPath(path, model->driver->fileName);
    // While ReadIntoBuffer returns false, the buffer is flushed and the call repeated with nullptr
    // in place of the path. No flush follows the final read here, so the caller must not take the
    // buffer as empty.
    if (!ReadIntoBuffer(path, 0)) {
      do {
        FlushCopyBuffer();
      } while (!ReadIntoBuffer(nullptr, 0));
    }
    model->driver->copied = 1;
  }
  FreeCatalogue();
}

void FreeCatalogue() {
  while (Catalogue.PrinterModels) {
    // The link is read before the block holding it is given back. The name is a separate pool
    // block and goes first, while the model still points to it.
    PrinterModel* next = Next(Catalogue.PrinterModels);
    PoolFree(const_cast<char*>(Catalogue.PrinterModels->text));
    PoolFree(Catalogue.PrinterModels);
    Catalogue.PrinterModels = next;
  }
  while (Catalogue.DriverFiles) {
    DriverFile* next = Catalogue.DriverFiles->next;
    PoolFree(Catalogue.DriverFiles->fileName);
    PoolFree(Catalogue.DriverFiles);
    Catalogue.DriverFiles = next;
  }
  // The list is kept for the run; it must not lead to freed models.
  if (Catalogue.PrinterList) {
    Catalogue.PrinterList->head = nullptr;
    Catalogue.PrinterList->count = 0;
    Catalogue.PrinterList->first = Catalogue.PrinterList->current = 0;
  }
}

}  // namespace install
