// DOS date and time stamps of host time stamps, in local time. Private to
// the platform.
#pragma once

#include <ctime>
#include <cstdint>

namespace platform {

void ToDosStamp(time_t when, uint16_t& time, uint16_t& date);
time_t FromDosStamp(uint16_t time, uint16_t date);

}  // namespace platform
