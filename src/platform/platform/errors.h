/*
 * Numeric last-error values used by the platform layer: Files results, HostFolderLock::Acquire's
 * result and the error fields of OpenResult, IoResult and LoadResult; kSuccess, zero, means no
 * error.
 */
#pragma once
// The platform's last-error values that the station and the simulated machine use.
#include <cstdint>

namespace vk::platform::err {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kPathNotFound = 3;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kInvalidHandle = 6;
inline constexpr std::uint32_t kNotEnoughMemory = 8;
inline constexpr std::uint32_t kNotReady = 21;
inline constexpr std::uint32_t kCrc = 23;
inline constexpr std::uint32_t kGenFailure = 31;
// HostFolderLock::Acquire returns this when another holder already has the folder.
inline constexpr std::uint32_t kSharingViolation = 32;
inline constexpr std::uint32_t kNotSupported = 50;
inline constexpr std::uint32_t kDiskFull = 112;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kSemTimeout = 121;
inline constexpr std::uint32_t kInsufficientBuffer = 122;
inline constexpr std::uint32_t kInvalidName = 123;
inline constexpr std::uint32_t kProcNotFound = 127;
inline constexpr std::uint32_t kAlreadyExists = 183;
// Shares the value 259 with kStillPending in device_io.h, so a pending-completion status and an
// error code must not be compared across the two.
inline constexpr std::uint32_t kNoMoreItems = 259;
inline constexpr std::uint32_t kNoAccess = 998;
// A Control call that fails with this value is still running, and its outcome is then read through
// DeviceIo::PendingStatus.
inline constexpr std::uint32_t kIoPending = 997;
inline constexpr std::uint32_t kIoDevice = 1117;
inline constexpr std::uint32_t kDeviceNotConnected = 1167;
// HostLibraries::Load returns this for every failure: a missing file, a file that is not a library
// of this machine, or one the loader refuses.
inline constexpr std::uint32_t kModNotFound = 126;
inline constexpr std::uint32_t kServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kServiceDoesNotExist = 1060;
inline constexpr std::uint32_t kServiceNotActive = 1062;
inline constexpr std::uint32_t kServiceMarkedForDelete = 1072;
inline constexpr std::uint32_t kServiceExists = 1073;
inline constexpr std::uint32_t kPrivilegeNotHeld = 1314;
inline constexpr std::uint32_t kTimeout = 1460;
}  // namespace vk::platform::err
