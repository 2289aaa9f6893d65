/*
 * Request codes passed as the code argument of DeviceIo::Control, one for each storage, SCSI or
 * volume request. The station and every back end must use these exact values.
 */
#pragma once
// Device request codes.
#include <cstdint>

namespace vk::platform::ioctl {
inline constexpr std::uint32_t kStorageQueryProperty = 0x002D1400;
inline constexpr std::uint32_t kStorageGetDeviceNumber = 0x002D1080;
inline constexpr std::uint32_t kScsiPassThroughDirect = 0x0004D014;
inline constexpr std::uint32_t kScsiMiniport = 0x0004D008;
inline constexpr std::uint32_t kScsiGetAddress = 0x00041018;
inline constexpr std::uint32_t kVolumeGetDiskExtents = 0x00560000;
inline constexpr std::uint32_t kLockVolume = 0x00090018;
inline constexpr std::uint32_t kUnlockVolume = 0x0009001C;
inline constexpr std::uint32_t kDismountVolume = 0x00090020;
inline constexpr std::uint32_t kIsVolumeMounted = 0x00090028;
}  // namespace vk::platform::ioctl
