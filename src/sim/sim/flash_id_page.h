#pragma once
// The flash ID page (vendor read 0xC2, sub-code 0x40): 2048 bytes naming the
// firmware's run mode and the controller model; two variants (CDW13 0 or 1).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vk::sim {

inline constexpr std::size_t kFlashIdPageSize = 2048;
inline constexpr std::size_t kFlashIdRunMode = 4;
inline constexpr std::size_t kFlashIdModel = 496;
inline constexpr std::size_t kFlashIdModelSize = 6;

std::array<std::uint8_t, kFlashIdPageSize> FlashIdPage(std::uint8_t runMode, std::string_view controllerModel,
                                                       std::uint8_t variant);

}  // namespace vk::sim
