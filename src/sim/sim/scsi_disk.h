#pragma once
// The plain disk (SATA, SCSI, ATA or USB): answers the SCSI commands the
// station sends through pass-through. It is also the base of every other kind
// of disk: a kind overrides the command it answers differently (a USB bridge
// answers READ/WRITE BUFFER, an NVMe drive also takes miniport requests).
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/miniport_call.h"
#include "sim/scenario.h"
#include "sim/scsi_command.h"

namespace vk::sim {

class NvmeFirmware;

inline constexpr std::size_t kInquiryLength = 96;

class ScsiDisk {
 public:
  explicit ScsiDisk(const DiskConfig& config) : config_(config) {}
  virtual ~ScsiDisk() = default;
  ScsiDisk(const ScsiDisk&) = delete;
  ScsiDisk& operator=(const ScsiDisk&) = delete;

  const DiskConfig& Config() const { return config_; }

  // Dispatches on the operation code.
  ScsiReply ExecuteScsi(const ScsiCommand& command);
  // Requests through the SCSI port's miniport driver; a plain disk has none.
  virtual bool AnswersMiniport() const { return false; }
  virtual MiniportReply ExecuteMiniport(const MiniportCall& call);
  // The NVMe drive this disk reaches (through a miniport or a bridge); none for a plain disk.
  virtual NvmeFirmware* Firmware() { return nullptr; }

 protected:
  virtual ScsiReply TestUnitReady(const ScsiCommand& command);
  virtual ScsiReply Inquiry(const ScsiCommand& command);
  // The standard INQUIRY data; a kind may add its own bytes.
  virtual void FillInquiry(std::span<std::uint8_t, kInquiryLength> data) const;
  virtual ScsiReply ReadCapacity10(const ScsiCommand& command);
  virtual ScsiReply ReadCapacity16(const ScsiCommand& command);
  virtual ScsiReply Read10(const ScsiCommand& command);
  // The seam for bridges that tunnel their own protocol in these commands.
  virtual ScsiReply ReadBuffer(const ScsiCommand& command);
  virtual ScsiReply WriteBuffer(const ScsiCommand& command);
  // Every other operation code.
  virtual ScsiReply Other(const ScsiCommand& command);

 private:
  DiskConfig config_;
};

}  // namespace vk::sim
