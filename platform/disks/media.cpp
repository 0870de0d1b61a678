// Floppy densities and their geometry.
#include "platform/disks/media.h"

namespace platform {

// The match is exact, case included: "1.44M" gives None.
MediaType MediaTypeNamed(std::string_view name) {
  if (name == "360k") return MediaType::K360;
  if (name == "720k") return MediaType::K720;
  if (name == "1.2m") return MediaType::M12;
  if (name == "1.44m") return MediaType::M144;
  return MediaType::None;
}

Geometry GeometryOf(MediaType media) {
  switch (media) {
    case MediaType::K360: return {0xFD, 2, 354};
    // The media byte 0xF9 also stands for 1.2M below; only the cluster figures tell the two apart.
    case MediaType::K720: return {0xF9, 2, 713};
    case MediaType::M12: return {0xF9, 1, 2371};
    case MediaType::M144: return {0xF0, 1, 2847};
    // None and Fixed both land here, with a cluster total of 0.
    default: return {0xF8, 64, 0};
  }
}

}  // namespace platform
