// Requests to the tester board behind a drive's USB bridge.
#include <cstring>

#include "controller/disk_device.h"
#include "platform/bytes.h"

namespace vk::controller {

namespace tb = device::tunnel_block;

namespace {
// Used whenever a caller passes a wait of 0.
constexpr std::uint32_t kDefaultPowerWaitMs = 5000;
}

CommandResult DiskDevice::UsbPowerOn(std::uint32_t waitMs) {
  // No handle or a rejected GPIO write is a transport failure, and no wait follows.
  if (!handle_ || !handle_->GpioSet(tb::kGpioSlotPower, 1)) return CommandResult::Transport(false);
  // Blocks this thread on the platform clock after the slot is switched on.
  handle_->Port().clock.Sleep(waitMs ? waitMs : kDefaultPowerWaitMs);
  return {};
}

CommandResult DiskDevice::UsbPowerOff(UsbPowerOffStep step, std::uint32_t waitMs) {
  if (!handle_) return CommandResult::Transport(false);
  if (step == UsbPowerOffStep::kPrepareFirst) {
    // The board switches the slot off whether or not it took the preparation.
    static_cast<void>(handle_->GpioSet(tb::kGpioPowerPrepare, 0));
  }
  if (!handle_->GpioSet(tb::kGpioSlotPower, 0)) return CommandResult::Transport(false);
  handle_->Port().clock.Sleep(waitMs ? waitMs : kDefaultPowerWaitMs);
  return {};
}

bool DiskDevice::ReadPortId(std::uint32_t& out) {
  // Cleared first, so every false return leaves 0.
  out = 0;
  std::array<std::uint8_t, 512> page{};
  if (!handle_ || !handle_->GpioReadSector(tb::kGpioPortId, page)) return false;
  // The text "PORT" must be at the signature offset before the little-endian value is read.
  if (std::memcmp(&page[tb::kPortSignatureAt], "PORT", 4) != 0) return false;
  out = bytes::LoadLe32(&page[tb::kPortValue]);
  return true;
}

bool DiskDevice::BridgeStatusBit1Clear() {
  std::array<std::uint8_t, 512> page{};
  if (!handle_ || !handle_->GpioReadSector(tb::kGpioStatus, page)) return false;
  // False both on a failed read or a wrong signature and when bit 1 (0x02) of byte 4 is set, so
  // false alone cannot tell these cases apart.
  return std::memcmp(page.data(), tb::kGpioSignature, 4) == 0 && !(page[4] & 0x02);
}

}  // namespace vk::controller
