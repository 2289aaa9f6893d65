#pragma once
// The slot control driver: the kernel driver the station carries, writes to
// the Windows folder, installs as a demand-start service and talks to through
// device requests, to list the SSDs behind the PCIe switch, read the switch's
// identity and port map, switch its downstream port links and read PCI
// configuration space.
#include <array>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "station/slot_driver_records.h"

namespace vk::station {

using SsdEntry = std::array<std::uint8_t, slot::ssd_entry::kSize>;

class SlotDriver {
 public:
  explicit SlotDriver(platform::Platform& port) : port_(port) {}
  SlotDriver(const SlotDriver&) = delete;
  SlotDriver& operator=(const SlotDriver&) = delete;
  ~SlotDriver() { Close(); }

  // Writes the driver file, creates and starts the service; on success the
  // bridge identity has been queried.
  bool InstallAndStart();
  bool Open();
  void Close();
  bool IsOpen() const { return handle_ != platform::kInvalidHandle; }
  // One request; a closed device is opened for it and closed again.
  bool Request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize);

  // The switch's identity, 0 on failure; kept as BridgeIdentity().
  std::uint32_t QueryBridgeIdentity();
  std::uint32_t BridgeIdentity() const { return bridgeIdentity_; }
  void ForgetBridgeIdentity() { bridgeIdentity_ = 0; }
  // Copies the known SSDs' table entries into `destination` (when not empty)
  // and returns how many there are.
  int ListSsds(std::span<SsdEntry> destination);
  bool PortLinksOff() { return Request(slot::kDisableBridge, nullptr, 0, nullptr, 0); }
  bool PortLinksOn() { return Request(slot::kEnableBridge, nullptr, 0, nullptr, 0); }
  bool UpdateInformation() { return Request(slot::kUpdate, nullptr, 0, nullptr, 0); }
  bool Rescan() { return Request(slot::kRescan, nullptr, 0, nullptr, 0); }
  bool BridgeRecords(std::span<std::uint8_t> buffer);
  bool ConfigurationSpace(std::uint32_t location, std::span<std::uint8_t> destination);
  // Low byte of the PCI Express link status: speed in bits 0..3, width in 4..7; 0 when unknown.
  std::uint8_t LinkStatus(std::uint32_t location);

  bool WriteDriverFile();
  bool DeleteDriverFile();
  bool CreateService();
  bool StartService();
  bool StopService();
  bool DeleteService();

 private:
  bool DeviceOpens();

  platform::Platform& port_;
  platform::OsHandle handle_ = platform::kInvalidHandle;
  std::uint32_t bridgeIdentity_ = 0;
};

std::string DriverFilePath();

}  // namespace vk::station
