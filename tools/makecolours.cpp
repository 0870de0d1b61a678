// makecolours: writes a QARV.QCG, a qarv.exe stand-in with a colour block
// or the colours in the settings file, so that the converters find their
// colours without asking.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/console/settings.h"
#include "tools/colourfiles.h"
#include "tools/command_line.h"

namespace {

// Both tables must have the same length: the loop in main picks one with a conditional expression,
// which needs two arrays of one type. Entries are written in table order, so their positions
// matter as much as their values.
const uint8_t Colour[12] = {0x47, 0x47, 0x47, 0x17, 0x17, 0x1E, 0x1F, 0x70, 0x11, 0x70, 0x4F, 0x70};
const uint8_t Mono[12] = {0x70, 0x70, 0x70, 0x07, 0x07, 0x0F, 0x0F, 0x70, 0x07, 0x70, 0x0F, 0x70};

// The name the command was invoked by, which begins its error lines.
const char* Command = "makecolours";

// Returns the code it was given, so that main can print the text and pass on the exit status in
// one expression.
int Usage(std::ostream& to, int code) {
  to << "Usage: makecolours qcg|exe colour|mono FILE\n"
        "       makecolours settings colour|mono [FILE]\n"
        "Writes the colours of Cht2Qcd and QARVTXT, so that they take them from\n"
        "there and do not ask whether the screen shows colours.\n"
        "  qcg       a QARV.QCG configuration file: set QARVQCG to the DOS path of\n"
        "            its folder (C: is / unless QARV_DRIVE_C says otherwise)\n"
        "  exe       a qarv.exe stand-in holding the colour block: put it in the\n"
        "            directory the converter starts in\n"
        "  settings  the QARV3COLORS line of the settings file (FILE, by default\n"
        "            $XDG_CONFIG_HOME/qarvel3/settings), the rest of it kept\n"
        "  colour|mono  which scheme is written (the built-in values)\n"
        "      --help     this text\n"
        "      --version  the version of the suite\n"
        "Environment:\n"
        "  XDG_CONFIG_HOME, HOME  where the settings file is (~/.config/qarvel3)\n"
     << platform::ReportBugs;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Command points into this string, so it is static and outlives every use of the name.
  static const std::string invoked = platform::InvokedName(argc > 0 ? argv[0] : nullptr, Command);
  Command = invoked.c_str();
  static const option Options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // Silences getopt_long's own message; UnknownOption reports the bad option instead.
  opterr = 0;
  for (;;) {
    // getopt_long may move optind past the word it rejects, so the position is saved first for
    // UnknownOption.
    const int before = optind;
    // The empty string allows no short options, so "-h" ends up as unknown. Options are handled in
    // the order they are met: a bad one before --help wins.
    const int c = getopt_long(argc, argv, "", Options, nullptr);
    if (c == -1) break;
    if (c == 'h') return tools::Answered(Command, Usage(std::cout, 0));
    if (c == 'V') return tools::Answered(Command, tools::PrintVersion("makecolours"));
    return tools::UnknownOption(Command, argv, before);
  }
  const int operands = argc - optind;
  // The operands are checked from left to right, and each is read from argv only after the count
  // shows that it is there. The message therefore concerns the first thing missing or wrong.
  if (operands == 0) return tools::UsageError(Command, "say what to write: qcg, exe or settings");
  const std::string kind = argv[optind];
  if (kind != "qcg" && kind != "exe" && kind != "settings") {
    return tools::UsageError(Command, "unknown kind '" + kind + "' (qcg, exe or settings)");
  }
  if (operands == 1) return tools::UsageError(Command, "say which colours: colour or mono");
  const std::string scheme = argv[optind + 1];
  if (scheme != "colour" && scheme != "mono") {
    return tools::UsageError(Command, "unknown colours '" + scheme + "' (colour or mono)");
  }
  const bool settings = kind == "settings";
  // Only settings can do without a FILE, since it has a default place.
  if (operands == 2 && !settings) return tools::UsageError(Command, "missing the FILE to write");
  if (operands > 3) return tools::UsageError(Command, std::string("extra operand '") +
                                                         argv[optind + 3] + "'");
  // Chooses the table and the letter below, and is also handed to the functions that build the
  // other two files.
  uint8_t mode = scheme == "colour" ? 1 : 0;
  if (settings) {
    std::string file;
    if (operands == 3) {
      file = argv[optind + 2];
    } else {
      const auto files = platform::SettingsFiles(platform::ProcessEnvironment(environ));
      // A list of fewer than two files is taken to mean that neither variable is set. Otherwise
      // the first file in the list is the one written.
      if (files.size() < 2) {
        std::cerr << Command << ": neither XDG_CONFIG_HOME nor HOME is set: give the FILE\n";
        return 1;
      }
      file = files.front();
    }
    // The value of QARV3COLORS: the mode letter, then each entry as ",NNN".
    std::string value = mode ? "C" : "M";
    // Three digits for each entry keep the groups equal in width: the colour scheme begins
    // "C,071,071,071,023", from 0x47 and 0x17. The whole value is 1 + 12 * 4 = 49 characters.
    for (uint8_t entry : mode ? Colour : Mono) {
      char group[8];
      // An entry is at most 255, so a group takes 4 characters and the closing zero, which fits in
      // 8.
      std::snprintf(group, sizeof group, ",%03u", entry);
      value += group;
    }
    std::string error;
    if (!platform::WriteSetting(file, "QARV3COLORS", value, error)) {
      std::cerr << Command << ": cannot write " << error << "\n";
      return 1;
    }
    return 0;
  }
  const char* path = argv[optind + 2];
  // A QCG file gets just the chosen table, while the program file gets both, with mode passed
  // beside them.
  auto bytes = kind == "qcg" ? tools::MakeQcg(mode, mode ? Colour : Mono)
                             : tools::MakeProgramFile(mode, Colour, Mono);
  // Binary mode writes the bytes unaltered, and an existing file at path is replaced.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // One test covers all three steps: a failed open or write leaves the stream in a failed state,
  // and closing first brings out errors in flushing the last bytes.
  if (!out.good()) {
    std::cerr << Command << ": cannot write " << path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}
