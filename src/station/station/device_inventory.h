#pragma once
// The device inventory: finds every storage device the system shows, probes
// each one through the device layer, and records where drives behind USB
// bridges hang in the USB topology. Owns the 256 device handles; a scan fills
// slots 0..count-1 and probes with the slot at index count.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/device_handle.h"
#include "device/port_location.h"
#include "device/probe_options.h"
#include "platform/discard.h"
#include "platform/platform.h"
#include "station/usb_port_record.h"

namespace vk::station {

class DeviceInventory {
 public:
  static constexpr int kHandles = 256;
  static constexpr int kUsbRecords = 1024;
  static constexpr int kHubs = 1024;
  static constexpr int kDisks = 256;

  explicit DeviceInventory(platform::Platform& port);

  // Lists all devices; options go to the probes unchanged, bit 0x100 also
  // probes the SCSI adapter ports.
  void Scan(device::ProbeOptions options, std::uint32_t probeTimeoutSeconds);
  // Closes each listed handle and frees it.
  void Reset();
  [[nodiscard]] bool EnableLoadDriverPrivilege();

  int Count() const { return count_; }
  device::DeviceHandle& Handle(int index) { return *handles_.at(static_cast<std::size_t>(index)); }
  int SystemDisk() const { return systemDisk_; }

  // What the last USB topology walk found.
  int HubsSeen() const { return hubsSeen_; }
  int KnownHubsSeen() const { return knownHubsSeen_; }
  int UsbRecordCount() const { return recordCount_; }
  const UsbPortRecord& UsbRecord(int index) const { return records_.at(static_cast<std::size_t>(index)); }
  const HubIdentity& Hub(int index) const { return hubs_.at(static_cast<std::size_t>(index)); }

  // Copies the parent hub's details of the first matching USB record into `location`.
  void MatchLocation(device::PortLocation& location) const;

 private:
  // The scan's passes, in order. `Listed` marks the disk numbers already
  // taken, so a disk reached twice is listed once.
  using Listed = std::array<bool, kDisks>;
  // Where each disk the system lists hangs (its parent's identity, its USB
  // serial and port); returns how many disks it listed.
  int ReadDiskLocations(const std::vector<platform::DeviceListMember>& members);
  void FindSystemDisk();
  void ListLetteredDisks(device::ProbeOptions options, std::uint32_t probeTimeoutSeconds, Listed& listed);
  void ListPhysicalDrives(device::ProbeOptions options, std::uint32_t probeTimeoutSeconds, int physicalDisks,
                          Listed& listed);
  void ListScsiPorts(device::ProbeOptions options, std::uint32_t probeTimeoutSeconds);

  void WalkUsbTopology();
  std::uint32_t EnumerateController(platform::OsHandle controller);
  void WalkHub(platform::OsHandle hub, int portCount, int depth, std::uint8_t known, int ordinal, int hubNumber);
  void RecordDevice(platform::OsHandle hub, int port, const std::uint8_t* connection, std::uint8_t known,
                    int ordinal, int portCount, int hubNumber);
  std::string ReadStringDescriptor(platform::OsHandle hub, int port, std::uint16_t& language, std::uint8_t index);
  void ReadParentIdentity(platform::DevNode node, device::PortLocation& location);
  int DiskNumberOf(const std::string& interfacePath);
  void Bind(device::DeviceHandle& slot, int disk);
  device::DeviceHandle* Scratch();

  platform::Platform& port_;
  int count_ = 0;
  int systemDisk_ = -1;
  int hubsSeen_ = 0;
  int knownHubsSeen_ = 0;
  int recordCount_ = 0;
  std::vector<UsbPortRecord> records_;
  std::vector<HubIdentity> hubs_;
  std::vector<device::PortLocation> locations_;  // by disk number, during a scan
  std::vector<std::unique_ptr<device::DeviceHandle>> handles_;
};

}  // namespace vk::station
