#pragma once
// The descriptors a USB device or hub on a port answers GET_DESCRIPTOR with:
// the 18-byte device descriptor, and string descriptors — index 0 the
// language list (English, US only), 1 manufacturer, 2 product, 3 serial.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/usb_tree.h"

namespace vk::sim {

inline constexpr std::size_t kDeviceDescriptorSize = 18;
inline constexpr std::uint8_t kDeviceDescriptorType = 1;
inline constexpr std::uint8_t kStringDescriptorType = 3;
inline constexpr std::uint8_t kHubClass = 9;
inline constexpr std::uint16_t kEnglishUs = 0x0409;

std::array<std::uint8_t, kDeviceDescriptorSize> DeviceDescriptor(const UsbNode& node);

// The whole descriptor a setup packet (the 12 bytes from the connection index
// on, as platform::usb::descriptor_request lays them out) asks for; nullopt
// when the device stalls: not a standard device-to-host GET_DESCRIPTOR, a
// type other than device or string, a string it does not have, or a
// language other than English (US).
std::optional<std::vector<std::uint8_t>> DescriptorOf(const UsbNode& node, const std::uint8_t* setup);

}  // namespace vk::sim
