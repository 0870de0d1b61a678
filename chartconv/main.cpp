/*
 * Starts the chart converter through the platform's terminal runner, whose return value becomes
 * the exit status.
 */
#include "chartconv/driver.h"
#include "platform/console/terminal.h"

namespace {

// Filled by position: adjacent literals join into one string, so a comma between them would shift
// the later fields.
const platform::ProgramHelp Help = {
    "Cht2Qcd",
    "2.00",
    "Translates the legacy charts of Qarvel I, II and II+ (.cht) into Qarvel 3\n"
    "charts (.qcd): a full-screen program for a terminal of 80 x 25 or more that\n"
    "starts in the directory you are in. Other arguments are ignored.\n",
    "  QARV3COLORS       the screen colours: C or M, then twelve attributes\n"
    "  QARVQCG           the directory of the colour file QARV.QCG\n",
};

}  // namespace

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, "CHT2QCD.EXE", Help, chartconv::Cht2QcdMain);
}
