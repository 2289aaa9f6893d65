/*
 * Answers an NVMe miniport request against a disk slot. It first checks the record's header
 * length, signature, control code, the length fields and the data direction against the caller's
 * buffers. Then it copies the input into a working record that is large enough for the return
 * length. Unless an armed fault answers first, the model runs the submission under the disk mutex.
 * Plain commands may have their data garbled. Finally the completion entry is written into the
 * record, and the first ReturnBufferLen bytes are copied out.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/nvme_command_set.h"
#include "platform/nvme_miniport_record.h"
#include "sim/reply_garble.h"
#include "sim/sim_errors.h"
#include "sim/stack_requests.h"

namespace vk::sim {

namespace {

namespace rec = platform::nvme_record;
namespace cqe = platform::nvme::cqe;

// Zeroes the whole completion area first, so any field not set below reads zero. The queue id is
// cut to 16 bits. The command id is copied as raw bytes from the submission, so the host can match
// the completion to its command. The static_assert ties the completion's status field to the
// record's own status offset, so the status written here is also the one found at rec::kStatus.
void WriteCompletion(std::vector<std::uint8_t>& record, std::uint32_t queueId,
                     std::span<const std::uint8_t, 64> submission, const NvmeCompletion& completion) {
  std::uint8_t* c = record.data() + rec::kCompletion;
  std::memset(c, 0, rec::kCompletionSize);
  bytes::StoreLe32(c + cqe::kDw0, completion.dw0);
  bytes::StoreLe16(c + cqe::kQueueId, static_cast<std::uint16_t>(queueId));
  std::memcpy(c + cqe::kCommandId, &submission[platform::nvme::sqe::kCommandId], 2);
  static_assert(rec::kCompletion + cqe::kStatus == rec::kStatus);
  bytes::StoreLe16(c + cqe::kStatus, platform::nvme::StatusWord(completion.status));
}

}  // namespace

platform::IoResult MiniportRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock) {
  if (!disk.model->AnswersMiniport()) return Fail(err::kInvalidFunction);
  const std::uint8_t* in = request.in;
  // A null or short input is rejected before any header field is read from it.
  if (!in || request.inLength < rec::kRecordBase) return Fail(platform::err::kInvalidParameter);
  if (bytes::LoadLe32(in + rec::kHeaderLength) != rec::kHeaderLengthValue) {
    return Fail(platform::err::kInvalidParameter);
  }
  const bool plain = std::memcmp(in + rec::kSignature, rec::kPlainSignature, 8) == 0;
  const bool control = std::memcmp(in + rec::kSignature, rec::kControlSignature, 8) == 0;
  if (!plain && !control) return Fail(platform::err::kInvalidParameter);
  const std::uint32_t controlCode = bytes::LoadLe32(in + rec::kControlCode);
  // A plain record must carry the one plain command code. A control record may carry any code, and
  // that code goes to the model unchanged in the call.
  if (plain && controlCode != rec::kPlainCommandCode) return Fail(platform::err::kInvalidParameter);

  const std::uint32_t dataLength = bytes::LoadLe32(in + rec::kDataBufferLen);
  const std::uint32_t metaLength = bytes::LoadLe32(in + rec::kMetaDataLen);
  const std::uint32_t returnLength = bytes::LoadLe32(in + rec::kReturnBufferLen);
  // DataBufferLen counts data and metadata; MetaDataLen is the metadata part of it.
  const std::uint64_t expectedLength = std::uint64_t{dataLength} + rec::kLengthBias;
  // The sum is done in 64 bits. For example, a DataBufferLen of 4096 needs a Length field of
  // exactly 4096 + kLengthBias. Keeping metaLength no larger than dataLength also keeps dataOnly
  // below from wrapping.
  if (bytes::LoadLe32(in + rec::kLength) != expectedLength || metaLength > dataLength) {
    return Fail(platform::err::kInvalidParameter);
  }
  // The caller's output must hold every byte the record asks to return, and it may be null only
  // when nothing is returned.
  if (returnLength > request.outLength || (returnLength > 0 && !request.out)) {
    return Fail(platform::err::kInvalidParameter);
  }
  const std::uint32_t direction = bytes::LoadLe32(in + rec::kDirection);
  const bool toDevice = direction == rec::kDirectionToDevice || direction == rec::kDirectionBoth;
  // Data going to the device must really be present in the input, after the record base.
  if (toDevice && request.inLength < rec::kRecordBase + std::uint64_t{dataLength}) {
    return Fail(platform::err::kInvalidParameter);
  }

  // The driver works on one buffer holding the input, and returns its first
  // ReturnBufferLen bytes; the data area (the metadata after it) ends where
  // that buffer ends.
  std::vector<std::uint8_t> record(std::max<std::size_t>(request.inLength, returnLength), 0);
  std::memcpy(record.data(), in, request.inLength);
  const std::uint64_t dataOnly = std::uint64_t{dataLength} - metaLength;
  // The data area ends at kData + dataOnly, but it is clamped to the working record. A record
  // shorter than that gives the model a shorter span.
  const std::size_t dataEnd = std::min<std::uint64_t>(rec::kData + dataOnly, record.size());
  const std::span<std::uint8_t> data(record.data() + rec::kData, dataEnd - rec::kData);
  // What the data area held before the drive wrote it, for a reply cut short.
  const std::span<const std::uint8_t> before(in + rec::kData, std::min<std::size_t>(request.inLength, dataEnd) - rec::kData);
  std::array<std::uint8_t, rec::kSubmissionSize> submission;
  std::memcpy(submission.data(), record.data() + rec::kSubmission, submission.size());

  MiniportCall call{control, controlCode, bytes::LoadLe32(in + rec::kQueueId), submission, data};
  const std::uint32_t timeout = bytes::LoadLe32(in + rec::kTimeout);

  MiniportReply reply;
  // Faults are matched on the opcode, which is the first submission byte, for plain records.
  // Control records use -1. A fault with an NVMe-status effect skips the model and reports that
  // status in the completion. Any other fault fails the whole request.
  if (auto fault = disk.faults.Take(RequestKind::Miniport, plain ? submission[0] : -1)) {
    if (fault->effect != FaultEffect::NvmeStatus) return FailByFault(*fault, timeout, disk, clock);
    reply.completion.status = fault->nvmeStatus;
  } else {
    // The same disk mutex guards pass-through requests, so the model never runs two commands at
    // once.
    std::lock_guard lock(disk.mutex);
    reply = disk.model->ExecuteMiniport(call);
    // Garbling only touches plain commands that the model answered without an error.
    if (plain && reply.error == 0) {
      GarbleNvmeData(disk.faults, RequestKind::Miniport, submission, reply.completion, data, before);
    }
  }
  if (reply.error != 0) return Fail(reply.error);

  // The return code is stored even when the completion entry is lost below.
  bytes::StoreLe32(record.data() + rec::kReturnCode, reply.returnCode);
  // A driver that loses the completion still answers the request: the entry
  // stays as the station sent it.
  const bool lost = plain && disk.faults.TakeGarble(Garble::NoCompletion, RequestKind::Miniport).has_value();
  if (!lost) WriteCompletion(record, call.queueId, submission, reply.completion);
  // The copy comes from the working record, so the header, completion and data the model wrote all
  // reach the caller.
  if (returnLength > 0) std::memcpy(request.out, record.data(), returnLength);
  return Done(returnLength);
}

}  // namespace vk::sim
