#pragma once
// An NVMe drive: a disk the storage stack translates SCSI for, plus the NVMe
// commands its miniport driver passes to the firmware. Behind the maker's
// driver it also takes the driver's control requests (wake-up, the location
// register); the inbox driver refuses those.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "sim/nvme_firmware.h"
#include "sim/random_source.h"
#include "sim/scsi_disk.h"

namespace vk::sim {

// The maker's driver's wake-up control request.
inline constexpr std::uint32_t kWakeUpControlCode = 0xE0001C14;
// How long a sleeping drive takes to answer after the wake-up, in station ms.
inline constexpr std::uint32_t kWakeUpMilliseconds = 1000;
// The maker's driver's register read of the drive's PCI location: 4 data bytes.
inline constexpr std::uint32_t kLocationControlCode = 0xE0001C00;

// The location bytes of a disk: the scenario's, else [disk number, 0, 0, 0].
std::array<std::uint8_t, 4> LocationOf(const DiskConfig& config);

class NvmeDrive : public ScsiDisk {
 public:
  NvmeDrive(const DiskConfig& config, platform::Clock& clock, RandomSource& random);

  bool AnswersMiniport() const override { return true; }
  MiniportReply ExecuteMiniport(const MiniportCall& call) override;
  NvmeFirmware* Firmware() override { return &firmware_; }

  bool Awake();

 protected:
  // The maker driver's control requests other than the wake-up.
  virtual MiniportReply DriverControl(const MiniportCall& call);

 private:
  platform::Clock& clock_;
  NvmeFirmware firmware_;
  bool asleep_;
  std::optional<std::uint32_t> wakeRequestedAt_;  // tick of the wake-up request
};

}  // namespace vk::sim
