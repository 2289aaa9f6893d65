#include "sim/disk_slot.h"

#include "sim/nvme_drive.h"

namespace vk::sim {

DiskSlot::DiskSlot(const DiskSpec& spec, platform::Clock& clock)
    : model(MakeDiskModel(spec, clock)), faults(spec.faults) {}

std::unique_ptr<ScsiDisk> MakeDiskModel(const DiskSpec& spec, platform::Clock& clock) {
  if (spec.nvme) return std::make_unique<NvmeDrive>(spec, clock);
  return std::make_unique<ScsiDisk>(spec);
}

}  // namespace vk::sim
