// makedisks: the master disks of a manifest (see tools/diskmake.h), each as
// a folder for QARV_DRIVE_A, and with --images as a disk image beside it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/diskmake.h"

int main(int argc, char** argv) {
  const char usage[] =
      "usage: makedisks [--images DENSITY] MANIFEST OUTDIR [MADEDIR]\n"
      "  makes each disk the manifest names as the folder OUTDIR/NAME; the files\n"
      "  of its made lines are taken from MADEDIR; with --images (360k, 720k, 1.2m\n"
      "  or 1.44m) each disk is also made as the disk image OUTDIR/NAME.img\n";
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  std::string density;
  if (argc >= 3 && std::strcmp(argv[1], "--images") == 0) {
    density = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3 && argc != 4) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string manifest = argv[1], outDir = argv[2];
  std::string error;
  std::vector<std::string> disks;
  if (!tools::MakeDisks(manifest, outDir, error, argc == 4 ? argv[3] : "", &disks)) {
    std::fprintf(stderr, "makedisks: %s\n", error.c_str());
    return 1;
  }
  if (density.empty()) return 0;
  for (const std::string& folder : disks) {
    if (!tools::MakeImage(folder, folder + ".img", density, error)) {
      std::fprintf(stderr, "makedisks: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
