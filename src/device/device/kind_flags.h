#pragma once
// What a probe found out about a target, and how commands reach it.
#include <cstdint>

namespace vk::device {

using KindFlags = std::uint32_t;

inline constexpr KindFlags KIND_PHYSICAL_DRIVE = 0x00000001;
inline constexpr KindFlags KIND_VOLUME = 0x00000002;
inline constexpr KindFlags KIND_INQUIRY = 0x00000004;
inline constexpr KindFlags KIND_SCSI_PORT_ONLY = 0x00000008;
inline constexpr KindFlags KIND_USB_TUNNEL = 0x00000010;
inline constexpr KindFlags KIND_TESTER_BOARD = 0x02000000;
inline constexpr KindFlags KIND_VOLUME_LOCKED = 0x04000000;
inline constexpr KindFlags KIND_NVME_MINIPORT = 0x40000000;

// An NVMe target of either route.
inline constexpr bool IsNvmeTarget(KindFlags flags) {
  return (flags & (KIND_NVME_MINIPORT | KIND_USB_TUNNEL)) != 0;
}

}  // namespace vk::device
