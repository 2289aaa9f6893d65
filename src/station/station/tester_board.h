#pragma once
// A tester board found among the scanned devices: the bridge of a PCIe
// tester, which switches its slots' power and reports its identity.
#include <cstdint>
#include <string>

#include "device/device_handle.h"

namespace vk::station {

struct TesterBoard {
  device::DeviceHandle* handle = nullptr;  // owned by the slot control's private inventory
  std::uint8_t isTester = 0;
  std::int32_t adapter = 0, target = 0, lun = 0;
  int slotCount = 0;  // 4 or 8
  int boardKind = 0;  // 2 four-slot board, 1 eight-slot board

  // Switches all the board's slots on or off.
  bool AllSlotsPower(bool on);
  // The board's five-character identity ("VB516", "VB517"), empty when it does not answer.
  std::string Identity();
};

}  // namespace vk::station
