#pragma once
// The 256-byte PCI configuration space of an NVMe drive, as the slot driver
// reads it: IDs, class code, and a capability list from the pointer at 0x34.
#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/pcie_slots.h"

namespace vk::sim {

namespace pci_config {
inline constexpr std::size_t kSize = 256;
inline constexpr std::size_t kCapabilitiesPointer = 0x34;
inline constexpr std::uint8_t kPowerManagementId = 0x01;
inline constexpr std::uint8_t kMsiId = 0x05;
inline constexpr std::uint8_t kPciExpressId = 0x10;
inline constexpr std::size_t kLinkCapabilities = 12;  // from the PCI Express capability
inline constexpr std::size_t kLinkStatus = 18;
// Where the capabilities sit in a well-formed space.
inline constexpr std::size_t kPowerManagementAt = 0x40;
inline constexpr std::size_t kPciExpressAt = 0x70;
}  // namespace pci_config

using ConfigSpace = std::array<std::uint8_t, pci_config::kSize>;

// The space of a drive whose IDs are `pciId` (device << 16 | vendor) and
// `subsystem` (subsystem device << 16 | subsystem vendor).
ConfigSpace MakeConfigSpace(std::uint32_t pciId, std::uint32_t subsystem, PcieLink link, CapabilityList list);

// The Link Status word: speed in bits 0..3, width in bits 4..9.
inline std::uint16_t LinkStatusWord(PcieLink link) {
  return static_cast<std::uint16_t>((link.speed & 0x0F) | ((link.width & 0x3F) << 4));
}

}  // namespace vk::sim
