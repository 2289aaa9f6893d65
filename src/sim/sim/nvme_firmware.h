#pragma once
// The firmware of a simulated NVMe drive: executes admin and I/O commands from
// 64-byte submission entries, whichever route carried them (the NVMe
// miniport, or a USB bridge's tunnel). Commands live in a table per queue; the
// drive's own state (identity, run mode, SMART counters, lock, LS info
// records) lives here once, so every route sees the same drive.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/clock.h"
#include "sim/ls_info_record.h"
#include "sim/miniport_call.h"
#include "sim/nvme_commands.h"
#include "sim/nvme_identity.h"
#include "sim/random_source.h"
#include "sim/scenario.h"
#include "sim/unlock_challenge.h"

namespace vk::sim {

// What the firmware starts with.
struct DriveSettings {
  NvmeIdentity identity;
  std::uint8_t runMode = run_mode::kIsp;
  std::string controllerModel = "VK4810";
  SmartCounters smart;
  bool locked = true;
  DriveTiming timing;
};

// The settings of the drive a disk describes (its nvme object and capacity).
DriveSettings DriveSettingsOf(const DiskConfig& config);

class NvmeFirmware {
 public:
  using Submission = sim::Submission;
  // A command: the submission entry and the data area (device to host data is
  // written there, at most its size).
  using Command = std::function<NvmeCompletion(Submission, std::span<std::uint8_t>)>;

  // Default settings with this identity; commands take no time and nonces
  // come from a source of its own.
  explicit NvmeFirmware(NvmeIdentity identity);
  // Commands take their time on `clock`, nonces come from `random`; both
  // outlive the firmware.
  NvmeFirmware(DriveSettings settings, platform::Clock& clock, RandomSource& random);
  NvmeFirmware(const NvmeFirmware&) = delete;  // its commands are bound to it
  NvmeFirmware& operator=(const NvmeFirmware&) = delete;

  // Waits the command's time in station time, then runs it. One command at a
  // time: the caller holds its device's lock. Nothing when the drive lost its
  // power or its link meanwhile: the command never completes and changes nothing.
  std::optional<NvmeCompletion> Execute(std::uint32_t queue, Submission submission, std::span<std::uint8_t> data);
  // The drive's link went down: the command in progress never completes.
  void Interrupt() { ++cuts_; }
  // Commands begun and not yet ended (0 or 1).
  int CommandsRunning() const { return running_.load(); }
  // Adds or replaces the command for an opcode on queue 0 (admin) or 1 (I/O).
  void SetCommand(std::uint32_t queue, std::uint8_t opcode, Command command);

  // Power off ends the command in progress without a completion, drops a
  // pending challenge, locks the drive again as it was at start and counts an
  // unsafe shutdown; power on counts a power cycle. Neither waits for a command.
  void PowerOff();
  void PowerOn();

  // The drive's state; safe from any thread.
  NvmeIdentity Identity() const;
  SmartCounters Smart() const;
  bool IsUnlocked() const;
  std::uint8_t RunMode() const;
  // The last LS info record the drive received (accepted or refused) and the
  // last one it accepted.
  std::optional<ls_info::Record> LastLsInfoRecord() const;
  std::optional<ls_info::Record> LastAcceptedLsInfoRecord() const;
  // Told of each LS info record the drive accepted, after it took the new
  // identity (outside the drive's lock): a record of what drives carry that
  // outlives the machine.
  using IdentityWritten = std::function<void(const ls_info::Record&)>;
  void SetIdentityWritten(IdentityWritten observer);
  // An empty verifier restores DefaultUnlockVerifier.
  void SetUnlockVerifier(UnlockVerifier verifier);

  std::array<std::uint8_t, kIdentifySize> IdentifyController() const;
  std::array<std::uint8_t, kIdentifySize> IdentifyNamespace() const;

 private:
  // No clock: commands take no time; no random source: one of its own.
  NvmeFirmware(DriveSettings settings, platform::Clock* clock, RandomSource* random);

  std::uint32_t DurationOf(Submission submission) const;
  NvmeCompletion Identify(Submission submission, std::span<std::uint8_t> data) const;
  NvmeCompletion FormatNvm(Submission submission) const;
  NvmeCompletion LogPage(Submission submission, std::span<std::uint8_t> data) const;
  // The vendor's opcodes, dispatched on the sub-code (firmware_vendor.cpp).
  NvmeCompletion Vendor(Submission submission, std::span<std::uint8_t> data);
  NvmeCompletion FlashId(Submission submission, std::span<std::uint8_t> data) const;
  NvmeCompletion LsInfoChange(std::span<const std::uint8_t> data);
  NvmeCompletion ClearSmart();
  // The unlock (firmware_unlock.cpp).
  NvmeCompletion Challenge(std::span<std::uint8_t> data);
  NvmeCompletion SignedData(std::span<const std::uint8_t> data);

  platform::Clock* clock_ = nullptr;
  std::unique_ptr<RandomSource> ownRandom_;
  RandomSource* random_;
  const DriveTiming timing_;
  const bool lockedAtStart_;
  std::map<std::pair<std::uint32_t, std::uint8_t>, Command> commands_;
  // Counts power cuts and link losses; a command that sees it change ends.
  std::atomic<std::uint64_t> cuts_{0};
  std::atomic<int> running_{0};

  // The state below; never held across a wait or the verifier.
  mutable std::mutex mutex_;
  NvmeIdentity identity_;
  std::uint8_t runMode_;
  std::string controllerModel_;
  SmartCounters smart_;
  bool locked_;
  std::optional<ChallengePage> challenge_;
  std::optional<ls_info::Record> lastLsInfo_;
  std::optional<ls_info::Record> acceptedLsInfo_;
  UnlockVerifier verifier_;
  IdentityWritten identityWritten_;
};

}  // namespace vk::sim
