/*
 * Implements the plain SCSI disk model. ExecuteScsi dispatches on the opcode to TEST UNIT READY,
 * INQUIRY, READ CAPACITY (10 and 16) and READ (10), each answered from the disk configuration.
 * READ BUFFER, WRITE BUFFER and every other opcode get the invalid-opcode check condition. Replies
 * that return data go through Deliver, which clamps them to both the allocation length and the
 * caller's buffer. The miniport entry point always refuses.
 */
#include "sim/scsi_disk.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bytes.h"
#include "platform/scsi_pass_through.h"
#include "sim/sim_errors.h"

namespace vk::sim {

namespace {

// INVALID FIELD IN CDB: the command exists but its CDB is too short or odd.
ScsiReply InvalidField() { return CheckCondition(sense_key::kIllegalRequest, 0x24, 0x00); }

// Copies what fits in both the allocation length and the caller's buffer.
ScsiReply Deliver(std::span<const std::uint8_t> data, std::uint32_t allocation, std::span<std::uint8_t> out) {
  // For example, a 36-byte inquiry with an allocation of 255 into a 16-byte buffer delivers 16
  // bytes and reports 16 transferred.
  const std::size_t n = std::min({data.size(), static_cast<std::size_t>(allocation), out.size()});
  if (n > 0) std::memcpy(out.data(), data.data(), n);
  return {platform::sptd::kStatusGood, {}, static_cast<std::uint32_t>(n)};
}

// Filling with spaces first leaves any width the text does not cover space-padded, which SCSI
// ASCII fields use.
void PadText(std::uint8_t* p, std::size_t width, const std::string& text) {
  std::memset(p, ' ', width);
  bytes::StoreText(p, width, text);
}

}  // namespace

ScsiReply ScsiDisk::ExecuteScsi(const ScsiCommand& command) {
  // An empty CDB has no opcode, so it is answered as an invalid opcode rather than read out of
  // range.
  if (command.cdb.empty()) return InvalidOpcode();
  switch (command.cdb[0]) {
    case scsi_op::kTestUnitReady: return TestUnitReady(command);
    case scsi_op::kInquiry: return Inquiry(command);
    case scsi_op::kReadCapacity10: return ReadCapacity10(command);
    case scsi_op::kRead10: return Read10(command);
    case scsi_op::kReadBuffer: return ReadBuffer(command);
    case scsi_op::kWriteBuffer: return WriteBuffer(command);
    case scsi_op::kServiceActionIn16:
      // This branch needs a full 16-byte CDB whose service action, in the low 5 bits of byte 1,
      // selects READ CAPACITY (16). That guarantee is what keeps ReadCapacity16's read of
      // cdb[10..13] in range.
      if (command.cdb.size() >= 16 && (command.cdb[1] & 0x1F) == scsi_op::kReadCapacity16Action)
        return ReadCapacity16(command);
      return Other(command);
    default: return Other(command);
  }
}

// The base model has no NVMe side, so every miniport call fails with kInvalidFunction.
MiniportReply ScsiDisk::ExecuteMiniport(const MiniportCall&) {
  MiniportReply reply;
  reply.error = err::kInvalidFunction;
  return reply;
}

ScsiReply ScsiDisk::TestUnitReady(const ScsiCommand&) { return {}; }

ScsiReply ScsiDisk::Inquiry(const ScsiCommand& command) {
  const auto& cdb = command.cdb;
  if (cdb.size() < 6) return InvalidField();
  if (cdb[1] & 0x01) return InvalidField();  // no vital product data pages yet
  std::array<std::uint8_t, kInquiryLength> data{};
  FillInquiry(data);
  // The allocation length is the big-endian value in CDB bytes 3 and 4.
  return Deliver(data, bytes::LoadBe16(&cdb[3]), command.dataIn);
}

void ScsiDisk::FillInquiry(std::span<std::uint8_t, kInquiryLength> data) const {
  const InquiryData& q = config_.inquiry;
  data[0] = static_cast<std::uint8_t>(q.peripheralType & 0x1F);
  data[1] = q.removable ? 0x80 : 0x00;
  data[2] = 0x06;  // the command set version disks report today
  data[3] = 0x02;  // response data format
  // The additional length counts the bytes after byte 4.
  data[4] = static_cast<std::uint8_t>(kInquiryLength - 5);
  PadText(&data[8], 8, q.vendor);
  PadText(&data[16], 16, q.product);
  PadText(&data[32], 4, q.revision);
}

ScsiReply ScsiDisk::ReadCapacity10(const ScsiCommand& command) {
  if (command.cdb.size() < 10) return InvalidField();
  std::array<std::uint8_t, 8> data{};
  // The last LBA is capacity − 1. A capacity of 0 reports 0 rather than wrapping.
  const std::uint64_t last = config_.capacityBlocks == 0 ? 0 : config_.capacityBlocks - 1;
  // A last LBA beyond 32 bits is reported as 0xFFFFFFFF, the SCSI signal to use READ CAPACITY (16)
  // instead.
  bytes::StoreBe32(&data[0], last > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(last));
  bytes::StoreBe32(&data[4], config_.blockLength);
  // This command has no allocation field in its CDB, so all 8 bytes are offered.
  return Deliver(data, static_cast<std::uint32_t>(data.size()), command.dataIn);
}

ScsiReply ScsiDisk::ReadCapacity16(const ScsiCommand& command) {
  const auto& cdb = command.cdb;
  std::array<std::uint8_t, 32> data{};
  bytes::StoreBe64(&data[0], config_.capacityBlocks == 0 ? 0 : config_.capacityBlocks - 1);
  bytes::StoreBe32(&data[8], config_.blockLength);
  // The allocation length is the big-endian value in CDB bytes 10 to 13.
  return Deliver(data, bytes::LoadBe32(&cdb[10]), command.dataIn);
}

ScsiReply ScsiDisk::Read10(const ScsiCommand& command) {
  const auto& cdb = command.cdb;
  if (cdb.size() < 10) return InvalidField();
  const std::uint64_t lba = bytes::LoadBe32(&cdb[2]);
  const std::uint64_t count = bytes::LoadBe16(&cdb[7]);
  // The LBA and count fit easily in 64 bits, so the sum cannot wrap. With a capacity of 1000, LBA
  // 990 with 10 blocks passes, while 11 blocks gets LBA OUT OF RANGE.
  if (lba + count > config_.capacityBlocks) {
    return CheckCondition(sense_key::kIllegalRequest, 0x21, 0x00);  // LBA out of range
  }
  const std::uint64_t wanted = count * config_.blockLength;
  // A buffer smaller than the request receives only what fits.
  const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, command.dataIn.size()));
  // Each block gets the pattern for its own LBA. For example, with 512-byte blocks and a 1000-byte
  // buffer, LBA n gets 512 bytes, LBA n+1 gets 488, and 1000 are reported transferred.
  for (std::size_t done = 0; done < total; done += config_.blockLength) {
    const std::size_t n = std::min<std::size_t>(config_.blockLength, total - done);
    FillReadPattern(lba + done / config_.blockLength, command.dataIn.subspan(done, n));
  }
  return {platform::sptd::kStatusGood, {}, static_cast<std::uint32_t>(total)};
}

ScsiReply ScsiDisk::ReadBuffer(const ScsiCommand&) { return InvalidOpcode(); }
ScsiReply ScsiDisk::WriteBuffer(const ScsiCommand&) { return InvalidOpcode(); }
ScsiReply ScsiDisk::Other(const ScsiCommand&) { return InvalidOpcode(); }

}  // namespace vk::sim
