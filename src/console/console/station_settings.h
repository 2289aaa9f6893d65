#pragma once
// The station's own settings, section SYSTEM of "System.ini": read once at
// start-up and read-only afterwards, except the window position.
#include <cstdint>

#include "console/profile_file.h"

namespace vk::console {

inline constexpr std::uint32_t kMinPlxDelay = 3000;        // milliseconds
inline constexpr std::uint32_t kMinUsbPowerOnWaitTime = 8;  // seconds

struct StationSettings {
  std::uint32_t InitTime = 120;
  std::uint32_t DefaultCmdTimeOut = 5;
  std::uint32_t UsbBridgeSupported = 1;
  std::uint32_t UsbPowerOnWaitTime = 8;
  std::uint32_t SN16 = 0;
  std::uint32_t PlxDelay = 3000;
  std::uint32_t DisRemoveDriver = 0;
  std::int32_t MainFormY = 0;
  std::int32_t MainFormX = 0;
};

// Every key from SYSTEM when the file exists, else the defaults.
StationSettings LoadStationSettings(const ProfileFile& file);

// The two delays' floors. A stored negative value (a huge one once unsigned)
// counts as below the floor, so no wait becomes unbounded.
void RaiseDelays(StationSettings& settings);

// Read by every run's job set-up: texts are not padded with spaces.
bool LoadNotPaddingSpace(const ProfileFile& file);

}  // namespace vk::console
