// NVMe commands: the route choice, the NVMe miniport route, Identify and the
// driver control requests.
#include <algorithm>

#include "device/device_handle.h"
#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/nvme_command_set.h"

namespace vk::device {

namespace rec = platform::nvme_record;
namespace nvme = platform::nvme;

bool DeviceHandle::SubmitNvmeCommand(NvmeRequest& request, std::uint32_t dataLength, std::uint32_t metadataLength,
                                     NvmeQueue queue, LockFailure onLockFailure) {
  const Lock lock(requestMutex_);
  // The record must hold what its length fields promise the driver.
  const std::uint64_t payload = std::uint64_t{dataLength} + metadataLength;
  if (payload > request.DataCapacity()) return false;
  if (kindFlags_ & KIND_USB_TUNNEL) return SubmitThroughTunnel(request, dataLength, queue, onLockFailure);

  const bool openedHere = !IsOpen();
  // The miniport answers on the SCSI port device, not on the disk's path.
  if (openedHere) osHandle_ = OpenScsiPort(port_);
  if (!IsOpen()) return false;
  const bool ok = SubmitThroughMiniport(request, dataLength, metadataLength, queue);
  if (openedHere) RawClose();
  return ok;
}

bool DeviceHandle::SubmitThroughMiniport(NvmeRequest& request, std::uint32_t dataLength, std::uint32_t metadataLength,
                                         NvmeQueue queue) {
  std::uint8_t* r = request.Bytes();
  const std::uint32_t payload = dataLength + metadataLength;
  bytes::StoreLe32(r + rec::kHeaderLength, rec::kHeaderLengthValue);
  bytes::StoreLe32(r + rec::kLength, payload + rec::kLengthBias);

  const auto base = static_cast<std::uint32_t>(rec::kRecordBase);
  std::uint32_t inputLength = base;
  std::uint32_t returnLength = base;
  std::uint32_t direction = rec::kDirectionNone;
  const bool plain = request.ControlCode() == 0;
  if (plain) {
    request.SetSignature(rec::kPlainSignature);
    request.SetControlCode(rec::kPlainCommandCode);
    const std::uint8_t opcode = request.Opcode();
    if (nvme::SendsData(opcode)) {
      direction = rec::kDirectionToDevice;
      inputLength = base + payload;
    } else if (nvme::ReceivesData(opcode)) {
      direction = rec::kDirectionFromDevice;
      returnLength = base + payload;
    }
  } else {
    // A driver control request: the caller chose its signature and code.
    direction = rec::kDirectionBoth;
    inputLength = returnLength = base + payload;
  }
  bytes::StoreLe32(r + rec::kDirection, direction);
  bytes::StoreLe32(r + rec::kQueueId, queue == NvmeQueue::kAdmin ? 0 : 1);
  bytes::StoreLe32(r + rec::kDataBufferLen, payload);
  bytes::StoreLe32(r + rec::kMetaDataLen, metadataLength);
  bytes::StoreLe32(r + rec::kReturnBufferLen, returnLength);
  bytes::StoreLe32(r + rec::kTimeout, timeoutSeconds_);
  // The driver sets the phase tag when it writes the completion entry; an
  // entry still clear was never written, whatever the request's own result.
  if (plain) std::fill_n(r + rec::kCompletion, rec::kCompletionSize, std::uint8_t{0});
  if (!Control(platform::ioctl::kScsiMiniport, r, inputLength, r, returnLength).ok) return false;
  return !plain || (bytes::LoadLe16(r + rec::kStatus) & nvme::kPhaseTag) != 0;
}

bool DeviceHandle::NvmeIdentify(std::span<std::uint8_t, nvme::kIdentifySize> out, nvme::Cns cns,
                                std::uint32_t namespaceId) {
  constexpr auto kLength = static_cast<std::uint32_t>(nvme::kIdentifySize);
  auto request = NvmeRequest::Allocate(kLength);
  if (!request) return false;
  request->SetOpcode(nvme::opcode::kIdentify);
  request->SetCdw(10, static_cast<std::uint32_t>(cns));
  request->SetNamespaceId(cns == nvme::Cns::kController ? 0 : namespaceId);
  if (!SubmitNvmeCommand(*request, kLength, 0, NvmeQueue::kAdmin, LockFailure::kKeepOpen)) return false;
  std::copy_n(request->Data().begin(), out.size(), out.begin());
  return true;
}

bool DeviceHandle::SendDriverControl(std::uint32_t controlCode) {
  auto request = NvmeRequest::Allocate(0);
  if (!request) return false;
  request->SetSignature(rec::kControlSignature);
  request->SetControlCode(controlCode);
  return SubmitNvmeCommand(*request, 0, 0, NvmeQueue::kAdmin, LockFailure::kKeepOpen);
}

}  // namespace vk::device
