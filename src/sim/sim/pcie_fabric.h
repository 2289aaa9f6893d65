#pragma once
// The machine's PCIe side: the switches of the scenario, their downstream
// ports with the NVMe drives on them, and the drives on no switch. It tells
// the slot driver what it reports (the SSD table, the bridge records,
// configuration spaces), switches the ports' links and, for the tester
// boards, the slots' power. A drive whose link is down or whose slot has no
// power does not answer: the operating system loses it at once (its disk
// opens fail with 2 and its requests with 1167, as for a disk that went
// away). When link and power are back it answers the switch again, but the
// operating system finds it only at its next enumeration of the bus.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/disk_slot.h"
#include "sim/pcie_slots.h"
#include "sim/scenario.h"

namespace vk::sim {

class DeviceNamespace;

// The location word the switch reports for a drive: what the station keeps of
// the drive's location register, byte 0 | byte 2 << 8. One source for both.
std::uint32_t LocationWordOf(const DiskConfig& config);

class PcieFabric {
 public:
  // Attaches the tester boards to their bridges; the disks outlive the fabric.
  PcieFabric(const Scenario& scenario, DeviceNamespace& devices);
  PcieFabric(const PcieFabric&) = delete;
  PcieFabric& operator=(const PcieFabric&) = delete;

  // The first switch's identity; nullopt when the station has no switch.
  std::optional<std::uint32_t> SwitchIdentity() const;
  // The SSD table: switch ports first (each switch's ports 1..12), then the
  // drives on no switch; at most 32 entries.
  int TableEntries() const;
  void FillTable(std::span<std::uint8_t> table) const;          // at least 1024 bytes
  void FillBridgeRecords(std::span<std::uint8_t> records) const;  // at least 1800 bytes
  // False when no drive has that location; an unreachable drive reads all 0xFF.
  bool FillConfigSpace(std::uint32_t location, std::span<std::uint8_t> space) const;  // at least 256

  // Every downstream port of every switch.
  void SetPortLinks(bool up);
  // The slots of a tester board (its index in the scenario's boards).
  void SetBoardPower(int board, bool on);

  // The operating system's side (pcie_enumeration.cpp).
  // Enumerates the whole bus: finds every drive that answers and is not listed.
  void Enumerate();
  // Restarts the switches with this identity, which enumerates what is behind
  // them; false when no switch has it.
  bool RestartSwitches(std::uint32_t identity);
  // Takes every listed drive from its NVMe driver: its controller and disk
  // leave the lists until an enumeration finds them again. Returns how many.
  int RemoveFromDriver();

 private:
  struct Slot {
    bool linkUp = true;
    bool power = true;
  };
  struct Device {
    PcieDevice config;
    DiskSlot* disk = nullptr;
    std::uint32_t location = 0;
    int switchIndex = -1;  // -1: on no switch
    int port = 0;
    // Lost by the operating system here (not by a fault): an enumeration
    // finds it again while it answers.
    bool takenAway = false;
  };

  Slot* SlotOf(const Device& d);
  const Slot* SlotOf(const Device& d) const;
  // Link up and slot powered (always for a drive on no switch).
  bool Reachable(const Device& d) const;
  // Answers on the bus: reachable, and not taken away by a fault.
  bool Present(const Device& d) const { return Reachable(d) && !(d.disk->gone && !d.takenAway); }
  std::uint32_t PciIdOf(const Device& d) const;
  std::uint32_t SubsystemOf(const Device& d) const;
  // A drive that stops answering is lost at once (surprise removal).
  void Follow(Device& d);
  void TakeAway(Device& d);
  // An enumeration reaching the drive: listed again if it answers.
  void Find(Device& d);
  void FillEntry(const Device& d, std::uint8_t* entry) const;

  std::vector<PcieSwitch> switches_;  // identity and knobs; ports are in devices_
  std::vector<TesterBoardConfig> boards_;
  mutable std::mutex mutex_;
  std::vector<std::array<Slot, 12>> slots_;  // per switch, ports 1..12
  std::vector<Device> devices_;              // in table order
};

}  // namespace vk::sim
