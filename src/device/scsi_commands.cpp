// SCSI requests over the platform's pass-through-direct request, and the
// SCSI commands the station builds on them.
#include <algorithm>
#include <cstring>

#include "device/device_handle.h"
#include "device/transfer_buffer.h"
#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/scsi_pass_through.h"

namespace vk::device {

namespace sptd = platform::sptd;

namespace {

// Fixed-format sense carrying only a sense key, for requests the system refused.
void SetRefusalSense(ScsiRequest& request, std::uint8_t senseKey) {
  // Clears the sense up to the shorter of the requested length and the array. 0x70 is the
  // fixed-format response code and byte 2 the key, and each is written only if the length reaches
  // it.
  const std::size_t n = std::min<std::size_t>(request.senseLength, request.sense.size());
  std::fill_n(request.sense.begin(), n, 0);
  if (n > 0) request.sense[0] = 0x70;
  if (n > 2) request.sense[2] = senseKey;
}

}  // namespace

// Holds requestMutex_ for the whole exchange and opens the handle only if it is closed, closing it
// again on the way out. The tunnel's Gpio calls already hold the mutex when their transfers reach
// here.
void DeviceHandle::ExecuteSrb(ScsiRequest& request, LockFailure onLockFailure) {
  const Lock lock(requestMutex_);
  const bool openedHere = !IsOpen();
  if (openedHere && !Open(onLockFailure)) {
    request.status = srb::kStatusError;
    return;
  }
  // Adapter inquiry and device reset are answered complete without reaching the device; any
  // command other than execute is an error.
  if (request.command == srb::kCommandInquiryAdapter || request.command == srb::kCommandResetDevice) {
    request.status = srb::kStatusComplete;
  } else if (request.command != srb::kCommandExecute) {
    request.status = srb::kStatusError;
  } else if (!(kindFlags_ & (KIND_PHYSICAL_DRIVE | KIND_VOLUME))) {
    // Found only through its SCSI port: there is no disk device to send it to.
    request.status = srb::kStatusNoDevice;
  } else {
    request.status = 0;
    // A caller's buffer off a page boundary travels through one that is on it.
    std::uint8_t* data = request.data;
    const bool bounce = request.dataLength > 0 && data && !IsTransferAligned(data);
    TransferBuffer aligned(bounce ? request.dataLength : 0);
    if (bounce) {
      if (!aligned) {
        request.status = srb::kStatusError;
        if (openedHere) Close();
        return;
      }
      // Data-out bytes go into the aligned copy before sending; data-in bytes come back after a
      // successful reply.
      if (!(request.flags & srb::kFlagDataIn)) std::copy_n(request.data, request.dataLength, aligned.data());
      data = aligned.data();
    }
    const sptd::Layout& layout = sptd::kNative;
    // Sized for kLayout64 while kNative's offsets and total are used, so kNative.total must not
    // exceed it. The block serves as both input and output.
    std::uint8_t block[sptd::kLayout64.total] = {};
    bytes::StoreLe16(block + sptd::kLengthField, layout.length);
    block[sptd::kTargetId] = request.target;
    block[sptd::kLun] = request.lun;
    // The CDB is clipped to kCdbSize, and the clipped length is both recorded and copied.
    const std::uint8_t cdbLength = std::min<std::uint8_t>(request.cdbLength, sptd::kCdbSize);
    block[sptd::kCdbLength] = cdbLength;
    block[sptd::kSenseInfoLength] = std::min<std::uint8_t>(request.senseLength, sptd::kSenseSize);
    block[sptd::kDataIn] = (request.flags & srb::kFlagDataIn) ? sptd::kDirectionIn : sptd::kDirectionOut;
    bytes::StoreLe32(block + sptd::kDataTransferLength, request.dataLength);
    bytes::StoreLe32(block + sptd::kTimeOutValue, timeoutSeconds_);
    bytes::StorePointer(block + layout.dataBuffer, data);
    // The system writes sense into this same block at senseOffset, where the check-condition
    // branch reads it.
    bytes::StoreLe32(block + layout.senseInfoOffsetField, layout.senseOffset);
    std::memcpy(block + layout.cdb, request.cdb.data(), cdbLength);

    const auto reply = Control(platform::ioctl::kScsiPassThroughDirect, block, static_cast<std::uint32_t>(layout.total),
                               block, static_cast<std::uint32_t>(layout.total));
    if (!reply.ok) {
      const bool badParameter = reply.error == platform::err::kInvalidParameter;
      // An invalid-parameter refusal becomes kStatusBufferTooBig with ILLEGAL REQUEST sense; any
      // other refusal becomes kStatusError with HARDWARE ERROR sense.
      request.status = badParameter ? srb::kStatusBufferTooBig : srb::kStatusError;
      SetRefusalSense(request, badParameter ? srb::kSenseKeyIllegalRequest : srb::kSenseKeyHardwareError);
    } else {
      if (bounce && (request.flags & srb::kFlagDataIn)) std::copy_n(data, request.dataLength, request.data);
      const std::uint8_t scsiStatus = block[sptd::kScsiStatus];
      request.targetStatus = scsiStatus;
      request.adapterStatus = 0;
      if (scsiStatus == sptd::kStatusGood) {
        request.status = srb::kStatusComplete;
      } else if (scsiStatus == sptd::kStatusCheckCondition) {
        // Copies no more than was asked for, than the block's sense area holds, or than the array
        // fits.
        const std::size_t n = std::min<std::size_t>({request.senseLength, sptd::kSenseSize, request.sense.size()});
        std::memcpy(request.sense.data(), block + layout.senseOffset, n);
        // An ATA status return descriptor without the error bit is a completed command.
        const bool ataOk = n > 21 && request.sense[8] == 0x09 && !(request.sense[21] & 0x01);
        // With n of 22 or more and sense[8] of 0x09, a sense[21] of 0x50 completes, while 0x51
        // there is an error.
        request.status = ataOk ? srb::kStatusComplete : srb::kStatusError;
      } else {
        request.status = srb::kStatusError;
      }
    }
  }
  // The bounce-allocation failure returns early and closes on its own path.
  if (openedHere) Close();
}

std::uint8_t DeviceHandle::RunScsi(std::uint8_t flags, std::uint32_t dataLength, std::uint8_t* data,
                                   std::span<const std::uint8_t> cdb, LockFailure onLockFailure) {
  ScsiRequest request;
  request.command = srb::kCommandExecute;
  // Port, target and LUN are narrowed to one byte each; ExecuteSrb later clips cdbLength to
  // kCdbSize.
  request.adapter = static_cast<std::uint8_t>(port_);
  request.target = static_cast<std::uint8_t>(target_);
  request.lun = static_cast<std::uint8_t>(lun_);
  request.flags = flags;
  request.dataLength = dataLength;
  request.data = data;
  request.senseLength = srb::kSenseLength;
  request.cdbLength = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
  ExecuteSrb(request, onLockFailure);
  return request.status;
}

bool DeviceHandle::Inquiry(std::span<std::uint8_t, 56> out) {
  alignas(kTransferAlignment) std::uint8_t data[56] = {};
  // INQUIRY with an allocation length of 0x38, the 56 bytes of the buffer; the aligned local
  // buffer needs no bounce copy.
  const std::uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, 0x38, 0x00};
  if (RunScsi(srb::kFlagDataIn, sizeof data, data, cdb, LockFailure::kKeepOpen) != srb::kStatusComplete) return false;
  std::copy(std::begin(data), std::end(data), out.begin());
  return true;
}

