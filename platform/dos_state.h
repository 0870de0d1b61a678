// DOS's own state on the emulated machine: drives, handles, memory arena,
// handlers. Private to the platform.
#pragma once

#include <string>

#include "platform/machine.h"

namespace platform {

struct DosState {
};

// Builds DOS for a new machine from its configuration; false, with the
// reason in error, when a setting is malformed.
bool InitDos(Machine& machine, std::string& error);

// F12 at the console: the next disk of each disk set goes into its drive.
void InsertNextDisk(Machine& machine);

}  // namespace platform
