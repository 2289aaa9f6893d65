#pragma once
// Where a disk hangs in the USB topology, as the inventory records it and
// stores it into the disk's handle as its 21-word location record (84 bytes:
// the texts, then the numbers, then the known-hub flag).
#include <array>
#include <cstddef>
#include <cstdint>

namespace vk::device {

struct PortLocation {
  std::array<char, 8> hubVendorId{};   // "%04X" of the hub's vendor ID; empty on a root hub
  std::array<char, 8> hubProductId{};
  std::array<char, 30> usbSerial{};    // at most 29 characters and a terminator
  std::array<char, 8> vendorId{};      // from the parent's hardware ID after "VID_"
  std::array<char, 10> productId{};    // after "PID_"
  std::int32_t portNumber = 0;
  std::int32_t hubPortCount = 0;
  std::int32_t knownHubOrdinal = 0;
  std::int32_t hubNumber = 0;
  std::uint8_t knownHub = 0;

  bool operator==(const PortLocation&) const = default;
};

namespace location_record {
inline constexpr std::size_t kHubVendorId = 0;
inline constexpr std::size_t kHubProductId = 8;
inline constexpr std::size_t kUsbSerial = 16;
inline constexpr std::size_t kVendorId = 46;
inline constexpr std::size_t kProductId = 54;
inline constexpr std::size_t kPortNumber = 64;  // int32 little-endian
inline constexpr std::size_t kHubPortCount = 68;
inline constexpr std::size_t kKnownHubOrdinal = 72;
inline constexpr std::size_t kHubNumber = 76;
inline constexpr std::size_t kKnownHub = 80;
inline constexpr std::size_t kSize = 84;
}  // namespace location_record

using LocationRecord = std::array<std::uint32_t, 21>;

LocationRecord PackLocation(const PortLocation& location);
PortLocation UnpackLocation(const LocationRecord& record);

}  // namespace vk::device
