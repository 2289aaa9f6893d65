#pragma once
// The device-configuration tool images the program carries: a 32-bit and a 64-bit one.
#include <cstdint>
#include <span>

namespace vk::station {

std::span<const std::uint8_t> DevCfgToolImage32();
std::span<const std::uint8_t> DevCfgToolImage64();

}  // namespace vk::station
