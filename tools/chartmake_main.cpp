// chartmake: a legacy chart (.cht) from a chart drawn as text.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/chartmake.h"
#include "tools/command_line.h"

namespace {

// The name the command was invoked by, which begins its error lines.
const char* Command = "chartmake";

// Hands code back after printing, so that main can print the help and pass its exit status to
// Answered in one expression.
int Usage(std::ostream& to, int code) {
  to << "Usage: chartmake [--columns N] [--rows N] TEXT CHART.cht\n"
        "Turns a chart drawn as UTF-8 text (code page 437 glyphs: box drawing,\n"
        "arrows and the like; one line per row) into a legacy chart of Qarvel I,\n"
        "II and II+. Runs of blanks become run words. TEXT - reads standard input.\n"
        "  --columns N  the chart's width (default: the longest line); shorter\n"
        "               lines are padded with blanks\n"
        "  --rows N     the row count the header gives (default: the lines); more\n"
        "               rows than lines make a short chart, fewer cut the text\n"
        "  --help       this text\n"
        "  --version    the version of the suite\n"
     << platform::ReportBugs;
  return code;
}

// True only when strtol consumes the whole text and the result is 0 to 65535, so the later casts
// to uint16_t lose nothing. "12x" stops at the x and is refused, as is an empty text. A number too
// big for long comes back as LONG_MAX or LONG_MIN, which the range test refuses without a look at
// errno. value is overwritten even when the answer is false.
bool Number(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && value >= 0 && value <= 0xFFFF;
}

}  // namespace

int main(int argc, char** argv) {
  // Static because Command keeps a pointer into this string, and set before the options are read
  // because their error lines begin with it.
  static const std::string invoked = platform::InvokedName(argc > 0 ? argv[0] : nullptr, Command);
  Command = invoked.c_str();
  static const option Options[] = {
      {"columns", required_argument, nullptr, 'c'},
      {"rows", required_argument, nullptr, 'r'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // 0 columns asks ChartFromText for the longest line; rows starts at -1 because 0 is a count the
  // user may give.
  long columns = 0, rows = -1;
  opterr = 0;
  for (;;) {
    const int before = optind;
    // The leading ':' makes a missing number ':' rather than '?'.
    const int c = getopt_long(argc, argv, ":", Options, nullptr);
    if (c == -1) break;
    if (c == ':') {
      // getopt_long has already stepped past the option that lacks its number, so that option
      // stands at optind - 1.
      return tools::UsageError(Command, std::string(argv[optind - 1]) +
                                            " takes a number from 0 to 65535");
    }
    if (c == 'h') return tools::Answered(Command, Usage(std::cout, 0));
    if (c == 'V') return tools::Answered(Command, tools::PrintVersion("chartmake"));
    if (c == 'c' || c == 'r') {
      long value;
      if (!Number(optarg, value)) {
        // Spells the option out, since getopt_long also accepts a shortened form such as --col.
        return tools::UsageError(Command, std::string("--") + (c == 'c' ? "columns" : "rows") +
                                              " takes a number from 0 to 65535");
      }
      (c == 'c' ? columns : rows) = value;
      continue;
    }
    return tools::UnknownOption(Command, argv, before);
  }
  const int i = optind;
  if (argc - i == 0) return tools::UsageError(Command, "missing the TEXT to read and the CHART.cht to write");
  if (argc - i == 1) {
    return tools::UsageError(Command, std::string("missing the CHART.cht to write after '") +
                                          argv[i] + "'");
  }
  if (argc - i > 2) return tools::UsageError(Command, std::string("extra operand '") + argv[i + 2] + "'");
  std::string textPath = argv[i], chartPath = argv[i + 1];
  std::string text;
  if (textPath == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(textPath, std::ios::binary);
    if (!in) {
      std::cerr << "chartmake: " << textPath << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  tools::DrawnChart chart;
  std::string error;
  if (!tools::ChartFromText(text, static_cast<uint16_t>(columns), chart, error)) {
    std::cerr << "chartmake: " << textPath << ": " << error << "\n";
    return 1;
  }
  uint16_t headerRows = rows < 0 ? chart.rows : static_cast<uint16_t>(rows);
  // With 10 drawn rows of 80 columns, --rows 4 keeps 320 of the 800 cells, while --rows 25 keeps
  // all 800 under a header of 25 rows, a short chart. The product is taken in size_t because two
  // 16-bit factors can overflow int.
  if (headerRows < chart.rows) chart.cells.resize(size_t{headerRows} * chart.columns);
  auto bytes = tools::EncodeLegacyChart(chart.columns, headerRows, chart.cells);
  std::ofstream out(chartPath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) {
    std::cerr << "chartmake: cannot write " << chartPath << "\n";
    return 1;
  }
  return 0;
}
