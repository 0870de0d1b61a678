// An output file written over an older one. The disks keep the older file
// as it was where the new one does not reach the disk whole; a converter
// that fails to write it must then leave the older one, not remove it.
#pragma once

#include "platform/dos/dos.h"

namespace common {

struct OlderOutput {
  bool existed = false;
  dos::SearchRecord entry{};
};

// What path holds before it is written anew.
OlderOutput NoteOlderOutput(const char* path);
// After a failed write: path is the older file still, as it was.
bool OlderOutputStands(const char* path, const OlderOutput& older);

}  // namespace common
