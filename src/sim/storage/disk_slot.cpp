/*
 * Builds the simulated disk for one slot. The slot copies the configured fault plan, then passes
 * that copy by reference to MakeDiskModel, which chooses the model from the configuration.
 */
#include "sim/disk_slot.h"

#include "sim/nvme_drive.h"
#include "sim/tester_board_bridge.h"
#include "sim/usb_bridge.h"

namespace vk::sim {

DiskSlot::DiskSlot(const DiskConfig& config, platform::Clock& clock, RandomSource& random)
    : faults(config.faults), model(MakeDiskModel(config, clock, random, faults)) {}

std::unique_ptr<ScsiDisk> MakeDiskModel(const DiskConfig& config, platform::Clock& clock, RandomSource& random,
                                        FaultPlan& faults) {
  // The checks run in order. A tester bridge wins over any other bridge, any bridge wins over the
  // nvme flag, and a plain ScsiDisk is the fallback. Only the two bridge models receive the fault
  // plan.
  if (config.bridge && config.bridge->kind == BridgeKind::Tester) {
    return std::make_unique<TesterBoardBridge>(config, clock, random, faults);
  }
  if (config.bridge) return std::make_unique<UsbBridge>(config, clock, random, faults);
  if (config.nvme) return std::make_unique<NvmeDrive>(config, clock, random);
  return std::make_unique<ScsiDisk>(config);
}

}  // namespace vk::sim
