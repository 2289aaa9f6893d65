#pragma once
// Who a drive says it is: the Identify Controller fields and the PCI IDs the
// LS info change rewrites, and its namespace's size.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/nvme_command_set.h"

namespace vk::sim {

inline constexpr std::size_t kIdentifySize = platform::nvme::kIdentifySize;

struct NvmeIdentity {
  std::uint16_t vendorId = 0;           // Identify Controller bytes 0..1
  std::uint16_t subsystemVendorId = 0;  // bytes 2..3
  std::string serial;                   // bytes 4..23
  std::string model;                    // bytes 24..63
  std::string firmware;                 // bytes 64..71
  std::uint64_t capacityBlocks = 0;
  std::uint32_t blockLength = 512;
  std::uint16_t deviceId = 0;     // PCI only, not in Identify
  std::uint16_t subsystemId = 0;
  bool operator==(const NvmeIdentity&) const = default;
};

// The 4096-byte Identify pages: CNS 1 (controller) and CNS 0 (namespace 1).
std::array<std::uint8_t, kIdentifySize> IdentifyControllerPage(const NvmeIdentity& identity);
std::array<std::uint8_t, kIdentifySize> IdentifyNamespacePage(const NvmeIdentity& identity);

}  // namespace vk::sim
