// What the chart and image inspectors share: reading little-endian words
// and naming where a fault stands.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"

namespace tools {

inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::string Hex(unsigned value, int digits) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The whole file at path into bytes; false, after a line on err that says
// why (the system's reason, or that it is a folder), when it cannot be read.
inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::ostream& err) {
  const char* why = nullptr;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "is a folder";
  } else {
    bytes.clear();
    uint8_t block[65536];
    for (;;) {
      const ssize_t got = read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) why = std::strerror(errno);
      if (got <= 0) break;
      bytes.insert(bytes.end(), block, block + got);
    }
  }
  if (fd >= 0) close(fd);
  if (why) err << path << ": " << why << "\n";
  return why == nullptr;
}

inline std::string At(size_t offset) { return "offset " + std::to_string(offset) + ": "; }

// The facts found so far, marked as not well formed because of fault.
template <typename Inspection>
Inspection Fault(Inspection facts, const std::string& fault) {
  facts.wellFormed = false;
  facts.fault = fault;
  return facts;
}

// Cells as text, a line per row in code page 437 glyphs as UTF-8, trailing
// blanks cut: shown gives the byte a cell's low byte shows, blank whether it
// counts as a blank; cells past the end show as blanks.
template <typename Shown, typename Blank>
std::string CellsAsText(const std::vector<uint16_t>& cells, uint32_t width, uint32_t rows,
                        Shown shown, Blank blank) {
  std::string out;
  for (uint32_t r = 0; r < rows; ++r) {
    std::string line;
    size_t kept = 0;
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t{r} * width + x;
      const uint8_t low = i < cells.size() ? static_cast<uint8_t>(cells[i]) : 0x20;
      platform::AppendUtf8(line, platform::Cp437ToUnicode(shown(low)));
      if (!blank(low)) kept = line.size();
    }
    line.resize(kept);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace tools
