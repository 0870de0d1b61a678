// The batch conversion: every selected legacy chart of the list converted
// into a chart file in the target directory, with the overwrite check
// first.
#pragma once

#include <cstdint>

namespace chartconv {

inline constexpr uint8_t MarkSelected = 0x81;
inline constexpr uint8_t MarkRenamed = 0x83;

inline constexpr int NewNameRows = 500;

struct BatchState {
  // The number of selected files; during a batch, the files still to go
  // after the current one.
  int SelectedCount = 0;
  // The names of the file being converted and of the chart file being
  // written, as messages 17-20 show them.
  char SourceFileName[13] = {};
  char TargetFileName[13] = {};
  // Row k: the base name typed in the k-th overwrite prompt of the batch
  // that ended with Enter.
  char NewNameTable[NewNameRows][9] = {};
  // The next row of NewNameTable.
  int NameRow = 0;
};
extern BatchState Batch;

// Converts the selected files of DirList from the current directory into
// TargetDir. Every file it takes up is left with MarkFile.
void ConvertSelectedFiles();

}  // namespace chartconv
