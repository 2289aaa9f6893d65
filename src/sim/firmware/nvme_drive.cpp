/*
 * Models an NVMe drive on top of ScsiDisk. A miniport call either reaches the maker driver's
 * control codes or runs as an NVMe command on the drive's NvmeFirmware. A drive configured asleep
 * answers Not Ready until a wake-up control call has been made and kWakeUpMilliseconds have passed
 * on the clock. The wake time is checked only when a command arrives.
 */
#include "sim/nvme_drive.h"

#include <algorithm>

#include "platform/errors.h"
#include "sim/sim_errors.h"

namespace vk::sim {

// Without a configured location, the disk number goes in the first byte; for example, disk 3 gives
// {3, 0, 0, 0}.
std::array<std::uint8_t, 4> LocationOf(const DiskConfig& config) {
  if (config.nvme && config.nvme->location) return *config.nvme->location;
  return {static_cast<std::uint8_t>(config.number), 0, 0, 0};
}

NvmeDrive::NvmeDrive(const DiskConfig& config, platform::Clock& clock, RandomSource& random)
    : ScsiDisk(config),
      clock_(clock),
      firmware_(DriveSettingsOf(config), clock, random),
      asleep_(config.nvme && config.nvme->asleep) {}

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
    // Control calls work only with the maker's driver; the inbox driver refuses them.
    if (!Config().nvme || Config().nvme->driver != NvmeDriver::Maker) {
      reply.error = err::kInvalidFunction;
      return reply;
    }
    if (call.controlCode == kWakeUpControlCode) {
      // A drive whose driver refuses the wake-up stays as it is.
      if (!Config().nvme->wakeUpAccepted) {
        reply.error = err::kInvalidFunction;
        return reply;
      }
      // Only the first wake-up request starts the timer; repeated requests do not push it back.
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
  const auto completion = firmware_.Execute(call.queueId, call.submission, call.data);
  // Power or link lost under the command: the driver gives up on the request.
  if (!completion) {
    reply.error = platform::err::kIoDevice;
    return reply;
  }
  reply.completion = *completion;
  return reply;
}

MiniportReply NvmeDrive::DriverControl(const MiniportCall& call) {
  MiniportReply reply;
  // Apart from wake-up, only the location query is known.
  if (call.controlCode != kLocationControlCode) {
    reply.error = err::kInvalidFunction;
    return reply;
  }
  const auto location = LocationOf(Config());
  if (call.data.size() < location.size()) {
    reply.error = platform::err::kInvalidParameter;
    return reply;
  }
  std::copy(location.begin(), location.end(), call.data.begin());
  return reply;
}

}  // namespace vk::sim
