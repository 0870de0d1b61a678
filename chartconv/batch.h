// The batch conversion: every selected legacy chart of the list converted
// into a chart file in the target directory, with the overwrite check
// first.
#pragma once

#include <cstdint>

namespace chartconv {

inline constexpr uint8_t MarkSelected = 0x81;
inline constexpr uint8_t MarkRenamed = 0x83;

// The number of selected files; during a batch, the files still to go after
// the current one.
extern int SelectedCount;
// The names of the file being converted and of the chart file being
// written, as messages 17-20 show them.
extern char SourceFileName[13];
extern char TargetFileName[13];
// Row k: the base name typed in the k-th overwrite prompt of the batch that
// ended with Enter.
inline constexpr int NewNameRows = 500;
extern char NewNameTable[NewNameRows][9];

// Converts the selected files of DirList from the current directory into
// TargetDir. Every file it takes up is left with MarkFile.
void ConvertSelectedFiles();

}  // namespace chartconv
