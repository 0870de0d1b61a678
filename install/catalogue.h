// The printer driver catalogue: the models of every driver file (.qpd) of
// one directory in one alphabetical list, the user's choice of printers from
// it, and the copying of the chosen models' drivers.
#pragma once

#include <cstdint>

#include "install/list.h"
#include "platform/dos/dos.h"

namespace install {

// One driver file with a good signature.
struct DriverFile {
  DriverFile* next;
  char* fileName;   // as the directory search returned it
  uint16_t copied;  // handed to the copy engine
};

// One model of a driver's model list. The list shows its text, the model
// name; next is the next PrinterModel.
struct PrinterModel : ListItem {
  uint16_t selected;
  DriverFile* driver;
};

struct CatalogueState {
  DriverFile* DriverFiles = nullptr;      // newest first
  PrinterModel* PrinterModels = nullptr;  // sorted by name without regard to case
  ListBox* PrinterList = nullptr;         // made by the first SelectPrinter, kept
};
extern CatalogueState Catalogue;

void BuildCatalogue(const char* directory);
// dir ends in a backslash.
void AddQpd(const char* dir, const dos::SearchRecord& entry);
void AddModel(DriverFile* driver, const char* name, uint8_t number);
// The model chosen with Enter; nullptr when there are no models.
PrinterModel* SelectPrinter(const char* title);
// True when a model was chosen (it is then selected), false for an empty
// list.
bool ChoosePrinter(const char* title);
void PrinterDialogue();
// True when the user answers Y.
bool AskMorePrinters();
// The letter of the floppy drive that holds the printer disk.
char AskPrinterDisk();
// Hands the drivers of the selected models to the copy engine, each file
// once, then frees the catalogue; without a selection the catalogue stays.
void CopyDrivers();
void FreeCatalogue();

}  // namespace install
