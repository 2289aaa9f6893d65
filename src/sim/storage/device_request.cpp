/*
 * Shared helpers for the storage stack's request handlers. One turns an armed fault into a failed
 * result. The other reads a request's opcode and timeout from its input for logging, checking only
 * that the input is long enough.
 */
#include "sim/device_request.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/nvme_miniport_record.h"
#include "platform/scsi_pass_through.h"

namespace vk::sim {

platform::IoResult FailByFault(const Fault& fault, std::uint32_t timeoutSeconds, DiskSlot& disk,
                               platform::Clock& clock) {
  switch (fault.effect) {
    case FaultEffect::Timeout: {
      // A request without its own timeout waits the fault's delay.
      std::uint64_t wait = timeoutSeconds ? std::uint64_t{timeoutSeconds} * 1000 : fault.delayMs.value_or(0);
      if (fault.delayMs) wait = std::min<std::uint64_t>(wait, *fault.delayMs);
      if (wait > 0) clock.Sleep(static_cast<std::uint32_t>(std::min<std::uint64_t>(wait, 0xFFFFFFFEu)));
      return Fail(platform::err::kSemTimeout);
    }
    case FaultEffect::Gone:
      // Marking the slot gone makes later opens and requests see the device as removed.
      disk.gone = true;
      return Fail(platform::err::kDeviceNotConnected);
    default:
      return Fail(fault.error);
  }
}

RequestFacts PeekFacts(std::uint32_t code, const DeviceRequest& request) {
  RequestFacts facts;
  // A null input leaves the defaults, whatever inLength says.
  if (!request.in) return facts;
  if (code == platform::ioctl::kScsiPassThroughDirect) {
    const auto& layout = platform::sptd::kNative;
    // The input must hold the whole native pass-through layout before the CDB's first byte is read
    // as the opcode and the timeout is read.
    if (request.inLength >= layout.length) {
      facts.opcode = request.in[layout.cdb];
      facts.timeoutSeconds = bytes::LoadLe32(request.in + platform::sptd::kTimeOutValue);
    }
  } else if (code == platform::ioctl::kScsiMiniport) {
    namespace rec = platform::nvme_record;
    // The timeout and the opcode are checked for length separately. A record long enough for the
    // timeout but without the plain signature is logged with the timeout and the default opcode.
    if (request.inLength >= rec::kTimeout + 4) {
      facts.timeoutSeconds = bytes::LoadLe32(request.in + rec::kTimeout);
    }
    // Only plain NVMe commands carry an opcode; control requests are the driver's.
    if (request.inLength > rec::kOpcode &&
        std::memcmp(request.in + rec::kSignature, rec::kPlainSignature, 8) == 0) {
      facts.opcode = request.in[rec::kOpcode];
    }
  }
  return facts;
}

}  // namespace vk::sim
