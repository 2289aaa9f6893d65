#pragma once
// What a scan asks the probes to look for.
#include <cstdint>

namespace vk::device {

using ProbeOptions = std::uint32_t;

inline constexpr ProbeOptions kProbePcie = 0x100;         // NVMe drives through their SCSI port's miniport
inline constexpr ProbeOptions kProbeUsbBridge = 0x400;    // USB drives that answer the GPIO tunnel
inline constexpr ProbeOptions kProbeTesterBoard = 0x2000; // tester boards' bridges
// Any of these bits runs the USB classification.
inline constexpr ProbeOptions kProbeUsbClassification = 0x1F402;

}  // namespace vk::device
