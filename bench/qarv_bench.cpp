// The programs' main work against the limits it is measured by, each figure
// a ratio taken in the same run, so that it holds on a busy machine.
//
//   qarv_bench            every part; exit code 1 when a target is missed
//   qarv_bench PART...    only those parts: terminal, charts, text, install
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "bench/figures.h"

int main(int argc, char** argv) {
  bench::RegisterPeakCase("idle", [](const std::string&) { return 0; });
  bench::RegisterChartPeakCases();
  bench::RegisterTextPeakCases();
  bench::RegisterInstallPeakCases();
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return bench::RunPeakCase(argv[2], argv[3]);

  const std::set<std::string> known = {"terminal", "charts", "text", "install"};
  std::set<std::string> parts;
  for (int i = 1; i < argc; ++i) {
    if (!known.count(argv[i])) {
      std::fprintf(stderr, "qarv_bench: unknown part \"%s\" (terminal, charts, text, install)\n", argv[i]);
      return 2;
    }
    parts.insert(argv[i]);
  }
  auto wanted = [&parts](const char* part) { return parts.empty() || parts.count(part); };

  bench::Report report;
  if (wanted("terminal")) bench::TerminalFigures(report);
  if (wanted("charts")) bench::ChartBatchFigures(report);
  if (wanted("text")) bench::TextBlockFigures(report);
  if (wanted("install")) bench::InstallFigures(report);
  return report.Print() ? 0 : 1;
}
