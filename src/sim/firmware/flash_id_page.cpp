#include "sim/flash_id_page.h"

#include "platform/bytes.h"

namespace vk::sim {

std::array<std::uint8_t, kFlashIdPageSize> FlashIdPage(std::uint8_t runMode, std::string_view controllerModel,
                                                       std::uint8_t variant) {
  std::array<std::uint8_t, kFlashIdPageSize> page{};
  // The flash geometry bytes the station does not read: a fixed pattern, and
  // every byte of variant 1 differs from variant 0.
  const std::uint8_t flip = variant == 0 ? 0x00 : 0xA5;
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(((i * 13 + 7) & 0xFF) ^ flip);
  page[kFlashIdRunMode] = runMode;
  std::fill_n(&page[kFlashIdModel], kFlashIdModelSize, ' ');
  bytes::StoreText(&page[kFlashIdModel], kFlashIdModelSize, controllerModel);
  return page;
}

}  // namespace vk::sim
