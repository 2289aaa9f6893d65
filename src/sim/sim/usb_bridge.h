#pragma once
// A USB disk behind a bridge board. Its INQUIRY tells the bridge's class; a
// tunnel bridge also carries NVMe commands to the drive behind it and the
// board's GPIO requests, as READ/WRITE BUFFER exchanges in a fixed order
// (usb_bridge_tunnel.cpp). Slot power switches the drive: while it is off, or
// when the slot is empty, the disk has no medium and NVMe commands get no
// completion.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "sim/fault_plan.h"
#include "sim/nvme_firmware.h"
#include "sim/random_source.h"
#include "sim/scsi_disk.h"
#include "sim/tunnel_blocks.h"

namespace vk::sim {

// INQUIRY bytes 35..39 of the "asmedia" class.
inline constexpr char kAsmicMark[] = "ASMIC";
inline constexpr std::size_t kAsmicMarkAt = 35;

class UsbBridge : public ScsiDisk {
 public:
  UsbBridge(const DiskConfig& config, platform::Clock& clock, RandomSource& random, FaultPlan& faults);

  NvmeFirmware* Firmware() override { return firmware_.get(); }
  bool SlotPowered() const { return power_; }

 protected:
  void FillInquiry(std::span<std::uint8_t, kInquiryLength> data) const override;
  ScsiReply TestUnitReady(const ScsiCommand& command) override;
  ScsiReply ReadCapacity10(const ScsiCommand& command) override;
  ScsiReply ReadCapacity16(const ScsiCommand& command) override;
  ScsiReply Read10(const ScsiCommand& command) override;
  ScsiReply ReadBuffer(const ScsiCommand& command) override;
  ScsiReply WriteBuffer(const ScsiCommand& command) override;

 private:
  // Where the exchange stands: what the bridge takes next.
  enum class Phase { Idle, NvmeDataOut, NvmeDataIn, NvmeNoData, NvmeStatus, GpioSet, GpioQuery };

  bool Tunnel() const;
  bool DriveAnswers() const;  // powered and in the slot
  // The tunnel: each refusal ends the exchange.
  ScsiReply Refuse(std::uint8_t asc);
  ScsiReply CommandBlock(std::span<const std::uint8_t> block);
  ScsiReply NvmeData(std::span<std::uint8_t> data);
  ScsiReply StatusBlock(std::span<std::uint8_t> out);
  ScsiReply GpioSet(std::span<const std::uint8_t> block);
  ScsiReply GpioQuery(std::span<std::uint8_t> out);
  void SetSlotPower(bool on);

  const BridgeInfo bridge_;
  FaultPlan& faults_;
  std::unique_ptr<NvmeFirmware> firmware_;  // none for an empty slot or a bridge without the tunnel
  std::atomic<bool> power_;

  // The exchange in progress; guarded by the disk's lock like every command.
  Phase phase_ = Phase::Idle;
  std::array<std::uint8_t, tunnel::kSubmissionSize> submission_{};
  std::uint8_t queueOrCode_ = 0;
  NvmeCompletion completion_;
  bool completionValid_ = false;
};

}  // namespace vk::sim
