// What the machine tells about its NVMe drives: their firmware's state.
#include "sim/device_namespace.h"
#include "sim/machine.h"
#include "sim/nvme_firmware.h"
#include "sim/rsa_unlock_verifier.h"
#include "sim/usb_bridge.h"

namespace vk::sim {

// Null when no slot has that number or its model gives no firmware. Every per-drive query below
// starts here, so they all treat a missing drive the same way.
NvmeFirmware* Machine::Firmware(int diskNumber) const {
  DiskSlot* disk = Slot(diskNumber);
  return disk ? disk->model->Firmware() : nullptr;
}

std::optional<std::array<std::uint8_t, 1024>> Machine::LastLsInfoRecord(int diskNumber) const {
  const NvmeFirmware* f = Firmware(diskNumber);
  // Empty both for a missing drive and when the firmware holds no record.
  return f ? f->LastLsInfoRecord() : std::nullopt;
}

std::optional<std::array<std::uint8_t, 1024>> Machine::LastAcceptedLsInfoRecord(int diskNumber) const {
  const NvmeFirmware* f = Firmware(diskNumber);
  return f ? f->LastAcceptedLsInfoRecord() : std::nullopt;
}

std::optional<int> Machine::CommandsRunning(int diskNumber) const {
  const NvmeFirmware* f = Firmware(diskNumber);
  if (!f) return std::nullopt;
  return f->CommandsRunning();
}

bool Machine::IsUnlocked(int diskNumber) const {
  const NvmeFirmware* f = Firmware(diskNumber);
  // A missing drive counts as locked.
  return f && f->IsUnlocked();
}

bool Machine::SetUnlockVerifier(int diskNumber, Verifier verifier) {
  NvmeFirmware* f = Firmware(diskNumber);
  if (!f) return false;
  f->SetUnlockVerifier(std::move(verifier));
  return true;
}

void Machine::SetUnlockVerifier(Verifier verifier) {
  // The same verifier is copied to each scenario disk; disks without firmware are skipped, since
  // the per-disk overload returns false for them.
  for (const DiskConfig& disk : GetScenario().disks) SetUnlockVerifier(disk.number, verifier);
}

bool Machine::SetUnlockPublicKey(std::string_view pemText) {
  // A key that fails to parse still replaces every disk's verifier, with one that refuses all
  // unlocks; the return value only tells whether the key was usable.
  auto verifier = RsaUnlockVerifier(pemText);
  SetUnlockVerifier(verifier ? std::move(*verifier) : Verifier(RefuseEveryUnlock));
  return verifier.has_value();
}

std::optional<std::uint64_t> Machine::PowerCycles(int diskNumber) const {
  const NvmeFirmware* f = Firmware(diskNumber);
  if (!f) return std::nullopt;
  return f->Smart().powerCycles;
}

std::optional<SmartCounters> Machine::Smart(int diskNumber) const {
  const NvmeFirmware* f = Firmware(diskNumber);
  if (!f) return std::nullopt;
  return f->Smart();
}

std::optional<NvmeIdentity> Machine::DriveIdentity(int diskNumber) const {
  const NvmeFirmware* f = Firmware(diskNumber);
  if (!f) return std::nullopt;
  return f->Identity();
}

std::optional<bool> Machine::SlotPowered(int diskNumber) const {
  DiskSlot* disk = Slot(diskNumber);
  // Only a USB bridge model reports slot power; any other model, or a missing slot, gives an empty
  // result.
  const auto* bridge = disk ? dynamic_cast<const UsbBridge*>(disk->model.get()) : nullptr;
  if (!bridge) return std::nullopt;
  return bridge->SlotPowered();
}

}  // namespace vk::sim