DeviceHandle::InquiryText DeviceHandle::InquiryStrings() {
  InquiryText text;
  std::uint8_t data[56] = {};
  if (!Inquiry(data)) return text;
  auto field = [&](std::size_t from, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(data + from), length);
  };
  // Peripheral type is the low five bits of byte 0; the removable bit is bit 7 of byte 1.
  text.peripheralType = data[0] & 0x1F;
  text.removable = (data[1] >> 7) & 1;
  text.vendor = field(8, 8);
  text.product = field(16, 16);
  text.revision = field(32, 4);
  // The fields are zero-terminated texts of fixed width.
  for (std::string* s : {&text.vendor, &text.product, &text.revision}) s->resize(std::strlen(s->c_str()));
  return text;
}

bool DeviceHandle::ReadCapacity16(std::uint64_t* blocks, std::uint32_t* blockLength) {
  alignas(kTransferAlignment) std::uint8_t data[32] = {};
  // READ CAPACITY(16): opcode 0x9E with service action 0x10, and byte 13 the allocation length of
  // 32.
  std::uint8_t cdb[16] = {0x9E, 0x10};
  cdb[13] = 0x20;
  const bool ok = RunScsi(srb::kFlagDataIn, sizeof data, data, cdb, LockFailure::kKeepOpen) == srb::kStatusComplete;
  // The reply starts with the last LBA, big-endian, followed by the block length at byte 8.
  std::uint64_t lastLba = ok ? bytes::LoadBe64(data) : 0;
  const std::uint32_t length = ok ? bytes::LoadBe32(data + 8) : 0;
  // The count is the last LBA plus one, e.g. 999 gives 1000; a last LBA of 0, and any failure,
  // gives 0.
  if (blocks) *blocks = lastLba > 0 ? lastLba + 1 : 0;
  // blockFactor_ changes only when the length is asked for; a failure leaves length 0 and so sets
  // it to 1.
  if (blockLength) {
    *blockLength = length;
    // A block shorter than 512 bytes would make every transfer length 0.
    blockFactor_ = length >= 512 ? static_cast<std::int32_t>(length / 512) : 1;
  }
  return ok;
}

