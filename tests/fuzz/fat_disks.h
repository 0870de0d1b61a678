// What the disk image fuzz targets share: the disk every run starts from,
// the input's spoiling of it, and the check that a disk that was whole
// before a run is whole after it.
#pragma once

#include <string>

#include "platform/dos/state.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fuzz {

// The image every run of a density starts from, made once (in the scratch
// folder, as base.img): FILE.DAT, SUB\A.TXT and SUB\DEEP\B.
const std::string& BaseImage(platform::MediaType media);

// The input's patches on an image's bytes (where, within the first 64
// sectors: boot sector, FATs, root and the first clusters; how many bytes;
// the bytes), then maybe a cut that leaves it short. True when it is left
// whole.
bool Spoil(Input& in, std::string& bytes);

// The image at path is a whole disk: no cluster lost or shared, no chain
// that loops, every file's chain holds its size. Aborts otherwise.
void CheckWhole(const std::string& path);

}  // namespace fuzz
