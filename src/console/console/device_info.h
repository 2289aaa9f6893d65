#pragma once
// One row of the device list: the drive in it and its slot position.
#include <cstdint>

#include "controller/disk_device.h"

namespace vk::console {

inline constexpr int kRows = 16;

struct DeviceInfo {
  std::int32_t port = 0;        // USB: the drive's position; PCIe tester: switch port - 1
  std::int32_t groupId = 0;     // USB: the bridge group; PCIe tester: the board's id word
  std::int32_t boardIndex = 0;  // PCIe tester: board 0..2
  std::int32_t deviceNumber = 0;
  controller::DiskDevice* disk = nullptr;  // no drive in this row when empty
};

}  // namespace vk::console
