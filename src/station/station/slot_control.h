#pragma once
// The slot control state of a PCIe station: whether the slot driver runs,
// which switch it found, and the tester boards among the scanned devices.
#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "station/device_inventory.h"
#include "station/slot_driver.h"
#include "station/tester_board.h"

namespace vk::station {

class SlotControl {
 public:
  explicit SlotControl(platform::Platform& port) : driver_(port), inventory_(port) {}

  struct State {
    bool started = false;
    bool ready = false;
  };
  State BringUp();
  void Refresh();
  void TearDown();
  bool IsReady() const { return started_ && ready_; }
  int SlotsPerBoard() const;
  bool RemoveDriver();

  SlotDriver& Driver() { return driver_; }
  std::uint32_t BridgeIdentity() const { return driver_.BridgeIdentity(); }
  // The boards in use, in the order found.
  TesterBoard* Board(int index) const { return index >= 0 && index < 3 ? inUse_[static_cast<std::size_t>(index)] : nullptr; }

 private:
  bool SearchTesterBoards();
  void ForgetTesterBoards();

  SlotDriver driver_;
  DeviceInventory inventory_;
  bool started_ = false;
  bool ready_ = false;
  std::array<TesterBoard, 3> boards_{};
  std::array<TesterBoard*, 3> inUse_{};
};

}  // namespace vk::station
