#pragma once
// Result codes of the controller commands; callers test for kSuccess.
#include <cstdint>

namespace vk::controller {

inline constexpr int kSuccess = 0;
inline constexpr int kBadStatus = -1;        // completed with a status that is not success
inline constexpr int kBufferMismatch = -2;   // the buffer and the length disagree
inline constexpr int kTransportFailed = -3;  // the request did not reach the drive
inline constexpr int kAllocationFailed = 128;

// Get Log Page has its own.
inline constexpr int kLogAllocationFailed = -1;
inline constexpr int kLogBadStatus = -127;

// Status type recorded when the transport failed.
inline constexpr std::uint16_t kTransportStatusType = 7;

}  // namespace vk::controller