bool DeviceHandle::Read10(std::uint32_t lba, std::uint32_t blockCount, std::span<std::uint8_t> buffer) {
  // Bytes to move are blocks times blockFactor_ times 512, e.g. 8 blocks of factor 8 are 32768
  // bytes; computed in 64 bits so the checks below see overflow.
  const std::uint64_t length = std::uint64_t{blockCount} * static_cast<std::uint32_t>(blockFactor_) * 512;
  // The CDB's transfer length is 16 bits, so at most 0xFFFF blocks.
  if (length > buffer.size() || length > 0xFFFFFFFFu || blockCount > 0xFFFF) return false;
  // The whole buffer is zeroed, so bytes past the transfer read 0.
  std::fill(buffer.begin(), buffer.end(), 0);
  std::uint8_t cdb[10] = {0x28, 0x04};
  bytes::StoreBe32(cdb + 2, lba);
  bytes::StoreBe16(cdb + 7, static_cast<std::uint16_t>(blockCount));
  return RunScsi(srb::kFlagDataIn, static_cast<std::uint32_t>(length), buffer.data(), cdb, LockFailure::kKeepOpen) ==
         srb::kStatusComplete;
}

namespace {
// 0xFFFFFF / 512 is 32767 whole sectors, so the largest length, 16776704, fits the 24 bits.
constexpr std::uint32_t kMaxBufferSectors = 0xFFFFFF / 512;  // the CDB's 24-bit length
}

bool DeviceHandle::ReadBuffer(std::uint8_t mode, std::uint8_t bufferId, std::uint32_t sectors,
                              std::span<std::uint8_t> buffer) {
  const std::uint64_t length = std::uint64_t{sectors} * 512;
  if (sectors > kMaxBufferSectors || length > buffer.size()) return false;
  std::fill(buffer.begin(), buffer.end(), 0);
  // READ BUFFER: byte 1 holds the mode, byte 2 the buffer id, and bytes 6 to 8 the length in
  // bytes.
  std::uint8_t cdb[10] = {0x3C, mode, bufferId};
  bytes::StoreBe24(cdb + 6, static_cast<std::uint32_t>(length));
  return RunScsi(srb::kFlagDataIn, static_cast<std::uint32_t>(length), buffer.data(), cdb, LockFailure::kKeepOpen) ==
         srb::kStatusComplete;
}

bool DeviceHandle::WriteBuffer(std::uint8_t mode, std::uint8_t bufferId, std::uint32_t sectors,
                               std::span<const std::uint8_t> buffer) {
  const std::uint64_t length = std::uint64_t{sectors} * 512;
  if (sectors > kMaxBufferSectors || length > buffer.size()) return false;
  // WRITE BUFFER, laid out as READ BUFFER; unlike the reads, it passes LockFailure::kClose.
  std::uint8_t cdb[10] = {0x3B, mode, bufferId};
  bytes::StoreBe24(cdb + 6, static_cast<std::uint32_t>(length));
  // The pass-through only reads the buffer for a data-out transfer.
  return RunScsi(srb::kFlagDataOut, static_cast<std::uint32_t>(length), const_cast<std::uint8_t*>(buffer.data()), cdb,
                 LockFailure::kClose) == srb::kStatusComplete;
}

}  // namespace vk::device
