// A USB bridge disk's SCSI face: its INQUIRY class and the medium that comes
// and goes with the drive behind it.
#include "sim/usb_bridge.h"

#include <cstring>

namespace vk::sim {

namespace {

// NOT READY, MEDIUM NOT PRESENT.
ScsiReply NoMedium() { return CheckCondition(sense_key::kNotReady, 0x3A, 0x00); }

}  // namespace

// firmware_ exists only for NVMe configs; a config without bridge info uses BridgeInfo defaults,
// and power_ starts at the bridge's configured power.
UsbBridge::UsbBridge(const DiskConfig& config, platform::Clock& clock, RandomSource& random, FaultPlan& faults)
    : ScsiDisk(config),
      bridge_(config.bridge.value_or(BridgeInfo{})),
      faults_(faults),
      firmware_(config.nvme ? std::make_unique<NvmeFirmware>(DriveSettingsOf(config), clock, random) : nullptr),
      power_(bridge_.power) {}

bool UsbBridge::Tunnel() const { return bridge_.kind == BridgeKind::Tunnel; }

// The drive answers only while its slot is both powered and occupied; otherwise the medium
// commands below report the medium as absent.
bool UsbBridge::DriveAnswers() const { return power_ && bridge_.slotOccupied; }

void UsbBridge::FillInquiry(std::span<std::uint8_t, kInquiryLength> data) const {
  ScsiDisk::FillInquiry(data);
  // ASMedia bridges add a 5-byte mark at kAsmicMarkAt on top of the base INQUIRY data.
  if (bridge_.kind == BridgeKind::Asmedia) std::memcpy(&data[kAsmicMarkAt], kAsmicMark, 5);
}

ScsiReply UsbBridge::TestUnitReady(const ScsiCommand& command) {
  return DriveAnswers() ? ScsiDisk::TestUnitReady(command) : NoMedium();
}

ScsiReply UsbBridge::ReadCapacity10(const ScsiCommand& command) {
  return DriveAnswers() ? ScsiDisk::ReadCapacity10(command) : NoMedium();
}

ScsiReply UsbBridge::ReadCapacity16(const ScsiCommand& command) {
  return DriveAnswers() ? ScsiDisk::ReadCapacity16(command) : NoMedium();
}

ScsiReply UsbBridge::Read10(const ScsiCommand& command) {
  return DriveAnswers() ? ScsiDisk::Read10(command) : NoMedium();
}

void UsbBridge::SetSlotPower(bool on) {
  // Setting the power it already has does nothing, so the firmware sees PowerOn or PowerOff only
  // on a real change.
  if (power_ == on) return;
  power_ = on;
  if (!firmware_) return;
  if (on) {
    firmware_->PowerOn();
  } else {
    firmware_->PowerOff();
  }
}

}  // namespace vk::sim
