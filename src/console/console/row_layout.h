#pragma once
// How the targets are laid out over the 16 rows of the device list in each of
// the station's set-ups: USB bridge boards, PCIe tester boards behind a
// switch, or plain slots.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "console/device_info.h"

namespace vk::console {

using Rows = std::array<DeviceInfo, kRows>;
// The port code of target slot i (0 when it has none).
using PortCodeOf = std::function<std::uint32_t(int slot)>;
using DiskOf = std::function<controller::DiskDevice*(int slot)>;

// USB layout: drives of one bridge group take a block of rows as large as the
// group, each at its position; drives without a position take single rows.
void LayOutUsb(Rows& rows, int count, const PortCodeOf& portCode, const DiskOf& disk);

// PCIe-tester layout from the three bridge records (1800 bytes): rows in the
// switch's port order, board after board. No rows for an unknown switch.
void LayOutPcieTester(Rows& rows, int count, std::span<const std::uint8_t> records, std::uint32_t switchIdentity,
                      int portsPerBoard, const PortCodeOf& portCode, const DiskOf& disk);

// Plain layout: row i holds target slot i.
void LayOutPlain(Rows& rows, int count, const DiskOf& disk);

// The row order of switch ports for a switch and its ports per board; empty when unknown.
std::span<const int> SwitchPortOrder(std::uint32_t switchIdentity, int portsPerBoard);

}  // namespace vk::console
