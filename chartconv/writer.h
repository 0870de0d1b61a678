// The chart writer: the ChartGrid as a Qarvel 3 chart file (.qcd), a
// 572-byte header and 300 row records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "chartconv/legacy.h"

namespace chartconv {

inline constexpr uint16_t ChartHeaderSize = 572;
// Where the header keeps the byte length of the row data that follow it.
inline constexpr uint16_t ChartLengthOffset = 202;

// The fixed header of every chart file; bytes not set are zero, and the
// length at ChartLengthOffset is filled in per file.
constexpr std::array<uint8_t, ChartHeaderSize> ChartHeaderTemplate() {
  std::array<uint8_t, ChartHeaderSize> h{};
  auto put16 = [&h](int at, uint16_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, ChartHeaderSize);
  put16(2, 36);
  const char signature[] = "QARCHT3";
  for (int i = 0; i < 7; ++i) h[4 + i] = static_cast<uint8_t>(signature[i]);
  put16(12, 272);
  h[23] = 0x01;
  put16(24, 850);
  put16(26, 1100);
  put16(28, 300);
  put16(30, 300);
  put16(198, ChartHeaderSize);  // 32-bit, its high half zero
  put16(306, 10);
  put16(308, 10);
  put16(310, 1);
  put16(316, 0x1062);
  // 318-319 held a segment of the writing program's memory, which nothing
  // reads; 0 makes the same chart give the same file.
  return h;
}

enum ChartWriteResult {
  ChartWritten,
  ChartCannotOpen,    // error 18 has been shown
  // The first header write was short, or a later write (row data, the
  // seek, the header rewrite) failed: error 16 has been shown and the file
  // removed (error 17 when that failed too).
  ChartHeaderFailed,
  ChartDataFailed,
};

// Writes grid to targetDir\targetFileName (no backslash added when targetDir
// ends with one). targetFileName is what errors 17 and 18 show. The file is
// closed again whatever the result.
ChartWriteResult WriteChartFile(const char* targetDir, const char* targetFileName,
                                const ChartGridRecord& grid);

// The bytes WriteChartFile writes for grid, into out (what it held goes),
// with no file and nothing shown.
void EncodeChartFile(const ChartGridRecord& grid, std::vector<uint8_t>& out);

// Appends count words to ChartBuffer, writing out what it holds first when
// they do not fit; count 0xFFFF writes out what it holds. Used while
// WriteChartFile has its file open.
void PutChartWords(const uint16_t* words, uint16_t count);

}  // namespace chartconv
