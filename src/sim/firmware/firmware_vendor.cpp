// The vendor's admin commands of the drive's firmware: the flash ID page, the
// LS info change and Clear SMART. The unlock is in firmware_unlock.cpp.
#include <algorithm>

#include "sim/flash_id_page.h"
#include "sim/nvme_firmware.h"

namespace vk::sim {

namespace {

// The bytes a vendor command moves: CDW10 counts dwords; never past the data area.
std::size_t TransferLength(Submission s, std::size_t area) {
  // Example: a CDW10 of 128 gives 512 bytes, cut down to the area's size if that is smaller; the
  // 64-bit product cannot overflow.
  return static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{Cdw(s, 10)} * 4, area));
}

}  // namespace

NvmeCompletion NvmeFirmware::Vendor(Submission s, std::span<std::uint8_t> data) {
  const std::uint32_t sub = Cdw(s, 12);
  // Each vendor handler sees only the bytes that CDW10 asks for, never the whole buffer.
  const std::span<std::uint8_t> moved = data.first(TransferLength(s, data.size()));
  switch (OpcodeOf(s)) {
    case nvme_op::kVendorRead:
      if (sub == vendor_sub::kFlashId) return FlashId(s, moved);
      if (sub == vendor_sub::kChallenge) return Challenge(moved);
      break;
    case nvme_op::kVendorWrite:
      if (sub == vendor_sub::kLsInfoChange) return LsInfoChange(moved);
      if (sub == vendor_sub::kSignedData) return SignedData(moved);
      break;
    case nvme_op::kVendorNoData:
      if (sub == vendor_sub::kClearSmart) return ClearSmart();
      break;
    default: break;
  }
  // Unknown subcommands, and known ones sent under the wrong opcode, are refused as an invalid
  // field.
  return {nvme_status::kInvalidField, 0};
}

NvmeCompletion NvmeFirmware::FlashId(Submission s, std::span<std::uint8_t> data) const {
  const std::uint32_t variant = Cdw(s, 13);
  // Only variants 0 and 1 exist.
  if (variant > 1) return {nvme_status::kInvalidField, 0};
  std::array<std::uint8_t, kFlashIdPageSize> page;
  {
    std::lock_guard lock(mutex_);
    page = FlashIdPage(runMode_, controllerModel_, static_cast<std::uint8_t>(variant));
  }
  std::copy_n(page.begin(), std::min(page.size(), data.size()), data.begin());
  return {nvme_status::kSuccess, 0};
}

NvmeCompletion NvmeFirmware::LsInfoChange(std::span<const std::uint8_t> data) {
  if (data.size() < ls_info::kSize) return {nvme_status::kInvalidField, 0};
  ls_info::Record record;
  std::copy_n(data.begin(), ls_info::kSize, record.begin());
  // The digest is checked before the lock is taken. The record is kept as the last one seen
  // whether or not it is later accepted.
  const bool sealed = ls_info::DigestMatches(record);
  IdentityWritten observer;
  {
    std::lock_guard lock(mutex_);
    lastLsInfo_ = record;
    // Only the in-system-programming firmware takes a new identity.
    if (runMode_ != run_mode::kIsp) return {nvme_status::kNotIspMode, 0};
    if (!sealed) return {nvme_status::kDigestMismatch, 0};
    ls_info::Apply(record, identity_);
    acceptedLsInfo_ = record;
    // The observer is copied under the lock and called after the lock is released, so it can call
    // back into the firmware without blocking on mutex_.
    observer = identityWritten_;
  }
  if (observer) observer(record);
  return {nvme_status::kSuccess, 0};
}

NvmeCompletion NvmeFirmware::ClearSmart() {
  std::lock_guard lock(mutex_);
  // A locked drive refuses Clear SMART until SignedData unlocks it.
  if (locked_) return {nvme_status::kLocked, 0};
  smart_ = SmartCounters{0, 0, 0, 0, 0};
  return {nvme_status::kSuccess, 0};
}

}  // namespace vk::sim
