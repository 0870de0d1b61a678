// Colour configuration files as the main program keeps them: QARV.QCG and
// the colour block inside qarv.exe. For tests and the examples.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// A QARV.QCG of 128 bytes: check word 0x0200 at offset 4, mode byte at 12,
// the twelve entries at 102.
std::vector<uint8_t> MakeQcg(uint8_t mode, const uint8_t scheme[12], uint16_t check = 0x0200);

// A stand-in for qarv.exe: an executable header, the marker FF EE DD CC,
// the 9 bytes with the length word, and the 400-byte block whose three
// distance words lead to the mode byte, the colour table and the
// monochrome table.
std::vector<uint8_t> MakeProgramFile(uint8_t mode, const uint8_t colour[12],
                                     const uint8_t mono[12]);

}  // namespace tools
