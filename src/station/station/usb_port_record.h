#pragma once
// One USB device or hub met while walking the USB topology, and the hub
// identity table the walk fills.
#include <array>
#include <cstdint>

namespace vk::station {

using IdText = std::array<char, 8>;  // "%04X" and a terminator

struct UsbPortRecord {
  std::uint8_t knownHub = 0;           // the parent hub is of a known type
  std::int32_t knownHubOrdinal = 0;    // 1-based number of that known hub, 0 if none
  std::int32_t hubPortCount = 0;       // ports of the parent hub
  std::int32_t portNumber = 0;         // 1-based port on the parent hub
  std::int32_t hubNumber = 0;          // the parent's entry in the hub identity table
  IdText vendorId{};
  IdText productId{};
  std::array<char, 30> serial{};       // at most 29 characters
  IdText hubVendorId{};                // the parent hub's identity
  IdText hubProductId{};
};

struct HubIdentity {
  IdText vendorId{};
  IdText productId{};
};

// The hubs on the station's USB tester boards.
bool IsKnownHubType(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace vk::station
