/*
 * Starts the slot control driver and finds the tester boards reached through the probed devices.
 * BringUp installs and starts the driver and counts as ready when the bridge reports either of two
 * identities or a tester board is found, removing the driver otherwise. SearchTesterBoards rescans
 * the inventory and fills boards_ and inUse_; Refresh repeats it while ready, and TearDown forgets
 * the boards and removes the driver, its service and its file.
 */
#include "station/slot_control.h"

#include <algorithm>

namespace vk::station {

namespace {
constexpr std::uint32_t kTesterProbeTimeout = 10;
}

bool SlotControl::SearchTesterBoards() {
  inventory_.Scan(device::kProbeTesterBoard, kTesterProbeTimeout);
  inUse_.fill(nullptr);
  int recorded = 0;
  bool eightSlotBoard = false;
  // At most three boards are recorded; a non-tester device leaves recorded unchanged, so its
  // boards_ entry is written over by the next device.
  for (int i = 0; i < inventory_.Count() && recorded < 3; ++i) {
    TesterBoard& board = boards_[static_cast<std::size_t>(recorded)];
    board = TesterBoard{};
    device::DeviceHandle& handle = inventory_.Handle(i);
    board.handle = &handle;
    board.adapter = handle.GetPort();
    board.target = handle.GetTarget();
    board.lun = handle.GetLun();
    const auto inquiry = handle.InquiryStrings();
    board.isTester = inquiry.vendor.starts_with("KVNPCIE") && inquiry.product.starts_with("TESTER");
    if (!board.isTester) continue;
    const std::string identity = board.Identity();
    if (identity.starts_with("VB517")) {
      // Four-slot boards are taken only while no eight-slot board is; an eight-slot board is taken
      // only as the first board.
      if (eightSlotBoard) continue;
      board.slotCount = 4;
      board.boardKind = 2;
      inUse_[static_cast<std::size_t>(recorded++)] = &board;
    } else if (identity.starts_with("VB516")) {
      if (recorded > 0) continue;
      board.slotCount = 8;
      board.boardKind = 1;
      eightSlotBoard = true;
      inUse_[static_cast<std::size_t>(recorded++)] = &board;
      break;  // an eight-slot board is the whole tester
    }
  }
  return inUse_[0] != nullptr;
}

void SlotControl::ForgetTesterBoards() {
  inventory_.Reset();
  inUse_.fill(nullptr);
  ready_ = false;
}

SlotControl::State SlotControl::BringUp() {
  started_ = driver_.InstallAndStart();
  ready_ = false;
  if (started_) {
    const std::uint32_t identity = driver_.QueryBridgeIdentity();
    ready_ = identity == slot::kPex8618 || identity == slot::kPex8673Word || SearchTesterBoards();
    if (!ready_) RemoveDriver();
  }
  return {started_, ready_};
}

void SlotControl::Refresh() {
  if (!ready_) return;
  ForgetTesterBoards();
  ready_ = SearchTesterBoards();
}

void SlotControl::TearDown() {
  ForgetTesterBoards();
  RemoveDriver();
  driver_.DeleteDriverFile();
  started_ = false;
  ready_ = false;
}

int SlotControl::SlotsPerBoard() const {
  switch (driver_.BridgeIdentity()) {
    // Only for this bridge does the count come from the boards: the first board's slot count, or 0
    // when none was found.
    case slot::kPex8748: return inUse_[0] ? inUse_[0]->slotCount : 0;
    case slot::kPex8618: return 12;
    case slot::kPex8673Word: return 4;
    default: return 0;
  }
}

bool SlotControl::RemoveDriver() {
  driver_.Close();
  if (!driver_.StopService() || !driver_.DeleteService()) return false;
  driver_.ForgetBridgeIdentity();
  return true;
}

}  // namespace vk::station
