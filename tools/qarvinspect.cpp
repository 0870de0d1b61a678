// qarvinspect: checks Qarvel chart and image files and shows them in the
// terminal, without the converters. Each file goes to the inspector of its
// extension.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/command_line.h"
#include "tools/inspect_chart.h"
#include "tools/inspect_image.h"

namespace {

constexpr char Command[] = "qarvinspect";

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
        "be read or its kind is unknown, the output cannot be written, or the\n"
        "command line is wrong.\n";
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

// Every line the inspectors write to stderr, prefixed with the command.
void Report(const std::string& lines) {
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::cerr << "qarvinspect: " << lines.substr(at, end - at) << "\n";
    at = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  static const option Options[] = {
      {"facts", no_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  bool factsOnly = false;
  opterr = 0;
  for (;;) {
    const int before = optind;
    const int c = getopt_long(argc, argv, "", Options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'f':
        factsOnly = true;
        break;
      case 'h':
        return tools::Answered(Command, Usage(std::cout, 0));
      case 'V':
        return tools::Answered(Command, tools::PrintVersion(Command));
      default:
        return tools::UnknownOption(Command, argv, before);
    }
  }
  if (optind >= argc) {
    std::cerr << "qarvinspect: no file given\n";
    return Usage(std::cerr, 2);
  }
  int status = 0;
  for (int i = optind; i < argc; ++i) {
    std::string path = argv[i];
    std::string ext = Extension(path);
    std::ostringstream err;
    int result;
    if (ext == "cht" || ext == "qcd") {
      result = tools::InspectChartPath(path, ext == "cht", factsOnly, std::cout, err);
    } else if (ext == "img") {
      result = tools::InspectImagePath(path, factsOnly, std::cout, err);
    } else {
      err << path << ": unknown kind of file (.cht, .qcd and .img are known)\n";
      result = 2;
    }
    Report(err.str());
    status = std::max(status, result);
  }
  return tools::Answered(Command, status);
}
