// makedisks: the master disks of a manifest (see tools/diskmake.h), each as
// a folder for QARV_DRIVE_A.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/diskmake.h"

int main(int argc, char** argv) {
  const char usage[] =
      "usage: makedisks MANIFEST OUTDIR [MADEDIR]\n"
      "  makes each disk the manifest names as the folder OUTDIR/NAME; the files\n"
      "  of its made lines are taken from MADEDIR\n";
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 3 && argc != 4) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string error;
  if (!tools::MakeDisks(argv[1], argv[2], error, argc == 4 ? argv[3] : "")) {
    std::fprintf(stderr, "makedisks: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
