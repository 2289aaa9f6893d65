// The controller family's vendor-specific admin commands and Format NVM.
#include "controller/disk_device.h"
#include "platform/bytes.h"
#include "platform/nvme_command_set.h"

namespace vk::controller {

namespace sub = nvme::vendor_sub;
namespace sqe = nvme::sqe;

namespace {
// Returned before anything is sent.
CommandResult Mismatch() { return CommandResult::Failed(CommandOutcome::kBufferMismatch); }
}  // namespace

CommandResult DiskDevice::Vendor(std::uint8_t opcode, std::uint32_t cdw12, std::uint32_t cdw13,
                                 const std::uint8_t* write, std::uint8_t* read, std::uint32_t length) {
  const bool hasBuffer = write != nullptr || read != nullptr;
  // A length needs a buffer and a buffer needs a length: ClearSmart passes neither, and the others
  // pass one.
  if ((length != 0) != hasBuffer) return Mismatch();
  SubmissionEntry command{};
  command[sqe::kOpcode] = opcode;
  // cdw10 holds the length in dwords counted from one, unlike GetLogPage's zero-based count, so
  // 1536 bytes give 384. cdw12 holds the sub-command and cdw13 its argument; the namespace stays
  // 0.
  bytes::StoreLe32(&command[sqe::Cdw(10)], length / 4);
  bytes::StoreLe32(&command[sqe::Cdw(12)], cdw12);
  bytes::StoreLe32(&command[sqe::Cdw(13)], cdw13);
  return Execute(write, read, length, command, kVendorRoute);
}

CommandResult DiskDevice::ReadFlashId(std::span<std::uint8_t> out, std::uint32_t length, std::uint8_t variant) {
  if (out.size() < length) return Mismatch();
  // `variant` travels in cdw13.
  return Vendor(readOpcode_, sub::kFlashId, variant, nullptr, out.data(), length);
}

CommandResult DiskDevice::GetChallengeData(std::uint32_t sectors, std::span<std::uint8_t> out) {
  // Multiplied in 64 bits so a large sector count cannot wrap; a length past 32 bits is refused.
  // One sector is 512 bytes.
  const std::uint64_t length = std::uint64_t{sectors} * 512;
  if (out.size() < length || length > 0xFFFFFFFFu) return Mismatch();
  return Vendor(readOpcode_, sub::kChallenge, 0, nullptr, out.data(), static_cast<std::uint32_t>(length));
}

CommandResult DiskDevice::SendSignDataForUnlock(std::uint32_t sectors, std::span<const std::uint8_t> data) {
  const std::uint64_t length = std::uint64_t{sectors} * 512;
  if (data.size() < length || length > 0xFFFFFFFFu) return Mismatch();
  // Sent with the write opcode, so the data only goes out.
  return Vendor(writeOpcode_, sub::kSignedData, 0, data.data(), nullptr, static_cast<std::uint32_t>(length));
}

CommandResult DiskDevice::ChangeLsInfo(std::span<const std::uint8_t> record, std::uint32_t length) {
  if (record.size() < length) return Mismatch();
  return Vendor(writeOpcode_, sub::kLsInfoChange, 0, record.data(), nullptr, length);
}

// With no data, both null buffers and length 0 pass Vendor's check.
CommandResult DiskDevice::ClearSmart() { return Vendor(noDataOpcode_, sub::kClearSmart, 0, nullptr, nullptr, 0); }

CommandResult DiskDevice::Unformat(std::uint32_t nsid) {
  // Only the opcode and namespace are set; cdw10 stays zero, which means LBA format 0 and no
  // secure erase. The command goes on the admin queue through SendNvmeCommand, which also accepts
  // vendor success.
  SubmissionEntry command{};
  command[sqe::kOpcode] = nvme::opcode::kFormatNvm;
  bytes::StoreLe32(&command[sqe::kNamespaceId], nsid);
  return SendNvmeCommand({}, 0, command, device::NvmeQueue::kAdmin);
}

}  // namespace vk::controller
