#pragma once
// The SMART / Health Information log page (log 2) and the Get Log Page command
// that reads it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/miniport_call.h"
#include "sim/nvme_commands.h"
#include "sim/scenario.h"

namespace vk::sim {

inline constexpr std::uint8_t kSmartLogId = platform::nvme::kSmartLogId;

// Byte offsets in the 512-byte page; counters are 16-byte little-endian.
namespace smart_page {
inline constexpr std::size_t kSize = platform::nvme::kSmartLogSize;
inline constexpr std::size_t kCriticalWarning = 0;
inline constexpr std::size_t kTemperature = 1;  // uint16, Kelvin
inline constexpr std::size_t kAvailableSpare = 3;
inline constexpr std::size_t kSpareThreshold = 4;
inline constexpr std::size_t kPercentageUsed = 5;
inline constexpr std::size_t kDataUnitsRead = 32;
inline constexpr std::size_t kDataUnitsWritten = 48;
inline constexpr std::size_t kPowerCycles = 112;
inline constexpr std::size_t kPowerOnHours = 128;
inline constexpr std::size_t kUnsafeShutdowns = 144;
}  // namespace smart_page

// What the drive reports besides its counters.
inline constexpr std::uint16_t kDriveTemperatureKelvin = 308;
inline constexpr std::uint8_t kAvailableSparePercent = 100;
inline constexpr std::uint8_t kSpareThresholdPercent = 10;

std::array<std::uint8_t, smart_page::kSize> SmartPage(const SmartCounters& counters);

// Log id in CDW10 bits 0..7, zero-based dword count NUMDL in CDW10 bits
// 16..31 and NUMDU in CDW11 bits 0..15, byte offset in CDW12/13. Writes
// min(asked, data area, what the page holds from the offset).
NvmeCompletion GetLogPage(Submission submission, std::span<std::uint8_t> data, const SmartCounters& counters);

}  // namespace vk::sim
