#pragma once
// One disk of the machine as the device namespace holds it: the device model
// that answers, the faults armed on it and whether it is still there.
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "sim/fault_plan.h"
#include "sim/random_source.h"
#include "sim/scenario.h"
#include "sim/scsi_disk.h"

namespace vk::sim {

struct DiskSlot {
  DiskSlot(const DiskConfig& config, platform::Clock& clock, RandomSource& random);

  const DiskConfig& Config() const { return model->Config(); }

  FaultPlan faults;  // before the model: a bridge garbles its own replies
  std::unique_ptr<ScsiDisk> model;
  std::atomic<bool> gone{false};
  // A device answers one request at a time, as the real ones do.
  std::mutex mutex;
};

// Picks the device model for a disk's kind: the one place a new kind is added.
std::unique_ptr<ScsiDisk> MakeDiskModel(const DiskConfig& config, platform::Clock& clock, RandomSource& random,
                                        FaultPlan& faults);

}  // namespace vk::sim
