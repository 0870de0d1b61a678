/*
 * Turns UTF-8 text into a grid of 16-bit character cells and packs such grids into a byte stream.
 * ChartFromText decodes and checks the whole text before it touches the caller's chart, so a
 * failed call leaves the chart as it was and the reason in error. EncodeLegacyChart packs a flat
 * list of cells behind a column and row count, and DrawnLegacyChart feeds it random cells. The
 * functions share no state.
 */
#include "tools/chartmake.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>

#include "platform/pc/cp437.h"

namespace tools {

namespace {

// The next UTF-8 character of s from i; U+FFFD for a malformed sequence.
char32_t NextChar(const std::string& s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  char32_t ch = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    // The byte that breaks a sequence is not consumed, so the next call starts on it.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    ch = (ch << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return ch;
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool ChartFromText(const std::string& text, uint16_t columns, DrawnChart& chart,
                   std::string& error) {
  std::vector<std::vector<uint16_t>> lines;
  size_t start = 0;
  // A final line feed adds no row, while an empty line elsewhere becomes a blank row.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<uint16_t> row;
    for (size_t i = 0; i < line.size();) {
      char32_t ch = NextChar(line, i);
      int byte = platform::UnicodeToCp437(ch);
      if (byte < 0) {
        // The column counts characters decoded so far, not bytes.
        error = "line " + std::to_string(lines.size() + 1) + ", column " +
                std::to_string(row.size() + 1) + ": no code page 437 glyph for U+" +
                [](char32_t c) {
                  char hex[9];
                  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
                  return std::string(hex);
                }(ch);
        return false;
      }
      row.push_back(static_cast<uint16_t>(byte));
    }
    lines.push_back(std::move(row));
    start = end + 1;
  }
  size_t width = columns;
  if (width == 0) {
    for (const auto& row : lines) width = std::max(width, row.size());
  }
  for (size_t r = 0; r < lines.size(); ++r) {
    if (lines[r].size() > width) {
      error = "line " + std::to_string(r + 1) + ": " + std::to_string(lines[r].size()) +
              " glyphs, more than " + std::to_string(width) + " columns";
      return false;
    }
  }
  if (width > 0xFFFF || lines.size() > 0xFFFF) {
    error = "the chart is too large for its 16-bit counts";
    return false;
  }
  chart.columns = static_cast<uint16_t>(width);
  chart.rows = static_cast<uint16_t>(lines.size());
  chart.cells.clear();
  for (const auto& row : lines) {
    chart.cells.insert(chart.cells.end(), row.begin(), row.end());
    // Every row must fill the full width, since cells carry no row marks: 3 glyphs at width 5 gain
    // two blanks.
    chart.cells.resize(chart.cells.size() + (width - row.size()), 0x0020);
  }
  return true;
}

std::vector<uint8_t> EncodeLegacyChart(uint16_t columns, uint16_t rows,
                                       const std::vector<uint16_t>& cells) {
  std::vector<uint8_t> out;
  Put16(out, columns);
  Put16(out, rows);
  for (size_t i = 0; i < cells.size();) {
    size_t run = 0;
    while (i + run < cells.size() && cells[i + run] == 0x0020 && run < 0x7FFF) ++run;
    // A set top bit marks a run of blanks, with its length in the low 15 bits: 5 blanks become
    // 0x8005, stored as 05 80. A lone blank stays a plain cell. Runs may cross row ends.
    if (run >= 2) {
      Put16(out, static_cast<uint16_t>(0x8000 | run));
      i += run;
    } else {
      Put16(out, cells[i]);
      ++i;
    }
  }
  return out;
}

std::vector<uint8_t> DrawnLegacyChart(unsigned seed) {
  std::mt19937 rng(seed);
  // 0x0720 differs from the blank 0x0020, so the encoder never folds it into a run.
  const uint16_t glyphs[] = {0x20, 0x20, 0x20, 0x20, 0xC4, 0xB3, 0xDA, 0xBF, 'A', 'x', 0x0720};
  std::uniform_int_distribution<int> pick(0, std::size(glyphs) - 1), length(1, 12);
  std::vector<uint16_t> cells;
  while (cells.size() < 80 * 300) cells.insert(cells.end(), length(rng), glyphs[pick(rng)]);
  // The last run may overshoot 24,000 cells; the excess is cut.
  cells.resize(80 * 300);
  return EncodeLegacyChart(80, 300, cells);
}

}  // namespace tools
