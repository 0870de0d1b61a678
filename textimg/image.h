// The image file writer. An image file is two words, width and height, then
// the rows top to bottom; in a row a word with bit 15 set is a run of
// (word AND 0x7FFF) blank cells and any other word is one cell. All words
// little-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "common/output.h"

namespace textimg {

inline constexpr uint16_t BlankCell = 0x0020;
inline constexpr uint16_t RunWord = 0x8000;
inline constexpr int RowCells = 512;
inline constexpr int OutputWords = 512;

struct ImageWriterState {
  uint16_t handle;
  bool open;
  // A write that wrote less than it was given, or failed: the file is not
  // whole, so nothing more is written to it.
  bool failed;
  char path[128];
  uint16_t row[RowCells];
  uint16_t rowCount;
  uint8_t out[OutputWords * 2];
  uint16_t outCount;  // in words
  // Set (by OpenImageMemory), the image goes here and to no file.
  std::vector<uint8_t>* memory;
  // The file the image is written over, as it was.
  common::OlderOutput older;
};
extern ImageWriterState ImageWriter;

// Opens path for writing, truncated, or creates it. 0, or 1 after message 4
// has been shown.
int OpenImageFile(const char* path);
// Starts an image in out (what it held goes) in place of a file; the
// writer is done with it after FlushImage, and no close is needed.
void OpenImageMemory(std::vector<uint8_t>& out);
void PutWord(uint16_t word);
// A row longer than the row buffer goes on in the emptied buffer: the first
// RowCells cells are compressed and passed on when the next one arrives.
void PutCell(uint16_t cell);
void EndRow();
void FlushImage();
// Closes the file. 0 when the image was written whole; 1 when a write or
// the close failed: the incomplete file has been removed and the user told.
int CloseImageFile();

}  // namespace textimg
