// The fabric's state: which drive sits where, and the links and slot power
// that decide whether it answers.
#include "sim/pcie_fabric.h"

#include <algorithm>

#include "platform/storage_records.h"
#include "sim/device_namespace.h"
#include "sim/nvme_drive.h"
#include "sim/nvme_firmware.h"
#include "sim/tester_board_bridge.h"

namespace vk::sim {

// Packs bytes 0 and 2 of the disk's location into one word, byte 0 low: bytes 3, 7 and 5 give
// 0x0503.
std::uint32_t LocationWordOf(const DiskConfig& config) {
  const auto bytes = LocationOf(config);
  return bytes[0] | (std::uint32_t{bytes[2]} << 8);
}

PcieFabric::PcieFabric(const Scenario& scenario, DeviceNamespace& devices)
    : switches_(scenario.pcie.switches), boards_(scenario.pcie.boards), slots_(switches_.size()) {
  std::vector<int> onSwitch;
  for (std::size_t s = 0; s < switches_.size(); ++s) {
    std::vector<PciePort> ports = switches_[s].ports;
    // Ports are taken in port order, so devices_ lists each switch's drives by port, with switches
    // in scenario order.
    std::sort(ports.begin(), ports.end(), [](const PciePort& a, const PciePort& b) { return a.port < b.port; });
    for (const PciePort& p : ports) {
      DiskSlot* disk = devices.Disk(p.device.disk);
      if (!disk || p.port < 1 || p.port > 12) continue;  // the scenario reader refuses these
      slots_[s][static_cast<std::size_t>(p.port - 1)].power = p.power;
      devices_.push_back({p.device, disk, LocationWordOf(disk->Config()), static_cast<int>(s), p.port, false});
      onSwitch.push_back(p.device.disk);
    }
  }
  // Every other drive on the NVMe bus is a PCI device on no switch.
  for (const DiskConfig& config : scenario.disks) {
    if (config.bus != platform::bus::kNvme || !config.nvme) continue;
    if (std::find(onSwitch.begin(), onSwitch.end(), config.number) != onSwitch.end()) continue;
    PcieDevice settings;
    settings.disk = config.number;
    for (const PcieDevice& d : scenario.pcie.direct) {
      // The last matching direct entry wins; a drive with none keeps default settings with only
      // its disk number set.
      if (d.disk == config.number) settings = d;
    }
    // Direct drives get switch index -1 and port 0, so SlotOf gives them no slot and they count as
    // reachable.
    devices_.push_back({settings, devices.Disk(config.number), LocationWordOf(config), -1, 0, false});
  }
  for (Device& d : devices_) Follow(d);  // slots that start without power

  for (std::size_t b = 0; b < boards_.size(); ++b) {
    DiskSlot* disk = devices.Disk(boards_[b].disk);
    auto* bridge = disk ? dynamic_cast<TesterBoardBridge*>(disk->model.get()) : nullptr;
    if (!bridge) continue;
    // The bridge's power callback reaches SetBoardPower with this board's index, so the board
    // switches power on the slots it lists.
    bridge->Attach(boards_[b].identity, [this, b](bool on) { SetBoardPower(static_cast<int>(b), on); });
  }
}

PcieFabric::Slot* PcieFabric::SlotOf(const Device& d) {
  if (d.switchIndex < 0) return nullptr;
  return &slots_[static_cast<std::size_t>(d.switchIndex)][static_cast<std::size_t>(d.port - 1)];
}

const PcieFabric::Slot* PcieFabric::SlotOf(const Device& d) const {
  // Reuses the non-const lookup, which only reads.
  return const_cast<PcieFabric*>(this)->SlotOf(d);
}

std::uint32_t PcieFabric::PciIdOf(const Device& d) const {
  // A configured PCI ID wins. Otherwise the device ID goes high and the vendor ID low: vendor
  // 0x1234 with device 0x5678 gives 0x56781234, and a drive with no firmware gives 0.
  if (d.config.pciId) return *d.config.pciId;
  // The drive's own IDs, as its firmware holds them now (an LS info change rewrites them).
  NvmeFirmware* firmware = d.disk->model->Firmware();
  if (!firmware) return 0;
  const NvmeIdentity id = firmware->Identity();
  return std::uint32_t{id.deviceId} << 16 | id.vendorId;
}

std::uint32_t PcieFabric::SubsystemOf(const Device& d) const {
  NvmeFirmware* firmware = d.disk->model->Firmware();
  if (!firmware) return 0;
  const NvmeIdentity id = firmware->Identity();
  return std::uint32_t{id.subsystemId} << 16 | id.subsystemVendorId;
}

bool PcieFabric::Reachable(const Device& d) const {
  const Slot* slot = SlotOf(d);
  // A drive with no slot is always reachable; one in a slot needs both link and power.
  return !slot || (slot->linkUp && slot->power);
}

void PcieFabric::Follow(Device& d) {
  // Only takes drives away: a drive that becomes reachable again stays unlisted until Enumerate or
  // RestartSwitches finds it.
  if (Reachable(d)) return;
  // Without its link the drive's command in progress never reaches the system.
  if (NvmeFirmware* firmware = d.disk->model->Firmware()) firmware->Interrupt();
  TakeAway(d);
}

std::optional<std::uint32_t> PcieFabric::SwitchIdentity() const {
  if (switches_.empty()) return std::nullopt;
  // Only the first switch's identity is reported.
  return switches_.front().identity;
}

void PcieFabric::SetPortLinks(bool up) {
  std::lock_guard lock(mutex_);
  for (auto& ports : slots_) {
    // Direct drives have no slot, so a link change never affects them.
    for (Slot& slot : ports) slot.linkUp = up;
  }
  for (Device& d : devices_) Follow(d);
}

void PcieFabric::SetBoardPower(int board, bool on) {
  if (board < 0 || static_cast<std::size_t>(board) >= boards_.size()) return;
  const TesterBoardConfig& b = boards_[static_cast<std::size_t>(board)];
  if (b.switchIndex < 0 || static_cast<std::size_t>(b.switchIndex) >= slots_.size()) return;
  std::lock_guard lock(mutex_);
  auto& ports = slots_[static_cast<std::size_t>(b.switchIndex)];
  for (const int port : b.ports) {
    if (port < 1 || port > 12) continue;
    Slot& slot = ports[static_cast<std::size_t>(port - 1)];
    // An unchanged slot is skipped, so the firmware never sees a repeated power-on or power-off.
    if (slot.power == on) continue;
    slot.power = on;
    for (Device& d : devices_) {
      if (d.switchIndex != b.switchIndex || d.port != port) continue;
      // The drive's own power: a command in progress ends without completing.
      if (NvmeFirmware* firmware = d.disk->model->Firmware()) {
        if (on) {
          // The firmware's power changes before Follow decides whether the drive is still listed.
          firmware->PowerOn();
        } else {
          firmware->PowerOff();
        }
      }
      Follow(d);
    }
  }
}

}  // namespace vk::sim
