/*
 * Builds vendor SCSI requests addressed to a tester board's adapter, target and LUN and sends them
 * through the board's device handle. AllSlotsPower switches every slot at once, and Identity reads
 * a 512-byte page and takes five characters from offset 430. Each returns false or an empty string
 * when the handle is null or the request does not complete.
 */
#include "station/tester_board.h"

#include <array>

namespace vk::station {

namespace {
constexpr std::uint8_t kTesterCommand = 0xF0;
constexpr std::uint8_t kSlotPower = 0x40;
constexpr std::uint8_t kAllSlots = 0x05;
constexpr std::uint8_t kBoardIdentity = 0x04;
constexpr std::size_t kIdentityOffset = 430;
constexpr std::size_t kIdentityLength = 5;

// Every request carries a 16-byte CDB with the tester command in byte 0; callers fill the bytes
// after it. Adapter, target and LUN are cut to 8 bits.
device::ScsiRequest Request(const TesterBoard& board) {
  device::ScsiRequest r;
  r.command = device::srb::kCommandExecute;
  r.adapter = static_cast<std::uint8_t>(board.adapter);
  r.target = static_cast<std::uint8_t>(board.target);
  r.lun = static_cast<std::uint8_t>(board.lun);
  r.senseLength = device::srb::kSenseLength;
  r.cdbLength = 16;
  r.cdb[0] = kTesterCommand;
  return r;
}
}  // namespace

bool TesterBoard::AllSlotsPower(bool on) {
  if (!handle) return false;
  device::ScsiRequest r = Request(*this);
  r.cdb[1] = kSlotPower;
  r.cdb[2] = kAllSlots;
  // Byte 3 carries the state: 1 for on, 0 for off.
  r.cdb[3] = on ? 1 : 0;
  handle->ExecuteSrb(r, device::LockFailure::kKeepOpen);
  return r.status == device::srb::kStatusComplete;
}

std::string TesterBoard::Identity() {
  if (!handle) return {};
  std::array<std::uint8_t, 512> page{};
  device::ScsiRequest r = Request(*this);
  r.flags = device::srb::kFlagDataIn;
  r.dataLength = static_cast<std::uint32_t>(page.size());
  r.data = page.data();
  r.cdb[1] = kBoardIdentity;
  r.cdb[11] = 0x01;
  handle->ExecuteSrb(r, device::LockFailure::kKeepOpen);
  if (r.status != device::srb::kStatusComplete) return {};
  return std::string(reinterpret_cast<const char*>(page.data() + kIdentityOffset), kIdentityLength);
}

}  // namespace vk::station
