// The controller family's vendor-specific admin commands and Format NVM.
#include "controller/disk_device.h"
#include "platform/bytes.h"
#include "platform/nvme_command_set.h"

namespace vk::controller {

namespace sub = nvme::vendor_sub;
namespace sqe = nvme::sqe;

int DiskDevice::Vendor(std::uint8_t opcode, std::uint32_t cdw12, std::uint32_t cdw13, const std::uint8_t* write,
                       std::uint8_t* read, bool hasBuffer, std::uint32_t length) {
  if ((length != 0) != hasBuffer) return kBufferMismatch;
  SubmissionEntry command{};
  command[sqe::kOpcode] = opcode;
  bytes::StoreLe32(&command[sqe::Cdw(10)], length / 4);
  bytes::StoreLe32(&command[sqe::Cdw(12)], cdw12);
  bytes::StoreLe32(&command[sqe::Cdw(13)], cdw13);
  return Execute(write, read, hasBuffer, length, command, true, false, true);
}

int DiskDevice::ReadFlashId(std::span<std::uint8_t> out, std::uint32_t length, std::uint8_t variant) {
  if (out.size() < length) return kBufferMismatch;
  return Vendor(readOpcode_, sub::kFlashId, variant, nullptr, out.data(), out.data() != nullptr, length);
}

int DiskDevice::GetChallengeData(std::uint32_t sectors, std::span<std::uint8_t> out) {
  const std::uint64_t length = std::uint64_t{sectors} * 512;
  if (out.size() < length || length > 0xFFFFFFFFu) return kBufferMismatch;
  return Vendor(readOpcode_, sub::kChallenge, 0, nullptr, out.data(), out.data() != nullptr,
                static_cast<std::uint32_t>(length));
}

int DiskDevice::SendSignDataForUnlock(std::uint32_t sectors, std::span<const std::uint8_t> data) {
  const std::uint64_t length = std::uint64_t{sectors} * 512;
  if (data.size() < length || length > 0xFFFFFFFFu) return kBufferMismatch;
  return Vendor(writeOpcode_, sub::kSignedData, 0, data.data(), nullptr, data.data() != nullptr,
                static_cast<std::uint32_t>(length));
}

int DiskDevice::ChangeLsInfo(std::span<const std::uint8_t> record, std::uint32_t length) {
  if (record.size() < length) return kBufferMismatch;
  return Vendor(writeOpcode_, sub::kLsInfoChange, 0, record.data(), nullptr, record.data() != nullptr, length);
}

int DiskDevice::ClearSmart() { return Vendor(noDataOpcode_, sub::kClearSmart, 0, nullptr, nullptr, false, 0); }

int DiskDevice::Unformat(std::uint32_t nsid) {
  SubmissionEntry command{};
  command[sqe::kOpcode] = nvme::opcode::kFormatNvm;
  bytes::StoreLe32(&command[sqe::kNamespaceId], nsid);
  return SendNvmeCommand({}, 0, command, true);
}

}  // namespace vk::controller
