// makedisks: the master disks of a manifest (see tools/diskmake.h), each as
// a folder for QARV_DRIVE_A, and with --images as a disk image beside it.
#include <iostream>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/diskmake.h"

namespace {

// The name the command was invoked by, which begins its error lines.
const char* Command = "makedisks";

// The caller picks the stream and the status to hand back, so printing the help and setting the
// exit code stay one expression.
int Usage(std::ostream& to, int code) {
  to << "Usage: makedisks [--images DENSITY] MANIFEST OUTDIR [MADEDIR]\n"
        "Makes the master disks of QARVINST that MANIFEST names, each as the folder\n"
        "OUTDIR/NAME (for QARV_DRIVE_A); the files of its made lines are taken from\n"
        "MADEDIR, the others from beside the manifest.\n"
        "  -i, --images DENSITY  each disk also as the disk image OUTDIR/NAME.img\n"
        "                        (360k, 720k, 1.2m or 1.44m)\n"
        "      --help            this text\n"
        "      --version         the version of the suite\n"
        "See man makedisks for the manifest's lines.\n"
     << platform::ReportBugs;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Command keeps only a pointer into this string, so the string is static and outlives every
  // error line that uses it.
  static const std::string invoked = platform::InvokedName(argc > 0 ? argv[0] : nullptr, Command);
  Command = invoked.c_str();
  static const option Options[] = {
      {"images", required_argument, nullptr, 'i'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  std::string density;
  // getopt's own messages are off because the tools functions write them; the colon that opens the
  // short options makes a missing value come back as ':' instead of '?'.
  opterr = 0;
  for (;;) {
    const int before = optind;
    const int c = getopt_long(argc, argv, ":i:", Options, nullptr);
    if (c == -1) break;
    if (c == 'h') return tools::Answered(Command, Usage(std::cout, 0));
    if (c == 'V') return tools::Answered(Command, tools::PrintVersion("makedisks"));
    if (c == ':') return tools::UsageError(Command, "--images takes a density: 360k, 720k, 1.2m or 1.44m");
    if (c == 'i') {
      density = optarg;
      // Checked while the options are read, so a mistyped density stops the run before any folder
      // is made.
      if (density != "360k" && density != "720k" && density != "1.2m" && density != "1.44m") {
        return tools::UsageError(Command, "unknown density '" + density +
                                              "' (360k, 720k, 1.2m or 1.44m)");
      }
      continue;
    }
    return tools::UnknownOption(Command, argv, before);
  }
  // Two or three operands are right: the manifest, the output folder and perhaps MADEDIR. With
  // four, the first one too many is argv[optind + 3].
  const int operands = argc - optind;
  if (operands == 0) return tools::UsageError(Command, "missing the MANIFEST and the OUTDIR");
  if (operands == 1) {
    return tools::UsageError(Command, std::string("missing the OUTDIR after '") + argv[optind] + "'");
  }
  if (operands > 3) {
    return tools::UsageError(Command, std::string("extra operand '") + argv[optind + 3] + "'");
  }
  const std::string manifest = argv[optind], outDir = argv[optind + 1];
  std::string error;
  std::vector<std::string> disks;
  // Fills disks with the folders made, which the loop below turns into images.
  if (!tools::MakeDisks(manifest, outDir, error, operands == 3 ? argv[optind + 2] : "", &disks)) {
    std::cerr << Command << ": " << error << "\n";
    return 1;
  }
  for (const std::string& folder : disks) {
    if (density.empty()) break;
    // OUT/DISK1 becomes OUT/DISK1.img. The first failure ends the run, and nothing here removes
    // the folders and images already made.
    if (!tools::MakeImage(folder, folder + ".img", density, error)) {
      std::cerr << Command << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}
