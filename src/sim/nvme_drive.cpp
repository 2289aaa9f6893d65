/*
 * Models an NVMe drive that may start asleep. Miniport control calls are accepted only under the
 * maker's driver, where a wake-up code starts the wake timer. Other calls pass to the firmware
 * once the drive is awake.
 */
#include "sim/nvme_drive.h"

#include "platform/errors.h"
#include "sim/sim_errors.h"

namespace vk::sim {

namespace {

NvmeIdentity IdentityOf(const DiskConfig& config) {
  NvmeIdentity id;
  if (config.nvme) {
    id.vendorId = config.nvme->vendorId;
    id.subsystemVendorId = config.nvme->subsystemVendorId;
    id.serial = config.nvme->serial;
    id.model = config.nvme->model;
    id.firmware = config.nvme->firmware;
  }
  // Capacity and block length always come from the disk config; the IDs and strings stay default
  // without an nvme section.
  id.capacityBlocks = config.capacityBlocks;
  id.blockLength = config.blockLength;
  return id;
}

}  // namespace

NvmeDrive::NvmeDrive(const DiskConfig& config, platform::Clock& clock)
    : ScsiDisk(config), clock_(clock), firmware_(IdentityOf(config)), asleep_(config.nvme && config.nvme->asleep) {}

// Waking happens lazily: once a wake was requested and kWakeUpMilliseconds have passed, the next
// call clears asleep_.
bool NvmeDrive::Awake() {
  if (!asleep_) return true;
  if (wakeRequestedAt_ &&
      platform::TicksSince(*wakeRequestedAt_, clock_.TickCount()) >= kWakeUpMilliseconds) {
    asleep_ = false;
  }
  return !asleep_;
}

MiniportReply NvmeDrive::ExecuteMiniport(const MiniportCall& call) {
  MiniportReply reply;
  if (call.control) {
    if (!Config().nvme || Config().nvme->driver != NvmeDriver::Maker) {
      reply.error = err::kInvalidFunction;
      return reply;
    }
    if (call.controlCode == kWakeUpControlCode) {
      // Only the first request sets the start time; repeated requests while asleep do not restart
      // the wait.
      if (asleep_ && !wakeRequestedAt_) wakeRequestedAt_ = clock_.TickCount();
      return reply;
    }
    return DriverControl(call);
  }
  // A sleeping drive does not answer: the driver gives up on the request.
  if (!Awake()) {
    reply.error = platform::err::kNotReady;
    return reply;
  }
  reply.completion = firmware_.Execute(call.queueId, call.submission, call.data);
  return reply;
}

MiniportReply NvmeDrive::DriverControl(const MiniportCall&) {
  MiniportReply reply;
  reply.error = err::kInvalidFunction;
  return reply;
}

}  // namespace vk::sim
