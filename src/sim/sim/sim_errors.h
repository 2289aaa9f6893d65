#pragma once
// Last-error values the simulated machine gives that the station itself does not name.
#include <cstdint>

namespace vk::sim::err {
inline constexpr std::uint32_t kInvalidFunction = 1;
inline constexpr std::uint32_t kNotLocked = 158;
inline constexpr std::uint32_t kBadExeFormat = 193;  // a program file that is not a program image
inline constexpr std::uint32_t kInvalidImageHash = 577;  // a driver file that is not a driver image
inline constexpr std::uint32_t kServiceDisabled = 1058;
}  // namespace vk::sim::err
