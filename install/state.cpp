/*
 * Holds the shared installer state and its reset to initial values.
 */
#include "install/state.h"

#include "platform/pc/machine.h"

namespace install {

InstallerState Installer;

namespace {

const platform::RunReset reset([] { Installer = {}; });

}  // namespace

}  // namespace install
