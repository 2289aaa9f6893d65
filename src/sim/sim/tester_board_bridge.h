#pragma once
// A tester board's bridge (a USB disk with a tester bridge): besides its
// INQUIRY class it answers the board's two commands, 16-byte CDBs with
// opcode 0xF0 sent through pass-through: the board's identity, and all
// slots' power, which switches the drives in the board's slots. A board the
// scenario does not describe answers neither.
#include <functional>
#include <string>

#include "sim/usb_bridge.h"

namespace vk::sim {

namespace tester_board {
inline constexpr std::uint8_t kCommand = 0xF0;
inline constexpr std::uint8_t kIdentity = 0x04;  // CDB byte 11 = 1; 512 bytes in
inline constexpr std::uint8_t kIdentityPage = 0x01;
inline constexpr std::uint8_t kSlotPower = 0x40;  // CDB byte 2 = 5 (all slots), byte 3 = 1 on / 0 off
inline constexpr std::uint8_t kAllSlots = 0x05;
inline constexpr std::size_t kPageSize = 512;
inline constexpr std::size_t kIdentityOffset = 430;
inline constexpr std::size_t kIdentityLength = 5;
}  // namespace tester_board

class TesterBoardBridge final : public UsbBridge {
 public:
  using UsbBridge::UsbBridge;

  // Called once while the machine is built, before any command.
  void Attach(std::string identity, std::function<void(bool on)> slotPower);

 protected:
  ScsiReply Other(const ScsiCommand& command) override;

 private:
  std::string identity_;
  std::function<void(bool)> slotPower_;  // empty: not a board of the scenario
};

}  // namespace vk::sim
