// What the slot driver reports about the fabric: the SSD table, the bridge
// records and the drives' configuration spaces, built byte by byte.
#include <algorithm>

#include "platform/bytes.h"
#include "sim/pci_config_space.h"
#include "sim/pcie_fabric.h"
#include "sim/slot_driver_codes.h"

namespace vk::sim {

namespace {

namespace sd = slot_driver;
namespace br = slot_driver::bridge_record;

// Status word for a device that Present() rejects. Both the SSD table entry and the bridge
// record's device entry use it, so the two views agree.
constexpr std::uint32_t kGoneStatus =
    sd::ssd_entry::kLinkDownOrMapChanged | sd::ssd_entry::kNoDevice | sd::ssd_entry::kConfigUnreachable;

}  // namespace

// Devices past kMaxTableEntries never appear in the table, and the Query answer reports this same
// capped count unless queryCount overrides it.
int PcieFabric::TableEntries() const {
  return static_cast<int>(std::min<std::size_t>(devices_.size(), sd::kMaxTableEntries));
}

// A drive that is not reachable keeps its place (location, switch, port) but
// shows no device: no PCI ID, and the link-down, no-device and
// unreachable-configuration bits.
void PcieFabric::FillEntry(const Device& d, std::uint8_t* entry) const {
  namespace e = sd::ssd_entry;
  const bool present = Present(d);
  bytes::StoreLe32(entry + e::kLocation, d.location);
  bytes::StoreLe32(entry + e::kPciId, present ? PciIdOf(d) : 0);
  // A negative switchIndex means no switch, so bridge index, port and identity stay zero from
  // FillTable's fill. The stored bridge index is one-based: switchIndex 0 is written as 1, which
  // keeps 0 meaning none.
  if (d.switchIndex >= 0) {
    bytes::StoreLe32(entry + e::kBridgeIndex, static_cast<std::uint32_t>(d.switchIndex + 1));
    bytes::StoreLe32(entry + e::kSwitchPort, static_cast<std::uint32_t>(d.port));
    bytes::StoreLe32(entry + e::kBridgeIdentity, switches_[static_cast<std::size_t>(d.switchIndex)].identity);
  }
  bytes::StoreLe32(entry + e::kStatus, present ? 0 : kGoneStatus);
}

void PcieFabric::FillTable(std::span<std::uint8_t> table) const {
  // A short buffer gets nothing written at all. Answer checks the size first, so through Control
  // this does not happen.
  if (table.size() < sd::kTableSize) return;
  // The zero fill covers entries past the device count and the fields FillEntry leaves unwritten.
  std::fill_n(table.begin(), sd::kTableSize, 0);
  std::lock_guard lock(mutex_);
  const int n = TableEntries();
  for (int i = 0; i < n; ++i) {
    // Entry i starts at byte i * kSize, in devices_ order.
    FillEntry(devices_[static_cast<std::size_t>(i)], table.data() + static_cast<std::size_t>(i) * sd::ssd_entry::kSize);
  }
}

void PcieFabric::FillBridgeRecords(std::span<std::uint8_t> records) const {
  if (records.size() < sd::kBridgeRecordsSize) return;
  std::fill_n(records.begin(), sd::kBridgeRecordsSize, 0);
  std::lock_guard lock(mutex_);
  // Switches past kSwitchRecords get no record, and their devices are left out of the records as
  // well.
  for (std::size_t s = 0; s < switches_.size() && s < sd::kSwitchRecords; ++s) {
    std::uint8_t* record = records.data() + s * br::kSize;
    bytes::StoreLe32(record + br::kIdentity, switches_[s].identity);
    bytes::StoreLe32(record + br::kPresent, 1);
    bytes::StoreLe32(record + br::kPortCount, sd::kSwitchPorts);
    std::uint32_t bitmap = 0;
    // First pass: every port from 1 to kSwitchPorts gets its number, link and power from slots_,
    // which is indexed from 0.
    for (int p = 1; p <= sd::kSwitchPorts; ++p) {
      const Slot& slot = slots_[s][static_cast<std::size_t>(p - 1)];
      std::uint8_t* port = record + br::kPortEntries + static_cast<std::size_t>(p - 1) * br::kEntrySize;
      bytes::StoreLe32(port + br::kPortNumber, static_cast<std::uint32_t>(p));
      bytes::StoreLe32(port + br::kPortLinkUp, slot.linkUp ? 1 : 0);
      bytes::StoreLe32(port + br::kPortPower, slot.power ? 1 : 0);
    }
    // Second pass: devices of this switch are laid over the port and device entries at the same
    // port - 1 offset as the first pass.
    for (const Device& d : devices_) {
      if (d.switchIndex != static_cast<int>(s)) continue;
      const std::size_t at = static_cast<std::size_t>(d.port - 1) * br::kEntrySize;
      const bool present = Present(d);
      std::uint8_t* port = record + br::kPortEntries + at;
      bytes::StoreLe32(port + br::kPortHasDevice, 1);
      bytes::StoreLe32(port + br::kPortLinkStatus, present ? LinkStatusWord(d.config.link) : 0);
      std::uint8_t* device = record + br::kDeviceEntries + at;
      bytes::StoreLe32(device + br::kDevicePciId, present ? PciIdOf(d) : 0);
      bytes::StoreLe32(device + br::kDeviceLocation, d.location);
      bytes::StoreLe32(device + br::kDeviceStatus, present ? 0 : kGoneStatus);
      // A bit is set only for present devices. Devices present on ports 1 and 3 give 0b101, which
      // is 5.
      if (present) bitmap |= 1u << (d.port - 1);
    }
    // A configured portBitmap replaces the computed one, even when they disagree.
    bytes::StoreLe32(record + br::kPortBitmap, switches_[s].portBitmap.value_or(bitmap));
  }
}

bool PcieFabric::FillConfigSpace(std::uint32_t location, std::span<std::uint8_t> space) const {
  // Returns false both for a short buffer and for an unknown location. Answer reports either one
  // as an invalid parameter.
  if (space.size() < sd::kConfigSpaceSize) return false;
  std::lock_guard lock(mutex_);
  for (const Device& d : devices_) {
    if (d.location != location) continue;
    // A device that is known but absent still counts as found: the read succeeds and the caller
    // receives the 0xFF bytes.
    if (!Present(d)) {
      std::fill_n(space.begin(), sd::kConfigSpaceSize, 0xFF);  // as a read of a missing device does
      return true;
    }
    // The first device with a matching location wins.
    const ConfigSpace s = MakeConfigSpace(PciIdOf(d), SubsystemOf(d), d.config.link, d.config.capabilities);
    std::copy(s.begin(), s.end(), space.begin());
    return true;
  }
  return false;
}

}  // namespace vk::sim
