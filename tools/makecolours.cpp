// makecolours: writes a QARV.QCG or a qarv.exe stand-in with a colour
// block, so that the converters find their colours without asking.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/colourfiles.h"

namespace {

const uint8_t Colour[12] = {0x47, 0x47, 0x47, 0x17, 0x17, 0x1E, 0x1F, 0x70, 0x11, 0x70, 0x4F, 0x70};
const uint8_t Mono[12] = {0x70, 0x70, 0x70, 0x07, 0x07, 0x0F, 0x0F, 0x70, 0x07, 0x70, 0x0F, 0x70};

int Usage(FILE* to) {
  std::fprintf(to,
               "usage: makecolours qcg|exe colour|mono FILE\n"
               "  qcg  writes a QARV.QCG configuration file (point QARVQCG at its folder)\n"
               "  exe  writes a qarv.exe stand-in holding the colour block (put it next to\n"
               "       the converter's program file)\n"
               "  colour|mono  which scheme the file selects (the built-in values)\n");
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Usage(stdout);
  if (argc != 4) return Usage(stderr);
  std::string kind = argv[1], scheme = argv[2];
  if ((kind != "qcg" && kind != "exe") || (scheme != "colour" && scheme != "mono")) {
    return Usage(stderr);
  }
  uint8_t mode = scheme == "colour" ? 1 : 0;
  auto bytes = kind == "qcg" ? tools::MakeQcg(mode, mode ? Colour : Mono)
                             : tools::MakeProgramFile(mode, Colour, Mono);
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) {
    std::fprintf(stderr, "makecolours: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
