// What the disk image fuzz targets check of a disk that was whole before
// the run: it is whole after it.
#pragma once

#include <string>

namespace fuzz {

// The image at path is a whole disk: no cluster lost or shared, no chain
// that loops, every file's chain holds its size. Aborts otherwise.
void CheckWhole(const std::string& path);

}  // namespace fuzz
