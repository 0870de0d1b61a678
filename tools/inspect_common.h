// What the chart and image inspectors share: reading little-endian words
// and naming where a fault stands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tools {

inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::string Hex(unsigned value, int digits) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

inline std::string At(size_t offset) { return "offset " + std::to_string(offset) + ": "; }

// The facts found so far, marked as not well formed because of fault.
template <typename Inspection>
Inspection Fault(Inspection facts, const std::string& fault) {
  facts.wellFormed = false;
  facts.fault = fault;
  return facts;
}

}  // namespace tools
