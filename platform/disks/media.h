// Floppy densities and the geometry DOS reports for each kind of drive.
// Private to the platform.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

enum class MediaType : uint8_t { None, K360, K720, M12, M144, Fixed };

// The floppy density a setting names: "360k", "720k", "1.2m" or "1.44m";
// None for any other name.
MediaType MediaTypeNamed(std::string_view name);

// The geometry of a media type.
struct Geometry {
  uint8_t mediaByte;
  uint8_t sectorsPerCluster;
  uint16_t totalClusters;
};
Geometry GeometryOf(MediaType media);

}  // namespace platform
