#pragma once
// The PCIe side of a station as a scenario gives it: the switches the slot
// driver reports, the NVMe drives on their downstream ports, the tester
// boards that switch those slots' power, and the driver's own knobs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk::sim {

// A device's negotiated link, as its PCI Express capability's Link Status tells it.
struct PcieLink {
  std::uint8_t speed = 3;  // 1 = 2.5 GT/s, 2 = 5 GT/s, 3 = 8 GT/s ...
  std::uint8_t width = 4;  // lanes
  bool operator==(const PcieLink&) const = default;
};

// How a device's capability list reads: well formed, or bad input for the station.
enum class CapabilityList {
  Normal,   // power management -> PCI Express
  Loop,     // power management -> MSI -> power management ...; no PCI Express capability
  Outside,  // the PCI Express capability so near the end that its Link Status lies past 256 bytes
};

// An NVMe drive (a disk on bus nvme) as a PCI device.
struct PcieDevice {
  int disk = 0;
  std::optional<std::uint32_t> pciId;  // device << 16 | vendor; none: the drive's own IDs
  PcieLink link;
  CapabilityList capabilities = CapabilityList::Normal;
  bool operator==(const PcieDevice&) const = default;
};

// A downstream port of a switch holding a drive.
struct PciePort {
  int port = 1;  // 1..12
  PcieDevice device;
  bool power = true;  // the slot's power at start
  bool operator==(const PciePort&) const = default;
};

struct PcieSwitch {
  std::uint32_t identity = 0;  // device << 16 | vendor, never 0
  std::vector<PciePort> ports;
  std::optional<std::uint32_t> portBitmap;  // bad input: replaces the record's port bitmap
  bool operator==(const PcieSwitch&) const = default;
};

// A tester board: a USB disk with a tester bridge whose slots are ports of one switch.
struct TesterBoardConfig {
  int disk = 0;
  std::string identity;  // exactly 5 characters, "VB516" (eight slots) or "VB517" (four)
  int switchIndex = 0;
  std::vector<int> ports;
  bool operator==(const TesterBoardConfig&) const = default;
};

// The slot driver's requests, for the knobs that name them.
enum class SlotRequest { Rescan, Query, Query8618, GetTable, Update, DisableBridge, EnableBridge, ReadConfig, QueryPci };

struct PcieSlots {
  std::vector<PcieSwitch> switches;  // 0..3, bridge records 0..2 in this order
  std::vector<PcieDevice> direct;    // settings of drives on no switch; the others get defaults
  std::vector<TesterBoardConfig> boards;
  std::optional<std::uint32_t> queryCount;  // replaces the entry count QUERY reports
  std::vector<SlotRequest> pending;         // these requests end pending (997) ...
  std::uint32_t pendingMs = 20;             // ... and complete after this much station time
  bool operator==(const PcieSlots&) const = default;
};

}  // namespace vk::sim
