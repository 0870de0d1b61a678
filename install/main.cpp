/*
 * Starts the installer by handing the command line, the help record and QarvInstMain to
 * RunOnTerminal, whose result is the exit code; QarvInstMain itself takes no arguments.
 */
#include "install/driver.h"
#include "platform/console/terminal.h"

namespace {

const platform::ProgramHelp Help = {
    "QARVINST",
    "2.00",
    "Installs Qarvel 3 from its master disks (folders given as the disks of a\n"
    "floppy drive) to a hard-disk directory or new floppy disks, or adds printer\n"
    "drivers to an installed copy: a full-screen program for a terminal of 80 x 25\n"
    "or more that starts in the directory you are in. Other arguments are\n"
    "ignored.\n",
    "",
};

}  // namespace

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, "QARVINST.EXE", Help, install::QarvInstMain);
}
