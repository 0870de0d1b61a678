/*
 * Hands the converter's entry point and its help text to the terminal platform layer, whose result
 * becomes the exit code.
 */
#include "platform/console/terminal.h"
#include "textimg/driver.h"

namespace {

// The name and 2.00 also stand in driver.h's Version, and "six" counts ChooseFont's keys: change
// them together.
const platform::ProgramHelp Help = {
    "QARVTXT",
    "2.00",
    "Turns a block of lines of a text file into a Qarvel 3 image file (.img) in\n"
    "one of six letter styles: a full-screen program for a terminal of 80 x 25 or\n"
    "more that starts in the directory you are in. Other arguments are ignored.\n",
    "  QARV3COLORS       the screen colours: C or M, then twelve attributes\n"
    "  QARVQCG           the directory of the colour file QARV.QCG\n",
};

}  // namespace

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, "QARVTXT.EXE", Help, textimg::QarvTxtMain);
}
