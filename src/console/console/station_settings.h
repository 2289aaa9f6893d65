#pragma once
// The station's own settings, section SYSTEM of "System.ini": read once at
// start-up and read-only afterwards, except the window position.
#include <cstdint>
#include <string>
#include <vector>

#include "console/profile_file.h"

namespace vk::console {

inline constexpr std::uint32_t kMinPlxDelay = 3000;        // milliseconds
inline constexpr std::uint32_t kMinUsbPowerOnWaitTime = 8;  // seconds
inline constexpr std::uint32_t kDefaultInitTime = 120;      // seconds
// The longest USB power-on wait whose milliseconds the responsive wait can
// count (a signed 32-bit distance on the tick counter).
inline constexpr std::uint32_t kMaxUsbPowerOnWaitTime = 0x7FFFFFFFu / 1000u;  // seconds

struct StationSettings {
  std::uint32_t InitTime = kDefaultInitTime;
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

// Values no one can mean, made ones the station can run with: a negative
// InitTime (a count of seconds) takes the default, a USB power-on wait too
// long to count in milliseconds is cut to the longest one. Returns a debug
// line for each value changed.
std::vector<std::string> BoundStationSettings(StationSettings& settings);

// The USB power-on wait in milliseconds (seconds bounded as above).
std::uint32_t UsbPowerOnWaitMs(const StationSettings& settings);

// Read by every run's job set-up: texts are not padded with spaces.
bool LoadNotPaddingSpace(const ProfileFile& file);

}  // namespace vk::console
