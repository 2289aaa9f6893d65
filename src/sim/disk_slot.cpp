/*
 * Builds a disk slot's model, an NvmeDrive when the config has NVMe settings and a ScsiDisk
 * otherwise, and takes the config's faults into the slot.
 */
#include "sim/disk_slot.h"

#include "sim/nvme_drive.h"

namespace vk::sim {

DiskSlot::DiskSlot(const DiskConfig& config, platform::Clock& clock)
    : model(MakeDiskModel(config, clock)), faults(config.faults) {}

std::unique_ptr<ScsiDisk> MakeDiskModel(const DiskConfig& config, platform::Clock& clock) {
  if (config.nvme) return std::make_unique<NvmeDrive>(config, clock);
  return std::make_unique<ScsiDisk>(config);
}

}  // namespace vk::sim
