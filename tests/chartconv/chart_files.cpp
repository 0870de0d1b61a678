/*
 * Builds chart files as byte vectors, carries them to and from the host's disk, and sets up the
 * screen for tests that show messages. Words writes the low byte first and Word and Long read it
 * back the same way, so offsets are in bytes.
 */
#include "tests/chartconv/chart_files.h"

#include <fstream>
#include <iterator>

#include "common/colours.h"
#include "screen/screen.h"

namespace chart_test {

// The copy into a vector picks the other overload.
Bytes Words(std::initializer_list<uint16_t> words) {
  return Words(std::vector<uint16_t>(words));
}

Bytes Words(const std::vector<uint16_t>& words) {
  Bytes out;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

// at() throws when the bytes end too soon, so a short file fails the test.
uint16_t Word(const Bytes& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

uint32_t Long(const Bytes& bytes, size_t at) {
  return Word(bytes, at) | (uint32_t{Word(bytes, at + 2)} << 16);
}

void WriteHost(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string InFolder(const platform::MachineConfig& config, const std::string& name) {
  return config.hostWorkingDir + "/" + name;
}

void StartScreen() {
  screen::InitVideo();
  common::Colours.ColourMode = 1;
  common::DefaultColours();
}

}  // namespace chart_test
