/*
 * Simulates an NVMe controller's firmware. Commands are looked up by queue and opcode in a table
 * filled at construction, and Execute runs one after waiting out its configured duration on the
 * clock. A power cut bumps cuts_, which ends any running command with no completion, and restores
 * the lock state from construction. Identity, SMART counters, lock state and challenge sit behind
 * mutex_, and the accessors return copies taken under it.
 */
#include "sim/nvme_firmware.h"

#include <algorithm>
#include <cstring>

#include "sim/smart_log.h"

namespace vk::sim {

namespace {

constexpr auto kCnsNamespace = static_cast<std::uint8_t>(platform::nvme::Cns::kNamespace);
constexpr auto kCnsController = static_cast<std::uint8_t>(platform::nvme::Cns::kController);

// Only the identity is set; every other setting keeps its default.
DriveSettings WithIdentity(NvmeIdentity identity) {
  DriveSettings s;
  s.identity = std::move(identity);
  return s;
}

}  // namespace

// Capacity and block length come from the disk config itself, so they are filled in even when
// there are no NVMe settings.
DriveSettings DriveSettingsOf(const DiskConfig& config) {
  DriveSettings s;
  NvmeIdentity& id = s.identity;
  if (const auto& n = config.nvme) {
    id.vendorId = n->vendorId;
    id.subsystemVendorId = n->subsystemVendorId;
    id.serial = n->serial;
    id.model = n->model;
    id.firmware = n->firmware;
    id.deviceId = n->deviceId;
    id.subsystemId = n->subsystemId;
    s.runMode = n->runMode;
    s.controllerModel = n->controllerModel;
    s.smart = n->smart;
    s.locked = n->locked;
    s.timing = n->timing;
  }
  id.capacityBlocks = config.capacityBlocks;
  id.blockLength = config.blockLength;
  return s;
}

// Without a clock, commands take no time; without a random source, the firmware builds and owns
// one.
NvmeFirmware::NvmeFirmware(NvmeIdentity identity) : NvmeFirmware(WithIdentity(std::move(identity)), nullptr, nullptr) {}

NvmeFirmware::NvmeFirmware(DriveSettings settings, platform::Clock& clock, RandomSource& random)
    : NvmeFirmware(std::move(settings), &clock, &random) {}

// random_ takes ownRandom_.get(), so ownRandom_ has to be built first.
NvmeFirmware::NvmeFirmware(DriveSettings settings, platform::Clock* clock, RandomSource* random)
    : clock_(clock),
      ownRandom_(random ? nullptr : std::make_unique<RandomSource>()),
      random_(random ? random : ownRandom_.get()),
      timing_(settings.timing),
      lockedAtStart_(settings.locked),
      identity_(std::move(settings.identity)),
      runMode_(settings.runMode),
      controllerModel_(std::move(settings.controllerModel)),
      smart_(settings.smart),
      locked_(settings.locked) {
  // Every handler is registered on queue 0, the admin queue; any other queue answers Invalid
  // Opcode unless SetCommand adds a handler.
  SetCommand(0, nvme_op::kIdentify, [this](Submission s, std::span<std::uint8_t> d) { return Identify(s, d); });
  SetCommand(0, nvme_op::kGetLogPage, [this](Submission s, std::span<std::uint8_t> d) { return LogPage(s, d); });
  SetCommand(0, nvme_op::kFormatNvm, [this](Submission s, std::span<std::uint8_t>) { return FormatNvm(s); });
  for (std::uint8_t op : {nvme_op::kVendorNoData, nvme_op::kVendorWrite, nvme_op::kVendorRead}) {
    SetCommand(0, op, [this](Submission s, std::span<std::uint8_t> d) { return Vendor(s, d); });
  }
}

// Replaces any command already set for the same queue and opcode.
void NvmeFirmware::SetCommand(std::uint32_t queue, std::uint8_t opcode, Command command) {
  commands_[{queue, opcode}] = std::move(command);
}

std::uint32_t NvmeFirmware::DurationOf(Submission s) const {
  const std::uint8_t opcode = OpcodeOf(s);
  // Format, LS info change and signed data have their own durations; every other command takes
  // commandMs.
  if (opcode == nvme_op::kFormatNvm) return timing_.formatMs;
  if (opcode == nvme_op::kVendorWrite && Cdw(s, 12) == vendor_sub::kLsInfoChange) return timing_.lsInfoMs;
  if (opcode == nvme_op::kVendorWrite && Cdw(s, 12) == vendor_sub::kSignedData) return timing_.unlockMs;
  return timing_.commandMs;
}

std::optional<NvmeCompletion> NvmeFirmware::Execute(std::uint32_t queue, Submission submission,
                                                    std::span<std::uint8_t> data) {
  // This snapshot lets a PowerOff during the command be detected, since PowerOff changes cuts_.
  const std::uint64_t cutsAtStart = cuts_.load();
  ++running_;
  // Decrements running_ on every return path.
  struct Ended {
    std::atomic<int>& running;
    ~Ended() { --running; }
  } ended{running_};
  if (clock_) {
    // In short steps, so a cut ends the command about when it happens.
    constexpr std::uint32_t kStepMs = 50;
    const std::uint32_t ms = DurationOf(submission);
    const std::uint32_t start = clock_->TickCount();
    // Example: a 120 ms command sleeps about 50, 50 and then 20 ms, stopping earlier once a cut is
    // seen.
    for (std::uint32_t done = 0; done < ms && cuts_.load() == cutsAtStart;
         done = platform::TicksSince(start, clock_->TickCount())) {
      clock_->Sleep(std::min(kStepMs, ms - done));
    }
  }
  // A cut during the wait gives no completion, which NvmeDrive reports as an I/O device error.
  if (cuts_.load() != cutsAtStart) return std::nullopt;
  const auto it = commands_.find({queue, OpcodeOf(submission)});
  // An unknown queue and opcode pair completes with Invalid Opcode.
  if (it == commands_.end()) return NvmeCompletion{nvme_status::kInvalidOpcode, 0};
  return it->second(submission, data);
}

void NvmeFirmware::PowerOff() {
  // cuts_ is raised before the lock is taken, so a running command sees the cut without waiting on
  // mutex_.
  ++cuts_;
  std::lock_guard lock(mutex_);
  challenge_.reset();
  // Restores the lock state from construction, so an unlock lasts only until the power goes off.
  locked_ = lockedAtStart_;
  ++smart_.unsafeShutdowns;  // nothing tells the drive before its power goes
}

void NvmeFirmware::PowerOn() {
  std::lock_guard lock(mutex_);
  ++smart_.powerCycles;
}

NvmeIdentity NvmeFirmware::Identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

SmartCounters NvmeFirmware::Smart() const {
  std::lock_guard lock(mutex_);
  return smart_;
}

bool NvmeFirmware::IsUnlocked() const {
  std::lock_guard lock(mutex_);
  return !locked_;
}

std::uint8_t NvmeFirmware::RunMode() const {
  std::lock_guard lock(mutex_);
  return runMode_;
}

std::optional<ls_info::Record> NvmeFirmware::LastLsInfoRecord() const {
  std::lock_guard lock(mutex_);
  return lastLsInfo_;
}

std::optional<ls_info::Record> NvmeFirmware::LastAcceptedLsInfoRecord() const {
  std::lock_guard lock(mutex_);
  return acceptedLsInfo_;
}

void NvmeFirmware::SetIdentityWritten(IdentityWritten observer) {
  std::lock_guard lock(mutex_);
  identityWritten_ = std::move(observer);
}

void NvmeFirmware::SetUnlockVerifier(UnlockVerifier verifier) {
  std::lock_guard lock(mutex_);
  verifier_ = std::move(verifier);
}

std::array<std::uint8_t, kIdentifySize> NvmeFirmware::IdentifyController() const {
  return IdentifyControllerPage(Identity());
}

std::array<std::uint8_t, kIdentifySize> NvmeFirmware::IdentifyNamespace() const {
  return IdentifyNamespacePage(Identity());
}

NvmeCompletion NvmeFirmware::Identify(Submission submission, std::span<std::uint8_t> data) const {
  const std::uint8_t cns = static_cast<std::uint8_t>(Cdw(submission, 10) & 0xFF);
  std::array<std::uint8_t, kIdentifySize> page;
  if (cns == kCnsController) {
    page = IdentifyController();
  } else if (cns == kCnsNamespace) {
    // Only namespace 1 exists.
    if (NamespaceOf(submission) != 1) return {nvme_status::kInvalidNamespace, 0};
    page = IdentifyNamespace();
  } else {
    return {nvme_status::kInvalidField, 0};
  }
  // Copies at most the buffer's size; an empty buffer still completes with success.
  const std::size_t n = std::min(page.size(), data.size());
  if (n > 0) std::memcpy(data.data(), page.data(), n);
  return {nvme_status::kSuccess, 0};
}

NvmeCompletion NvmeFirmware::FormatNvm(Submission submission) const {
  const std::uint32_t nsid = NamespaceOf(submission);
  // Accepts namespace 1 or all namespaces and leaves every stored state unchanged.
  if (nsid != 1 && nsid != kAllNamespaces) return {nvme_status::kInvalidNamespace, 0};
  return {nvme_status::kSuccess, 0};
}

NvmeCompletion NvmeFirmware::LogPage(Submission submission, std::span<std::uint8_t> data) const {
  // Smart() copies the counters under the lock before the page is built.
  return GetLogPage(submission, data, Smart());
}

}  // namespace vk::sim
