#include "sim/nvme_drive.h"

#include "platform/errors.h"
#include "sim/sim_errors.h"

namespace vk::sim {

namespace {

NvmeIdentity IdentityOf(const DiskSpec& spec) {
  NvmeIdentity id;
  if (spec.nvme) {
    id.vendorId = spec.nvme->vendorId;
    id.subsystemVendorId = spec.nvme->subsystemVendorId;
    id.serial = spec.nvme->serial;
    id.model = spec.nvme->model;
    id.firmware = spec.nvme->firmware;
  }
  id.capacityBlocks = spec.capacityBlocks;
  id.blockLength = spec.blockLength;
  return id;
}

}  // namespace

NvmeDrive::NvmeDrive(const DiskSpec& spec, platform::Clock& clock)
    : ScsiDisk(spec), clock_(clock), firmware_(IdentityOf(spec)), asleep_(spec.nvme && spec.nvme->asleep) {}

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
    if (!Spec().nvme || Spec().nvme->driver != NvmeDriver::Maker) {
      reply.error = err::kInvalidFunction;
      return reply;
    }
    if (call.controlCode == kWakeUpControlCode) {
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
