// makecolours: writes a QARV.QCG or a qarv.exe stand-in with a colour
// block, so that the converters find their colours without asking.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/colourfiles.h"
#include "tools/command_line.h"

namespace {

const uint8_t Colour[12] = {0x47, 0x47, 0x47, 0x17, 0x17, 0x1E, 0x1F, 0x70, 0x11, 0x70, 0x4F, 0x70};
const uint8_t Mono[12] = {0x70, 0x70, 0x70, 0x07, 0x07, 0x0F, 0x0F, 0x70, 0x07, 0x70, 0x0F, 0x70};

constexpr char Command[] = "makecolours";

int Usage(std::ostream& to, int code) {
  to << "usage: makecolours qcg|exe colour|mono FILE\n"
        "Writes a colour file for Cht2Qcd and QARVTXT, so that they take their\n"
        "colours from it and do not ask whether the screen shows colours.\n"
        "  qcg  a QARV.QCG configuration file: set QARVQCG to the DOS path of its\n"
        "       folder (C: is / unless QARV_DRIVE_C says otherwise)\n"
        "  exe  a qarv.exe stand-in holding the colour block: put it in the\n"
        "       directory the converter starts in\n"
        "  colour|mono  which scheme the file selects (the built-in values)\n"
        "  --help     this text\n"
        "  --version  the version of the suite\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  static const option Options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (;;) {
    const int before = optind;
    const int c = getopt_long(argc, argv, "", Options, nullptr);
    if (c == -1) break;
    if (c == 'h') return tools::Answered(Command, Usage(std::cout, 0));
    if (c == 'V') return tools::Answered(Command, tools::PrintVersion(Command));
    return tools::UnknownOption(Command, argv, before);
  }
  if (argc - optind != 3) return Usage(std::cerr, 2);
  std::string kind = argv[optind], scheme = argv[optind + 1];
  const char* path = argv[optind + 2];
  if ((kind != "qcg" && kind != "exe") || (scheme != "colour" && scheme != "mono")) {
    return Usage(std::cerr, 2);
  }
  uint8_t mode = scheme == "colour" ? 1 : 0;
  auto bytes = kind == "qcg" ? tools::MakeQcg(mode, mode ? Colour : Mono)
                             : tools::MakeProgramFile(mode, Colour, Mono);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out.good()) {
    std::cerr << Command << ": cannot write " << path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}
