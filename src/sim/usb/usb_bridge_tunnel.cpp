// A tunnel bridge's exchanges. Every exchange starts with the command block
// (WRITE BUFFER, buffer 0). An NVMe command then takes its data phase on
// buffer 1 (WRITE BUFFER for host-to-device opcodes, READ BUFFER for
// device-to-host ones, a READ BUFFER whose content means nothing for the
// others), runs on the drive, and ends with the status block (READ BUFFER,
// buffer 2). A GPIO request ends with its block on buffer 1: written for a set
// request, read for a query. Anything else is out of order: CHECK CONDITION,
// ILLEGAL REQUEST, COMMAND SEQUENCE ERROR, and the exchange starts over.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/nvme_command_set.h"
#include "sim/reply_garble.h"
#include "sim/usb_bridge.h"

namespace vk::sim {

namespace {

namespace tb = tunnel;

constexpr std::uint8_t kInvalidFieldInCdb = 0x24;
constexpr std::uint8_t kInvalidFieldInParameters = 0x26;
constexpr std::uint8_t kSequenceError = 0x2C;

bool IsGpioSet(std::uint8_t code) { return code == tb::kGpioSlotPower || code == tb::kGpioPowerPrepare; }
bool IsGpioQuery(std::uint8_t code) {
  return code == tb::kGpioBridgeQuery || code == tb::kGpioPortId || code == tb::kGpioStatus;
}

// The transfer a READ/WRITE BUFFER asks for: mode, buffer id and the CDB's
// length, which must be whole sectors the data buffer holds.
struct BufferRequest {
  bool valid = false;
  std::uint8_t mode = 0;
  std::uint8_t bufferId = 0;
  std::size_t length = 0;
};

BufferRequest Parse(std::span<const std::uint8_t> cdb, std::size_t bufferSize) {
  BufferRequest r;
  if (cdb.size() < 10) return r;
  r.mode = cdb[1];
  r.bufferId = cdb[2];
  r.length = bytes::LoadBe24(&cdb[6]);
  r.valid = r.length <= bufferSize && r.length % tb::kSector == 0 && bytes::LoadBe24(&cdb[3]) == 0;
  return r;
}

}  // namespace

ScsiReply UsbBridge::Refuse(std::uint8_t asc) {
  phase_ = Phase::Idle;
  return CheckCondition(sense_key::kIllegalRequest, asc, 0x00);
}

ScsiReply UsbBridge::WriteBuffer(const ScsiCommand& command) {
  if (!Tunnel()) return ScsiDisk::WriteBuffer(command);
  const BufferRequest r = Parse(command.cdb, command.dataOut.size());
  if (r.mode != tb::kMode || !r.valid) return Refuse(kInvalidFieldInCdb);
  const auto data = command.dataOut.first(r.length);
  if (r.bufferId == tb::kCommandBuffer) {
    if (phase_ != Phase::Idle) return Refuse(kSequenceError);
    return CommandBlock(data);
  }
  if (r.bufferId != tb::kDataBuffer) return Refuse(kInvalidFieldInCdb);
  if (phase_ == Phase::GpioSet) return GpioSet(data);
  if (phase_ != Phase::NvmeDataOut) return Refuse(kSequenceError);
  std::vector<std::uint8_t> copy(data.begin(), data.end());  // the drive's view of the data
  return NvmeData(copy);
}

ScsiReply UsbBridge::ReadBuffer(const ScsiCommand& command) {
  if (!Tunnel()) return ScsiDisk::ReadBuffer(command);
  const BufferRequest r = Parse(command.cdb, command.dataIn.size());
  if (r.mode != tb::kMode || !r.valid) return Refuse(kInvalidFieldInCdb);
  const auto out = command.dataIn.first(r.length);
  if (r.bufferId == tb::kStatusBuffer) {
    if (phase_ != Phase::NvmeStatus) return Refuse(kSequenceError);
    return StatusBlock(out);
  }
  if (r.bufferId != tb::kDataBuffer) return Refuse(kInvalidFieldInCdb);
  switch (phase_) {
    case Phase::GpioQuery: return GpioQuery(out);
    case Phase::NvmeDataIn:
      std::fill(out.begin(), out.end(), 0);
      return NvmeData(out);
    case Phase::NvmeNoData: {
      if (out.size() != tb::kBlockSize) return Refuse(kInvalidFieldInCdb);
      std::fill(out.begin(), out.end(), 0);
      ScsiReply reply = NvmeData({});
      reply.transferred = static_cast<std::uint32_t>(out.size());
      return reply;
    }
    default: return Refuse(kSequenceError);
  }
}

ScsiReply UsbBridge::CommandBlock(std::span<const std::uint8_t> block) {
  if (block.size() != tb::kBlockSize) return Refuse(kInvalidFieldInCdb);
  queueOrCode_ = block[tb::kQueueOrCode];
  if (queueOrCode_ <= 1) {
    std::copy_n(block.begin() + tb::kSubmission, tb::kSubmissionSize, submission_.begin());
    const std::uint8_t opcode = submission_[0];
    phase_ = platform::nvme::SendsData(opcode)      ? Phase::NvmeDataOut
             : platform::nvme::ReceivesData(opcode) ? Phase::NvmeDataIn
                                                    : Phase::NvmeNoData;
  } else if (IsGpioSet(queueOrCode_)) {
    phase_ = Phase::GpioSet;
  } else if (IsGpioQuery(queueOrCode_)) {
    phase_ = Phase::GpioQuery;
  } else {
    return Refuse(kInvalidFieldInParameters);
  }
  return {};
}

ScsiReply UsbBridge::NvmeData(std::span<std::uint8_t> data) {
  phase_ = Phase::NvmeStatus;
  const Submission submission(submission_);
  // An absent drive, or a command the bridge cannot carry, gets no completion.
  completionValid_ = firmware_ && DriveAnswers() &&
                     (bridge_.vendorRead || submission_[0] != nvme_op::kVendorRead);
  completion_ = {};
  if (completionValid_) {
    // A drive that lost its power meanwhile never completes the command.
    const auto completion = firmware_->Execute(queueOrCode_, submission, data);
    completionValid_ = completion.has_value();
    if (completion) completion_ = *completion;
    if (completionValid_) GarbleNvmeData(faults_, RequestKind::PassThrough, submission, completion_, data, {});
  }
  return {0, {}, static_cast<std::uint32_t>(data.size())};
}

ScsiReply UsbBridge::StatusBlock(std::span<std::uint8_t> out) {
  phase_ = Phase::Idle;
  if (out.size() != tb::kBlockSize) return Refuse(kInvalidFieldInCdb);
  std::fill(out.begin(), out.end(), 0);
  std::memcpy(out.data(), tb::kNvmeSignature, 4);
  if (completionValid_) {
    out[tb::kStatusValid] = tb::kValidBit;
    std::uint8_t* c = &out[tb::kStatusCompletion];
    namespace cqe = platform::nvme::cqe;
    bytes::StoreLe32(c + cqe::kDw0, completion_.dw0);
    bytes::StoreLe16(c + cqe::kQueueId, queueOrCode_);
    std::memcpy(c + cqe::kCommandId, &submission_[platform::nvme::sqe::kCommandId], 2);
    bytes::StoreLe16(c + cqe::kStatus, platform::nvme::StatusWord(completion_.status));
  }
  GarbleStatusBlock(faults_, out);
  return {0, {}, static_cast<std::uint32_t>(out.size())};
}

ScsiReply UsbBridge::GpioSet(std::span<const std::uint8_t> block) {
  if (block.size() != tb::kBlockSize || std::memcmp(block.data(), tb::kGpioSignature, 4) != 0) {
    return Refuse(kInvalidFieldInParameters);
  }
  const std::uint16_t value = bytes::LoadLe16(&block[tb::kGpioValue]);
  if (queueOrCode_ == tb::kGpioSlotPower) {
    if (value > 1) return Refuse(kInvalidFieldInParameters);
    SetSlotPower(value == 1);
  }
  phase_ = Phase::Idle;
  return {};
}

ScsiReply UsbBridge::GpioQuery(std::span<std::uint8_t> out) {
  if (out.size() != tb::kSector && out.size() != tb::kBlockSize) return Refuse(kInvalidFieldInCdb);
  phase_ = Phase::Idle;
  std::fill(out.begin(), out.end(), 0);
  std::memcpy(out.data(), tb::kGpioSignature, 4);
  switch (queueOrCode_) {
    case tb::kGpioBridgeQuery: out[tb::kGpioByte] = bridge_.bridgeId; break;
    case tb::kGpioPortId:
      out[tb::kGpioByte] = bridge_.boardPort;
      std::memcpy(&out[tb::kPortSignatureAt], tb::kPortSignature, 4);
      bytes::StoreLe32(&out[tb::kPortValue], bridge_.portId.value_or(static_cast<std::uint32_t>(Config().number)));
      break;
    default:  // the slot status
      out[tb::kGpioByte] = static_cast<std::uint8_t>((power_ ? tb::kStatusSlotPower : 0) |
                                                     (bridge_.slotOccupied ? tb::kStatusSlotOccupied : 0));
      bytes::StoreText(&out[tb::kLocationText], tb::kLocationTextSize, bridge_.locationText);
      break;
  }
  GarbleGpioReply(faults_, queueOrCode_, out);
  return {0, {}, static_cast<std::uint32_t>(out.size())};
}

}  // namespace vk::sim
