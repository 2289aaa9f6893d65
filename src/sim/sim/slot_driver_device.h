#pragma once
// The slot control driver's device, "\??\PciProbeDev": it exists while the
// driver's service runs, and answers the driver's requests from the PCIe
// fabric. A handle opened during one run of the service is dead after it
// stops (requests fail with 1167). Requests the scenario names end pending
// (997) with their work done; the handle's pending status then reads 259
// for the scenario's pending time and 0 after.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "sim/device_family.h"
#include "sim/pcie_fabric.h"
#include "sim/pcie_slots.h"
#include "sim/sim_services.h"

namespace vk::sim {

class SlotDriverDevice final : public DeviceFamily {
 public:
  // All four outlive the device.
  SlotDriverDevice(PcieFabric& fabric, SimServices& services, platform::Clock& clock, const PcieSlots& config);

  std::optional<Found> Find(std::string_view path) override;
  std::uint32_t Open(int id, platform::OsHandle handle) override;
  platform::IoResult Control(int id, platform::OsHandle handle, std::uint32_t code,
                             const DeviceRequest& request) override;
  std::uint32_t PendingStatus(int id, platform::OsHandle handle) override;
  void Close(int id, platform::OsHandle handle) override;

 private:
  struct Handle {
    std::uint64_t runId = 0;  // the service's run it was opened in
    std::optional<std::uint32_t> pendingSince;  // tick of the request still pending
  };

  // The request's work; the caller turns success into pending when asked to.
  platform::IoResult Answer(std::uint32_t code, const DeviceRequest& request);
  bool EndsPending(std::uint32_t code) const;

  PcieFabric& fabric_;
  SimServices& services_;
  platform::Clock& clock_;
  const PcieSlots& config_;
  std::mutex mutex_;
  std::map<platform::OsHandle, Handle> handles_;
};

}  // namespace vk::sim
