/*
 * Handles a SCSI pass-through request with a direct data buffer. It copies one native-layout block
 * and validates its length field, CDB length, sense area, data pointer, transfer size and
 * alignment. The CDB then goes to the model under the disk mutex, unless an armed fault supplies
 * the status and sense instead. The block is updated with the status, the clamped transfer count
 * and the sense length actually copied. It is written back, followed by the sense bytes at the
 * caller's offset.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/scsi_pass_through.h"
#include "sim/stack_requests.h"

namespace vk::sim {

namespace {

namespace sptd = platform::sptd;

// Only the four standard CDB sizes pass, so cdb[0] always exists for the fault lookup below.
bool ValidCdbLength(std::uint8_t n) { return n == 6 || n == 10 || n == 12 || n == 16; }

}  // namespace

platform::IoResult PassThroughRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock) {
  const sptd::Layout& layout = sptd::kNative;
  // Both buffers must hold at least one whole native block.
  if (!request.in || !request.out || request.inLength < layout.length || request.outLength < layout.length) {
    return Fail(platform::err::kInvalidParameter);
  }
  // The block is read whole before anything is written: input and output may
  // be the same buffer.
  std::array<std::uint8_t, 64> block{};
  static_assert(sptd::kLayout64.length <= 64 && sptd::kLayout32.length <= 64);
  std::memcpy(block.data(), request.in, layout.length);

  // A block whose own length field names a different layout size is refused.
  if (bytes::LoadLe16(&block[sptd::kLengthField]) != layout.length) return Fail(platform::err::kInvalidParameter);
  const std::uint8_t cdbLength = block[sptd::kCdbLength];
  if (!ValidCdbLength(cdbLength)) return Fail(platform::err::kInvalidParameter);
  const std::uint8_t senseLength = block[sptd::kSenseInfoLength];
  const std::uint32_t senseOffset = bytes::LoadLe32(&block[layout.senseInfoOffsetField]);
  // Checked in 64 bits. For example, an offset of 0xFFFFFFF0 with 32 sense bytes would wrap in 32
  // bits, but here it correctly fails against outLength.
  if (senseLength > 0 && std::uint64_t{senseOffset} + senseLength > request.outLength) {
    return Fail(platform::err::kInvalidParameter);
  }
  const std::uint32_t transferLength = bytes::LoadLe32(&block[sptd::kDataTransferLength]);
  // The data buffer is an address in the caller's memory, read out of the block itself.
  auto* data = static_cast<std::uint8_t*>(bytes::LoadPointer(&block[layout.dataBuffer]));
  if (transferLength > 0 && !data) return Fail(platform::err::kNoAccess);
  if (transferLength > disk.Config().maxTransfer) return Fail(platform::err::kInvalidParameter);
  // Any address bit inside alignmentMask rejects the buffer. With a mask of 3, the buffer must be
  // 4-byte aligned.
  if (transferLength > 0 && (reinterpret_cast<std::uintptr_t>(data) & disk.Config().alignmentMask) != 0) {
    return Fail(platform::err::kInvalidParameter);
  }

  const std::uint32_t timeout = bytes::LoadLe32(&block[sptd::kTimeOutValue]);
  const std::span<const std::uint8_t> cdb(&block[layout.cdb], cdbLength);

  ScsiReply reply;
  if (auto fault = disk.faults.Take(RequestKind::PassThrough, cdb[0])) {
    if (fault->effect != FaultEffect::ScsiStatus) return FailByFault(*fault, timeout, disk, clock);
    reply.status = fault->scsiStatus;
    reply.sense = fault->sense;
  } else {
    ScsiCommand command;
    command.cdb = cdb;
    if (transferLength > 0) {
      // Only kDirectionIn maps to dataIn. Any other direction byte with a nonzero length is
      // treated as data out.
      if (block[sptd::kDataIn] == sptd::kDirectionIn) {
        command.dataIn = {data, transferLength};
      } else {
        command.dataOut = {data, transferLength};
      }
    }
    std::lock_guard lock(disk.mutex);
    reply = disk.model->ExecuteScsi(command);
  }

  block[sptd::kScsiStatus] = reply.status;
  // The model may report more than was asked for, so the count written back never exceeds the
  // requested length.
  bytes::StoreLe32(&block[sptd::kDataTransferLength], std::min(reply.transferred, transferLength));
  // The sense is cut to the caller's senseLength, and the length byte is rewritten to the number
  // of bytes actually copied.
  const std::size_t senseBytes = std::min<std::size_t>(senseLength, reply.sense.size());
  block[sptd::kSenseInfoLength] = static_cast<std::uint8_t>(senseBytes);
  std::memcpy(request.out, block.data(), layout.length);
  if (senseBytes > 0) std::memcpy(request.out + senseOffset, reply.sense.data(), senseBytes);
  // The returned size is the layout's total, capped at the caller's output length.
  return Done(static_cast<std::uint32_t>(std::min<std::size_t>(request.outLength, layout.total)));
}

}  // namespace vk::sim
