// The colour sources over any value or file, and FindMarker over any file
// and marker. The first byte picks what is fuzzed; the colour test, where a
// source is refused, is answered with the keys that follow.
#include <cstring>

#include "common/colours.h"
#include "platform/dos/dos.h"
#include "screen/screen.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

enum Source { Environment, ConfigFile, ProgramFile, Marker, SourceCount };

void DrawTitle() { screen::PrintMsg("%p%l  Fuzz", 6, 1); }

// What LoadColours must give for a QARV3COLORS value, or false when the
// colour test runs.
bool ExpectedFromEnvironment(const std::string& value, uint8_t scheme[12], uint16_t& mode) {
  if (value.size() != 49 || (value[0] != 'M' && value[0] != 'C')) return false;
  mode = value[0] == 'C' ? 1 : 0;
  for (int i = 0; i < 12; ++i) {
    const char* p = value.data() + 1 + 4 * i;
    scheme[i] = static_cast<uint8_t>((p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0'));
  }
  return true;
}

// The same for a QARV.QCG: entries a short file lacks stay 0.
bool ExpectedFromConfig(const std::string& file, uint8_t scheme[12]) {
  if (file.size() < 13) return false;
  const auto byte = [&file](size_t i) { return static_cast<uint8_t>(file[i]); };
  if ((byte(4) | byte(5) << 8) != 0x0200 || byte(12) > 1) return false;
  for (size_t i = 0; i < 12; ++i) scheme[i] = 102 + i < file.size() ? byte(102 + i) : 0;
  return true;
}

void CheckMarker(const std::string& marker, const std::string& file) {
  uint16_t handle = 0;
  fuzz::Check(dos::Open("FILE", dos::OpenRead, handle) == dos::Success, "FILE cannot be opened");
  const bool found = common::FindMarker(handle, reinterpret_cast<const uint8_t*>(marker.data()),
                                        static_cast<int>(marker.size()));
  uint32_t at = 0;
  dos::Seek(handle, dos::SeekCurrent, 0, at);
  dos::Close(handle);
  if (marker.empty() || marker.size() > 17) {
    fuzz::Check(!found, "a marker outside 1 to 17 bytes was found");
    return;
  }
  if (found) {
    fuzz::Check(at >= marker.size() && file.compare(at - marker.size(), marker.size(), marker) == 0,
                "found, but the file is not positioned right after the marker");
  }
  if (file.compare(0, marker.size(), marker) == 0) {
    fuzz::Check(found, "a marker at the very start was not found");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const auto source = static_cast<Source>(in.Byte() % SourceCount);
  const std::vector<platform::KeyCode> keys = fuzz::KeysFor(in.Bytes(in.Byte() % 4));
  fuzz::FreshScratch();
  std::map<std::string, std::string> env;
  std::string value, marker, file;
  switch (source) {
    case Environment:
      value = in.Rest();
      value = value.substr(0, value.find('\0'));
      env["QARV3COLORS"] = value;
      break;
    case ConfigFile:
      file = in.Rest();
      fuzz::WriteScratch("QARV.QCG", file);
      env["QARVQCG"] = in.Byte() & 1 ? "C:\\" : "C:";
      break;
    case ProgramFile:
      file = in.Rest();
      fuzz::WriteScratch("qarv.exe", file);
      break;
    case Marker:
      marker = in.Bytes(in.Byte() % 20);
      file = in.Rest();
      fuzz::WriteScratch("FILE", file);
      break;
    case SourceCount:
      break;
  }

  bool tested = false;
  const int code = fuzz::RunFuzzed(
      [&] {
        screen::InitVideo();
        if (source == Marker) {
          CheckMarker(marker, file);
          tested = true;
          return;
        }
        common::LoadColours("C:\\FUZZ.EXE", DrawTitle);
        tested = true;
        fuzz::Check(common::Colours.ColourMode <= 1, "ColourMode is neither 0 nor 1");
        uint8_t scheme[12] = {};
        uint16_t mode = 0;
        if (source == Environment && ExpectedFromEnvironment(value, scheme, mode)) {
          fuzz::Check(common::Colours.ColourMode == mode, "QARV3COLORS gave the wrong mode");
          fuzz::Check(std::memcmp(common::Colours.ColourScheme, scheme, 12) == 0,
                      "QARV3COLORS gave the wrong scheme");
        } else if (source == ConfigFile && ExpectedFromConfig(file, scheme)) {
          fuzz::Check(std::memcmp(common::Colours.ColourScheme, scheme, 12) == 0,
                      "QARV.QCG gave the wrong scheme");
        }
      },
      keys, env);
  // The colour test waits for Y or N; running out of keys there ends the run.
  fuzz::Check(code == 0 || (code == fuzz::OutOfKeys && !tested), "the run did not end normally");
  return 0;
}
