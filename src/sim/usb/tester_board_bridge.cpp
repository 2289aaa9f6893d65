/*
 * Answers the tester board's vendor SCSI command, but only after Attach has supplied an identity
 * and a slot-power callback. Without the callback, or for any other opcode, the command goes to
 * UsbBridge::Other. A 16-byte CDB can read the identity page, with the identity copied at a fixed
 * offset and cut to the field and to the host buffer. It can also switch power on all slots
 * through the callback, where cdb[3] is 0 for off and 1 for on. Anything else gets ILLEGAL
 * REQUEST, INVALID FIELD IN CDB.
 */
#include "sim/tester_board_bridge.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vk::sim {

namespace {

ScsiReply InvalidField() { return CheckCondition(sense_key::kIllegalRequest, 0x24, 0x00); }

}  // namespace

void TesterBoardBridge::Attach(std::string identity, std::function<void(bool on)> slotPower) {
  identity_ = std::move(identity);
  slotPower_ = std::move(slotPower);
}

ScsiReply TesterBoardBridge::Other(const ScsiCommand& command) {
  namespace tb = tester_board;
  const auto& cdb = command.cdb;
  if (!slotPower_ || cdb.empty() || cdb[0] != tb::kCommand) return UsbBridge::Other(command);
  if (cdb.size() != 16) return InvalidField();
  if (cdb[1] == tb::kIdentity && cdb[11] == tb::kIdentityPage) {
    std::array<std::uint8_t, tb::kPageSize> page{};
    std::memcpy(&page[tb::kIdentityOffset], identity_.data(), std::min(identity_.size(), tb::kIdentityLength));
    const std::size_t n = std::min(page.size(), command.dataIn.size());
    std::copy_n(page.begin(), n, command.dataIn.begin());
    return {0, {}, static_cast<std::uint32_t>(n)};
  }
  if (cdb[1] == tb::kSlotPower && cdb[2] == tb::kAllSlots && cdb[3] <= 1) {
    slotPower_(cdb[3] == 1);
    return {};
  }
  return InvalidField();
}

}  // namespace vk::sim
