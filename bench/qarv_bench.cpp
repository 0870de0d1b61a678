// The real programs on a pseudo-terminal, timed from the user's key to the
// quiet screen, against plain host calls doing the same work; every figure
// the median of paired runs from the same folder state, with its target.
//
//   qarv_bench [--rounds N] [PART...]   PART: terminal, charts, convert, text, install, image;
//                                       exit code 1 when a target is missed
//   qarv_bench --smoke                  every part at a tiny size, once: exit
//                                       code 1 only when a part cannot run
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "bench/figures.h"

int main(int argc, char** argv) {
  const std::set<std::string> known = {"terminal", "charts", "convert", "text", "install", "image"};
  std::set<std::string> parts;
  bench::Scale scale;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      scale.smoke = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc &&
               std::atoi(argv[i + 1]) > 0) {
      scale.rounds = std::atoi(argv[++i]);
    } else if (known.count(argv[i])) {
      parts.insert(argv[i]);
    } else {
      std::fprintf(
          stderr,
          "usage: qarv_bench [--smoke] [--rounds N] [terminal] [charts] [convert] [text] [install] [image]\n");
      return 2;
    }
  }
  bench::SetScale(scale);
  auto wanted = [&parts](const char* part) { return parts.empty() || parts.count(part); };

  bench::Report report;
  if (wanted("terminal")) bench::TerminalFigures(report);
  if (wanted("charts")) bench::ChartBatchFigures(report);
  if (wanted("convert")) bench::ConvertToolFigures(report);
  if (wanted("text")) bench::TextBlockFigures(report);
  if (wanted("install")) bench::InstallFigures(report);
  if (wanted("image")) bench::ImageFigures(report);
  bool met = report.Print();
  if (scale.smoke) return report.AnyFailed() ? 1 : 0;
  return met ? 0 : 1;
}
