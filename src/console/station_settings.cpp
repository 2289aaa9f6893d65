/*
 * Loads station settings from the System section of a profile file, keeping the defaults when the
 * file is missing, then raises the power delays to their floors and bounds the others with notes.
 * The unsigned fields are read through a signed integer, so a stored -1 lands as 0xFFFFFFFF. The
 * raise and InitTime checks therefore look at the values as signed.
 */
#include "console/station_settings.h"

#include "console/settings_keys.h"

namespace vk::console {
namespace {

std::uint32_t Unsigned(const ProfileFile& file, const char* key, std::uint32_t fallback) {
  // A negative stored value becomes a large unsigned one.
  return static_cast<std::uint32_t>(file.ReadInt(keys::kSystem, key, static_cast<std::int32_t>(fallback)));
}

void Raise(std::uint32_t& value, std::uint32_t floor) {
  // The compare is signed, so a value that wrapped from a negative number, such as 0xFFFFFFFF
  // (-1), is lifted to the floor.
  if (static_cast<std::int32_t>(value) < static_cast<std::int32_t>(floor)) value = floor;
}

}  // namespace

StationSettings LoadStationSettings(const ProfileFile& file) {
  StationSettings s;
  if (!file.Exists()) return s;
  s.InitTime = Unsigned(file, keys::kInitTime, s.InitTime);
  s.DefaultCmdTimeOut = Unsigned(file, keys::kDefaultCmdTimeOut, s.DefaultCmdTimeOut);
  s.UsbBridgeSupported = Unsigned(file, keys::kUsbBridgeSupported, s.UsbBridgeSupported);
  s.UsbPowerOnWaitTime = Unsigned(file, keys::kUsbPowerOnWaitTime, s.UsbPowerOnWaitTime);
  s.SN16 = Unsigned(file, keys::kSn16, s.SN16);
  s.PlxDelay = Unsigned(file, keys::kPlxDelay, s.PlxDelay);
  s.DisRemoveDriver = Unsigned(file, keys::kDisRemoveDriver, s.DisRemoveDriver);
  s.MainFormY = file.ReadInt(keys::kSystem, keys::kMainFormY, s.MainFormY);
  s.MainFormX = file.ReadInt(keys::kSystem, keys::kMainFormX, s.MainFormX);
  return s;
}

void RaiseDelays(StationSettings& settings) {
  Raise(settings.PlxDelay, kMinPlxDelay);
  Raise(settings.UsbPowerOnWaitTime, kMinUsbPowerOnWaitTime);
}

std::vector<std::string> BoundStationSettings(StationSettings& settings) {
  std::vector<std::string> notes;
  const auto initTime = static_cast<std::int32_t>(settings.InitTime);
  // Cast back to signed to catch a negative entry, which is replaced by kDefaultInitTime and
  // reported.
  if (initTime < 0) {
    notes.push_back("System.ini: InitTime=" + std::to_string(initTime) + " is negative; " +
                    std::to_string(kDefaultInitTime) + " s used");
    settings.InitTime = kDefaultInitTime;
  }
  // The compare is unsigned, so a wrapped negative value looks huge and is cut to the maximum.
  if (settings.UsbPowerOnWaitTime > kMaxUsbPowerOnWaitTime) {
    notes.push_back("System.ini: UsbPowerOnWaitTime=" + std::to_string(settings.UsbPowerOnWaitTime) +
                    " is too long; " + std::to_string(kMaxUsbPowerOnWaitTime) + " s used");
    settings.UsbPowerOnWaitTime = kMaxUsbPowerOnWaitTime;
  }
  return notes;
}

std::uint32_t UsbPowerOnWaitMs(const StationSettings& settings) {
  // Widened to 64 bits so seconds times 1000 cannot overflow, then capped at 0x7FFFFFFF. 3,000,000
  // s gives 3,000,000,000 ms, which is capped to 2,147,483,647.
  const std::uint64_t ms = std::uint64_t{settings.UsbPowerOnWaitTime} * 1000u;
  return static_cast<std::uint32_t>(ms < 0x7FFFFFFFu ? ms : 0x7FFFFFFFu);
}

// An absent key reads as false.
bool LoadNotPaddingSpace(const ProfileFile& file) { return file.ReadBool(keys::kSystem, keys::kNotPaddingSpace, false); }

}  // namespace vk::console
