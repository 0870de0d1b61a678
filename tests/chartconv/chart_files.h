// Chart files in the test's folder: bytes made from words, read back from
// the host, and a screen ready for the converter's messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace chart_test {

using Bytes = std::vector<uint8_t>;

// Little-endian words.
Bytes Words(std::initializer_list<uint16_t> words);
Bytes Words(const std::vector<uint16_t>& words);
uint16_t Word(const Bytes& bytes, size_t at);
uint32_t Long(const Bytes& bytes, size_t at);

void WriteHost(const std::string& path, const Bytes& bytes);
Bytes ReadHost(const std::string& path);
// The host path of name in the start folder of config.
std::string InFolder(const platform::MachineConfig& config, const std::string& name);

// InitVideo and the built-in colours, so that ShowError can draw.
void StartScreen();

}  // namespace chart_test
