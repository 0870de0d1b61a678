// makesamples: the Sample Disk's charts and image made by the programs' own
// code, as the user would make them with Cht2Qcd and QARVTXT, on an
// emulated machine without a person at the keyboard.
//   makesamples chart LEGACY.cht OUT.qcd
//   makesamples image normal|bold|high|wide|fat|title TEXT OUT.img
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "chartconv/legacy.h"
#include "chartconv/writer.h"
#include "platform/console/scripted.h"
#include "platform/pc/machine.h"
#include "screen/screen.h"
#include "textimg/styles.h"
#include "textimg/text.h"
#include "textimg/image.h"

namespace {

namespace fs = std::filesystem;

constexpr char Command[] = "makesamples";

int Usage() {
  std::cerr << "usage: makesamples chart LEGACY.cht OUT.qcd\n"
               "       makesamples image normal|bold|high|wide|fat|title TEXT OUT.img\n"
               "Converts a legacy chart as Cht2Qcd does, or a whole text as QARVTXT does\n"
               "in the given style.\n";
  return 2;
}

// Runs work on a machine whose drive D: is a scratch folder holding source
// as IN (8.3 names, whatever the host's are), then copies OUT from there to
// out. 0, or 1 after a line on stderr.
int OnMachine(const char* source, const char* in, const char* out, int (*work)()) {
  std::error_code ec;
  char scratchTemplate[] = "/tmp/makesamples.XXXXXX";
  const char* made = mkdtemp(scratchTemplate);
  if (!made) {
    std::cerr << Command << ": cannot make a scratch folder\n";
    return 1;
  }
  const fs::path scratch = made;
  int status = 0;
  if (!fs::copy_file(source, scratch / in, ec)) {
    std::cerr << Command << ": " << source << ": " << ec.message() << "\n";
    status = 1;
  } else {
    platform::MachineConfig config;
    config.environment["QARV_DRIVE_D"] = scratch.string();
    config.hostWorkingDir = scratch.string();
    config.programName = "MAKESAMP.EXE";
    platform::ScriptedConsole console;
    int result = -1;
    console.Start(config, [&] { return result = work(); });
    // A program that waits for a key has met a message: the sample is not
    // one to ship.
    if (!console.Ended() || result != 0) {
      std::cerr << Command << ": " << source << ": not converted:\n"
                << platform::ScreenRows(console.machine(), 0, 25);
      status = 1;
    } else if (!fs::copy_file(scratch / "OUT", out, fs::copy_options::overwrite_existing, ec)) {
      std::cerr << Command << ": " << out << ": " << ec.message() << "\n";
      status = 1;
    }
  }
  fs::remove_all(scratch, ec);
  return status;
}

int ConvertChart() {
  screen::InitVideo();
  if (chartconv::LoadLegacyChart("D:\\IN.CHT") != chartconv::LegacyOk) return 1;
  const chartconv::ChartWriteResult written =
      chartconv::WriteChartFile("D:\\", "OUT", chartconv::Legacy.ChartGrid);
  return written == chartconv::ChartWritten ? 0 : 1;
}

uint16_t Style = textimg::StyleNormal;

int RenderText() {
  screen::InitVideo();
  std::strcpy(textimg::Text.InputFileName, "IN.TXT");
  if (textimg::LoadTextFile() != 0) return 1;
  // The whole text as one block, as the selection screen makes it.
  uint16_t last = 0, lines = 1;
  for (uint16_t next; (next = textimg::NextLineStart(last)) != textimg::NoLine; last = next) ++lines;
  const textimg::ImageBlock block{0, 0, static_cast<uint16_t>(lines - 1), last, lines,
                                  textimg::BlockWidth(0, textimg::Text.TextBuffer.count)};
  textimg::Styles.LetterStyle = Style;
  if (textimg::OpenImageFile("D:\\OUT") != 0) return 1;
  const int result = textimg::WriteImage(block);
  textimg::FreeTextBuffer();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "chart") == 0) {
    return OnMachine(argv[2], "IN.CHT", argv[3], ConvertChart);
  }
  if (argc == 5 && std::strcmp(argv[1], "image") == 0) {
    const char* const styles[] = {"normal", "bold", "high", "wide", "fat", "title"};
    const uint16_t codes[] = {textimg::StyleNormal, textimg::StyleBold, textimg::StyleHigh,
                              textimg::StyleWide,   textimg::StyleFat,  textimg::StyleTitle};
    for (int i = 0; i < 6; ++i) {
      if (std::strcmp(argv[2], styles[i]) == 0) {
        Style = codes[i];
        return OnMachine(argv[3], "IN.TXT", argv[4], RenderText);
      }
    }
  }
  return Usage();
}
