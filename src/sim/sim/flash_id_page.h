#pragma once
// The flash ID page (vendor read 0xC2, sub-code 0x40): 2048 bytes naming the
// firmware's run mode and the controller model; two variants (CDW13 0 or 1).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/nvme_command_set.h"

namespace vk::sim {

inline constexpr std::size_t kFlashIdPageSize = platform::nvme::flash_id::kPageSize;
inline constexpr std::size_t kFlashIdRunMode = platform::nvme::flash_id::kRunMode;
inline constexpr std::size_t kFlashIdModel = platform::nvme::flash_id::kModel;
inline constexpr std::size_t kFlashIdModelSize = platform::nvme::flash_id::kModelSize;

std::array<std::uint8_t, kFlashIdPageSize> FlashIdPage(std::uint8_t runMode, std::string_view controllerModel,
                                                       std::uint8_t variant);

}  // namespace vk::sim
