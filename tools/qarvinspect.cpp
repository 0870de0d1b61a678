// qarvinspect: checks Qarvel chart and image files and shows them in the
// terminal, without the converters. Each file goes to the inspector of its
// extension.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/inspect_chart.h"
#include "tools/inspect_image.h"

namespace {

int Usage(std::ostream& to, int code) {
  to << "usage: qarvinspect [--facts] FILE...\n"
        "Checks each file and prints its facts and its contents as text (code page\n"
        "437 glyphs as UTF-8, one line per row, trailing blanks dropped).\n"
        "  FILE.cht  a legacy chart of Qarvel I, II and II+\n"
        "  FILE.qcd  a Qarvel 3 chart file\n"
        "  FILE.img  a Qarvel 3 image file (a styled cell shows its character)\n"
        "  --facts   the facts only, not the contents\n"
        "  --help    this text\n"
        "  --version the version of the suite\n"
        "A file that is not well formed is named on stderr with what is wrong and\n"
        "the byte offset where it was found.\n"
        "Exit status: 0 all files well formed, 1 some file is not, 2 a file cannot\n"
        "be read or its kind is unknown, or the command line is wrong.\n";
  return code;
}

std::string Extension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) {
    return static_cast<char>(std::tolower(ch));
  });
  return ext;
}

}  // namespace

int main(int argc, char** argv) {
  bool factsOnly = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-' && argv[first][1] != '\0'; ++first) {
    if (std::strcmp(argv[first], "--help") == 0) return Usage(std::cout, 0);
    if (std::strcmp(argv[first], "--version") == 0) {
      std::cout << "qarvinspect (Qarvel 3 utilities) " QARV_VERSION "\n";
      return 0;
    }
    if (std::strcmp(argv[first], "--facts") == 0) {
      factsOnly = true;
    } else if (std::strcmp(argv[first], "--") == 0) {
      ++first;
      break;
    } else {
      std::cerr << "qarvinspect: unknown option " << argv[first] << "\n";
      return Usage(std::cerr, 2);
    }
  }
  if (first >= argc) return Usage(std::cerr, 2);
  int status = 0;
  for (int i = first; i < argc; ++i) {
    std::string path = argv[i];
    std::string ext = Extension(path);
    int result;
    if (ext == "cht" || ext == "qcd") {
      result = tools::InspectChartPath(path, ext == "cht", factsOnly, std::cout, std::cerr);
    } else if (ext == "img") {
      result = tools::InspectImagePath(path, factsOnly, std::cout, std::cerr);
    } else {
      std::cerr << path << ": unknown kind of file (.cht, .qcd and .img are known)\n";
      result = 2;
    }
    status = std::max(status, result);
  }
  return status;
}
