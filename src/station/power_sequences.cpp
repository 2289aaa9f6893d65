#include "station/power_sequences.h"

#include <array>
#include <string>

#include "platform/bytes.h"

namespace vk::station {

namespace {

constexpr int kBoards = 3;
constexpr std::uint32_t kAfterSlotsOnPauseMs = 1000;
constexpr std::uint32_t kAfterLinksOnPauseMs = 2000;
// Each poll step is a real, responsive pause of about a second (the window's
// wait is asked for 950 ms and really waits them), so the budget of 20 polls
// gives the drives about 19 seconds to appear.
constexpr std::uint32_t kPollPauseMs = 950;
constexpr int kToolGoneTries = 30;
// A tool that never ends would keep its file for ever; the power-on stops
// waiting for it after this many rounds (about a minute) and goes on.
constexpr int kToolGoneRounds = 4;
constexpr std::uint32_t kBeforeUnloadPauseMs = 500;
constexpr std::uint32_t kAfterUnloadPauseMs = 960;
constexpr std::uint32_t kAfterRescanPauseMs = 250;
// After the switch restarts at power-off, the controllers it took away are
// given up to ten steps of 960 ms to leave the system's lists.
constexpr std::uint32_t kControllersGoneStepMs = 960;
constexpr int kControllersGoneSteps = 10;

}  // namespace

bool PowerSequences::TesterSlotsOn() {
  bool sent = false;
  for (int i = 0; i < kBoards; ++i) {
    TesterBoard* board = slots_.Board(i);
    if (!board || !board->isTester) continue;
    // A board that refuses does not stop the others.
    board->AllSlotsPower(true);
    sent = true;
  }
  return sent;
}

void PowerSequences::TesterSlotsOff() {
  for (int i = 0; i < kBoards; ++i) {
    TesterBoard* board = slots_.Board(i);
    if (board && board->isTester) board->AllSlotsPower(false);
  }
}

void PowerSequences::SwitchPortsOff(std::uint32_t plxDelayMs) {
  slots_.Driver().PortLinksOff();
  port_.clock.Sleep(plxDelayMs);
  TesterSlotsOff();
}

int PowerSequences::NvmeDiskCount() {
  const auto disks = port_.setup.PresentInterfaces(platform::kDiskInterfaceClass);
  if (!disks) return 0;
  int count = 0;
  for (const platform::DeviceListMember& disk : *disks) {
    const auto name = port_.setup.Property(disk.node, platform::DeviceProperty::FriendlyName);
    if (name && name->starts_with("NVMe ")) ++count;
  }
  return count;
}

int PowerSequences::NvmeControllerCount() {
  const auto devices = port_.setup.PresentDevices("PCI");
  if (!devices) return 0;
  int count = 0;
  for (const platform::DeviceListMember& device : *devices) {
    const auto description = port_.setup.Property(device.node, platform::DeviceProperty::DeviceDescription);
    if (description && description->find("NVM Express") != std::string::npos) ++count;
  }
  return count;
}

int PowerSequences::SsdsBehindSwitch() {
  std::array<SsdEntry, slot::kMaxTableEntries> entries{};
  const int listed = slots_.Driver().ListSsds(entries);
  int behind = 0;
  for (int i = 0; i < listed && i < static_cast<int>(entries.size()); ++i) {
    if (bytes::LoadLe32(entries[static_cast<std::size_t>(i)].data() + slot::ssd_entry::kBridgeIdentity) != 0) {
      ++behind;
    }
  }
  return behind;
}

void PowerSequences::PowerOnPcie() {
  SlotDriver& driver = slots_.Driver();
  ui_.Status(kWaitTesterPowerOn);
  // Drives already behind the switch are powered and linked.
  if (SsdsBehindSwitch() == 0) {
    TesterSlotsOn();
    port_.clock.Sleep(kAfterSlotsOnPauseMs);
    driver.PortLinksOn();
    port_.clock.Sleep(kAfterLinksOnPauseMs);
  }
  const int expected = driver.ListSsds({});

  ui_.Status(kWaitControllerReady);
  tool_.RescanWithWait();
  for (int round = 1;; ++round) {
    ui_.Delay(kPollPauseMs);
    NvmeControllerCount();
    if (tool_.WaitToolGone(false, kToolGoneTries) || round >= kToolGoneRounds) break;
  }
  tool_.ChangePropertyWithWait(slots_.BridgeIdentity());

  // The three polls share one budget.
  int budget = kPowerOnPollBudget;
  while (budget > 0 && NvmeControllerCount() < expected) {
    ui_.Delay(kPollPauseMs);
    --budget;
  }
  ui_.Status(kWaitDiskReady);
  ui_.ProcessPending();
  while (budget > 0 && NvmeDiskCount() < expected) {
    ui_.Delay(kPollPauseMs);
    --budget;
  }
  ui_.Status(kWaitSystemAttach);
  while (budget > 0 && ui_.ScanTargets() < expected) {
    ui_.Delay(kPollPauseMs);
    --budget;
  }
  tool_.WaitToolGone(true, budget);

  driver.ListSsds({});
  // The driver is told to update its information whatever the drives report.
  driver.UpdateInformation();
}

void PowerSequences::PowerOffPcie(std::uint32_t plxDelayMs, bool disRemoveDriver) {
  // Unloaded: the system's NVMe driver let go of every controller.
  bool unloaded = false;
  if (!disRemoveDriver) {
    ui_.Status(kWaitDriverUnload);
    ui_.ProcessPending();
    port_.clock.Sleep(kBeforeUnloadPauseMs);
    tool_.RemoveWithWait();
    unloaded = NvmeControllerCount() == 0;
    if (!unloaded) ui_.Message(kDriverUnloadFail);
    port_.clock.Sleep(kAfterUnloadPauseMs);
  }
  ui_.Status(kWaitTesterPowerOff);
  ui_.ProcessPending();
  SwitchPortsOff(plxDelayMs);
  if (!unloaded) {
    tool_.RescanWithWait();
    port_.clock.Sleep(kAfterRescanPauseMs);
  }
  tool_.ChangePropertyWithWait(slots_.BridgeIdentity());
  for (int step = 0; step < kControllersGoneSteps && NvmeControllerCount() > 0; ++step) {
    port_.clock.Sleep(kControllersGoneStepMs);
    ui_.ProcessPending();
  }
  slots_.Driver().Rescan();
  ui_.Status("");
}

}  // namespace vk::station
