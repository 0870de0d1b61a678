/*
 * Checks the two chart formats and turns a good file into a report. InspectChartPath reads the
 * file, hands the bytes to one of the two inspectors and passes the result to ChartReport, which
 * takes the rows from ChartText. Both inspectors gather counts and cells in a ChartInspection as
 * they go and stop at the first fault, so a faulted result still carries what was found before it.
 * wellFormed turns true only at an inspector's last step, and no report is printed without it.
 */
#include "tools/inspect_chart.h"

#include <sstream>
#include "tools/inspect_common.h"

#include <cstdio>

#include "chartconv/writer.h"

namespace tools {

namespace {

// The messages below spell out 24000, 300 and 572 as text, so a change of these limits does not
// reach them.
constexpr uint32_t MaxCells = chartconv::MaxChartCells;
constexpr uint32_t FileRows = chartconv::ChartFileRows;
constexpr uint32_t HeaderSize = chartconv::ChartHeaderSize;
constexpr uint32_t LengthOffset = chartconv::ChartLengthOffset;

}  // namespace

ChartInspection InspectLegacyChart(const std::vector<uint8_t>& bytes) {
  ChartInspection c;
  if (bytes.empty()) return Fault(c, "the file is empty (the converter passes over it)");
  if (bytes.size() < 4) {
    return Fault(c, At(0) + "the header is cut short: " + std::to_string(bytes.size()) +
                        " of its 4 bytes");
  }
  c.columns = Get16(bytes, 0);
  c.rows = Get16(bytes, 2);
  // Widened before multiplying: the largest product, 65535 x 65535 = 4294836225, fits 32 unsigned
  // bits but not an int.
  uint32_t need = uint32_t{c.columns} * c.rows;
  if (need == 0 || need > MaxCells) {
    return Fault(c, At(0) + "the header gives " + std::to_string(c.columns) + " columns x " +
                        std::to_string(c.rows) + " rows = " + std::to_string(need) +
                        " cells; a chart holds 1 to 24000");
  }
  if (c.rows > FileRows) {
    return Fault(c, At(2) + std::to_string(c.rows) + " rows; a chart file holds 300");
  }
  size_t at = 4;
  // Takes whole words only and stops once the chart is full, which leaves at on the first unread
  // word for the checks below.
  for (; at + 1 < bytes.size() && c.cells.size() < need; at += 2) {
    uint16_t word = Get16(bytes, at);
    ++c.words;
    if (word & 0x8000) {
      ++c.runWords;
      uint32_t n = word & 0x7FFF;
      uint32_t room = need - static_cast<uint32_t>(c.cells.size());
      // An overlong run is cut, not refused: with 8 of 10 cells filled, 0x8005 asks for 5 blanks,
      // 2 are added and 3 noted. A run of 0 adds nothing and passes.
      if (n > room) {
        c.notes.push_back(At(at) + "the run of " + std::to_string(n) +
                          " blanks passes the last cell; " + std::to_string(n - room) +
                          " are ignored");
        n = room;
      }
      c.cells.insert(c.cells.end(), n, 0x0020);
    } else {
      c.cells.push_back(word);
    }
  }
  if (c.cells.size() < need) {
    return Fault(c, At(bytes.size()) + "the body ends after " + std::to_string(c.cells.size()) +
                        " of " + std::to_string(need) + " cells (" +
                        std::to_string(need - c.cells.size()) + " missing)");
  }
  // A 2 x 1 chart of two plain cells ends at offset 8; in a file of 13 bytes, (13 - 8) / 2 = 2
  // words are left over and the byte at 12 is the odd one.
  if (at + 1 < bytes.size()) {
    c.notes.push_back(At(at) + std::to_string((bytes.size() - at) / 2) +
                      " words after the last cell are ignored");
  }
  if ((bytes.size() - 4) % 2 != 0) {
    c.notes.push_back(At(bytes.size() - 1) + "the odd last byte is ignored");
  }
  c.wellFormed = true;
  return c;
}

ChartInspection InspectChartFile(const std::vector<uint8_t>& bytes) {
  ChartInspection c;
  if (bytes.size() < HeaderSize) {
    return Fault(c, At(bytes.size()) + "the file ends inside the 572-byte header");
  }
  constexpr auto Template = chartconv::ChartHeaderTemplate();
  for (uint32_t i = 0; i < HeaderSize; ++i) {
    // The four length bytes are checked against the file's size below; bytes 318 and 319 may hold
    // any value.
    bool free = (i >= LengthOffset && i < LengthOffset + 4) || i == 318 || i == 319;
    if (free || bytes[i] == Template[i]) continue;
    std::string what = i >= 4 && i < 12 ? " (the signature \"QARCHT3\")" : "";
    return Fault(c, At(i) + "header byte " + Hex(bytes[i], 2) + ", where every chart file has " +
                        Hex(Template[i], 2) + what);
  }
  uint32_t length = Get16(bytes, LengthOffset) | (uint32_t{Get16(bytes, LengthOffset + 2)} << 16);
  // Summed in 64 bits, so a length near 2^32 cannot wrap round to the size of a small file.
  if (uint64_t{HeaderSize} + length != bytes.size()) {
    return Fault(c, At(LengthOffset) + "the header gives " + std::to_string(length) +
                        " bytes of row data, the file holds " +
                        std::to_string(bytes.size() - HeaderSize));
  }
  size_t at = HeaderSize;
  uint32_t firstEmpty = 0;
  for (uint32_t r = 0; r < FileRows; ++r) {
    std::string where = "row record " + std::to_string(r) + ": ";
    if (at + 2 > bytes.size()) {
      return Fault(c, At(at) + "the file ends before row record " + std::to_string(r) +
                          " of 300");
    }
    uint16_t n = Get16(bytes, at);
    size_t recordAt = at;
    at += 2;
    ++c.records;
    ++c.words;
    // Get16 checks no bounds, so the word loop below relies on the whole record lying within the
    // file.
    if (at + 2 * size_t{n} > bytes.size()) {
      return Fault(c, At(recordAt) + where + std::to_string(n) + " words, the file holds " +
                          std::to_string((bytes.size() - at) / 2) + " more");
    }
    if (n == 0) {
      if (c.emptyRecords++ == 0) firstEmpty = r;
      continue;
    }
    if (c.emptyRecords != 0) {
      return Fault(c, At(recordAt) + where + "not empty after the empty row record " +
                          std::to_string(firstEmpty));
    }
    size_t end = at + 2 * size_t{n};
    uint32_t width = 0;
    // The words 0x8003 0x0020 0x0041 (n = 3) decode to three blanks and an A: width 4, one run
    // pair, at moved on by 4 and then 2 bytes.
    while (at < end) {
      uint16_t word = Get16(bytes, at);
      if (word & 0x8000) {
        uint32_t k = word & 0x7FFF;
        if (k < 2) {
          return Fault(c, At(at) + where + "a run of " + std::to_string(k) +
                              " cells (a run is 2 or more)");
        }
        // The value must lie in this record; otherwise the next record's count would be taken for
        // it, or bytes past the end of the file read.
        if (at + 2 >= end) return Fault(c, At(at) + where + "a run word without its value");
        uint16_t value = Get16(bytes, at + 2);
        if (value & 0x8000) {
          return Fault(c, At(at + 2) + where + "the run's value " + Hex(value, 4) +
                              " has bit 15 set");
        }
        c.cells.insert(c.cells.end(), k, value);
        width += k;
        ++c.runWords;
        at += 4;
      } else {
        c.cells.push_back(word);
        ++width;
        at += 2;
      }
    }
    c.words += n;
    if (r == 0) {
      // Tested before the narrowing to 16 bits, which would drop the upper bits of a wider row.
      if (width > MaxCells) {
        return Fault(c, At(recordAt) + where + std::to_string(width) + " cells, more than 24000");
      }
      c.columns = static_cast<uint16_t>(width);
    } else if (width != c.columns) {
      return Fault(c, At(recordAt) + where + std::to_string(width) + " cells, row record 0 " +
                          std::to_string(c.columns));
    }
    ++c.rows;
    if (c.cells.size() > MaxCells) {
      return Fault(c, At(recordAt) + where + "the chart passes 24000 cells");
    }
  }
  // No row may follow an empty record, so a chart without rows is one whose record 0 is empty.
  if (c.rows == 0) return Fault(c, At(HeaderSize) + "row record 0 is empty: the chart has no rows");
  if (at != bytes.size()) {
    return Fault(c, At(at) + std::to_string(bytes.size() - at) +
                        " bytes after the 300th row record");
  }
  c.wellFormed = true;
  return c;
}

std::string ChartText(const ChartInspection& chart) {
  // A zero byte counts as a blank like 0x20, but only where the end of a line is cut.
  return CellsAsText(
      chart.cells, chart.columns, chart.rows, [](uint8_t byte) { return byte; },
      [](uint8_t byte) { return byte == 0x20 || byte == 0x00; });
}

std::string ChartReport(const std::string& name, const ChartInspection& c, bool legacy,
                        bool factsOnly) {
  std::ostringstream out;
  out << name << ": " << (legacy ? "legacy chart (.cht)" : "chart file (.qcd)") << "\n"
      << "  columns " << c.columns << ", rows " << c.rows << ", cells " << c.cells.size() << "\n";
  if (legacy) {
    out << "  body " << c.words << " words, " << c.runWords << " of them blank runs\n";
  } else {
    // c.words includes the count word of each record, so twice it is the full byte length of the
    // row data.
    out << "  records " << c.records << " (" << c.emptyRecords << " empty), row data " << c.words
        << " words (" << 2 * c.words << " bytes), " << c.runWords << " run pairs\n";
  }
  for (const auto& note : c.notes) out << "  note: " << note << "\n";
  if (!factsOnly) out << ChartText(c);
  return out.str();
}

// The format is chosen by legacy alone; the extension of path is not looked at here.
int InspectChartPath(const std::string& path, bool legacy, bool factsOnly, std::ostream& out,
                     std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, err)) return 2;
  ChartInspection c = legacy ? InspectLegacyChart(bytes) : InspectChartFile(bytes);
  if (!c.wellFormed) {
    err << path << ": not a well-formed " << (legacy ? "legacy chart" : "chart file") << ": "
        << c.fault << "\n";
    return 1;
  }
  out << ChartReport(path, c, legacy, factsOnly);
  return 0;
}

}  // namespace tools
