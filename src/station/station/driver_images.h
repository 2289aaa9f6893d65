#pragma once
// The slot control driver images the program carries: a 32-bit and a 64-bit one.
#include <cstdint>
#include <span>

namespace vk::station {

inline constexpr std::size_t kDriverImage32Size = 33808;
inline constexpr std::size_t kDriverImage64Size = 38416;

std::span<const std::uint8_t> DriverImage32();
std::span<const std::uint8_t> DriverImage64();

}  // namespace vk::station
