/*
 * Drives one NVMe controller of this family through a DeviceHandle. Attach checks a handle by
 * reading the flash-ID page. Every command then goes through Execute, which fills an NvmeRequest,
 * submits it on the handle and decodes the completion status. The public senders first check that
 * the buffer and the length agree. Identify and GetLogPage build standard entries with MakeEntry.
 * Register reads go either to the bridge's location code or to a driver control request. The last
 * status code and type, the identify strings and the location code are kept on the object for the
 * Copy and Read methods. Only Attach sets handle_ here, and with no handle every command returns a
 * transport failure.
 */
#include "controller/disk_device.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/nvme_command_set.h"
#include "platform/nvme_miniport_record.h"

namespace vk::controller {

namespace {

namespace sqe = nvme::sqe;

// A buffer and a length disagree when only one of them is given, or the
// buffer is shorter than the length.
bool Disagree(std::span<const std::uint8_t> buffer, std::uint32_t length) {
  // For example, a 512-byte buffer with length 1024 disagrees, while an empty span with length 0
  // agrees, which is how no-data commands pass.
  const bool hasBuffer = buffer.data() != nullptr;
  return (length != 0 && !hasBuffer) || (hasBuffer && length == 0) || buffer.size() < length;
}

// Starts from a value-initialised entry, so every byte not set here (data pointers, dwords 2..9)
// goes out as zero; the namespace and dwords 10..15 are stored little-endian.
SubmissionEntry MakeEntry(std::uint8_t opcode, std::uint32_t nsid, std::array<std::uint32_t, 6> cdw10to15) {
  SubmissionEntry e{};
  e[sqe::kOpcode] = opcode;
  bytes::StoreLe32(&e[sqe::kNamespaceId], nsid);
  for (std::size_t i = 0; i < cdw10to15.size(); ++i) bytes::StoreLe32(&e[sqe::kCdw10 + 4 * i], cdw10to15[i]);
  return e;
}

}  // namespace

bool DiskDevice::Attach(device::DeviceHandle& handle) {
  const device::KindFlags kind = handle.GetKindFlags();
  // A handle that is not an NVMe target is refused before handle_ or attached_ is touched.
  if (!device::IsNvmeTarget(kind)) return false;
  // Cleared first so every early return below reports "not attached"; handle_ stays set even then.
  attached_ = false;
  handle_ = &handle;
  const bool tunnel = (kind & device::KIND_USB_TUNNEL) != 0;
  bool opened = false;
  // Opens the handle only for this probe read when the caller has not, and closes it after,
  // leaving the handle as it was found.
  if (!handle.IsOpen()) {
    if (!(tunnel ? handle.Open(device::LockFailure::kKeepOpen) : handle.OpenPortHandle())) return attached_;
    opened = true;
  }
  std::array<std::uint8_t, kFlashIdPageSize> page{};
  const CommandResult result = ReadFlashId(page, kFlashIdPageSize, 0);
  if (opened) handle.Close();
  if (result.Ok()) {
    // Attached only when the page holds this controller's model bytes at kFlashIdModel.
    attached_ = std::equal(controllerModel_.begin(), controllerModel_.end(), page.begin() + kFlashIdModel);
  } else {
    // A bridge that cannot carry the vendor read is still one of ours.
    attached_ = tunnel;
  }
  return attached_;
}

CommandResult DiskDevice::Execute(const std::uint8_t* write, std::uint8_t* read, std::uint32_t length,
                                  const SubmissionEntry& command, Route route) {
  // No handle is recorded the same way as a failed submit.
  if (!handle_) {
    lastStatusType_ = kTransportStatusType;
    return CommandResult::Failed(CommandOutcome::kTransportFailed);
  }
  auto request = device::NvmeRequest::Allocate(length);
  // An allocation failure leaves the last status code and type unchanged.
  if (!request) return CommandResult::Failed(CommandOutcome::kAllocationFailed);
  auto submission = request->Submission();
  if (route.entry == Entry::kWhole) {
    std::copy(command.begin(), command.end(), submission.begin());
  } else {
    // Only the opcode dword, the namespace and dwords 10..15 of a vendor command travel.
    std::copy_n(command.begin(), sqe::kNamespaceId + 4, submission.begin());
    std::copy_n(command.begin() + sqe::kCdw10, sqe::kCdw10To15Size, submission.begin() + sqe::kCdw10);
  }
  const std::uint8_t opcode = command[sqe::kOpcode];
  // Data goes in only for opcodes that send data; SendNvmeCommand passes one pointer as both write
  // and read, and the opcode picks the direction.
  if (nvme::SendsData(opcode) && write) std::copy_n(write, length, request->Data().begin());

  // A failed submit has no completion to decode, so it becomes a transport failure.
  if (!handle_->SubmitNvmeCommand(*request, length, 0, route.queue, device::LockFailure::kKeepOpen)) {
    lastStatusType_ = kTransportStatusType;
    return CommandResult::Failed(CommandOutcome::kTransportFailed);
  }
  const std::span<const std::uint8_t, 16> completion = request->Completion();
  const nvme::Status status = nvme::DecodeStatusWord(bytes::LoadLe16(&completion[nvme::cqe::kStatus]));
  lastStatusCode_ = status.code;
  lastStatusType_ = status.type;
  // The vendor-success status counts only on routes that accept it; the raw status is returned
  // either way.
  const bool accepted = status.IsSuccess() ||
                        (route.accept == Accept::kVendorSuccessToo && status.Field() == nvme::status::kVendorSuccess);
  // Data reaches the caller only on an accepted completion, so a rejected read leaves the buffer
  // as it was.
  if (accepted && nvme::ReceivesData(opcode) && read) std::copy_n(request->Data().begin(), length, read);
  return CommandResult::Completed(status, accepted);
}

CommandResult DiskDevice::SendNvmeCommand(std::span<std::uint8_t> buffer, std::uint32_t length,
                                          const SubmissionEntry& command, device::NvmeQueue queue) {
  if (Disagree(buffer, length)) return CommandResult::Failed(CommandOutcome::kBufferMismatch);
  // The caller's entry is sent whole on the chosen queue.
  return Execute(buffer.data(), buffer.data(), length, command, {queue, Entry::kWhole, Accept::kVendorSuccessToo});
}

CommandResult DiskDevice::SendVendorCommand(std::span<std::uint8_t> buffer, std::uint32_t length,
                                            const SubmissionEntry& command) {
  if (Disagree(buffer, length)) return CommandResult::Failed(CommandOutcome::kBufferMismatch);
  return Execute(buffer.data(), buffer.data(), length, command, kVendorRoute);
}

CommandResult DiskDevice::Identify(std::span<std::uint8_t> out, nvme::Cns cns, std::uint32_t nsid) {
  // The read is always exactly kIdentifySize bytes, whatever the span's size.
  if (out.data() == nullptr || out.size() < nvme::kIdentifySize) {
    return CommandResult::Failed(CommandOutcome::kBufferMismatch);
  }
  // Identify Controller ignores `nsid` and sends namespace 0.
  const bool controller = cns == nvme::Cns::kController;
  const auto command =
      MakeEntry(nvme::opcode::kIdentify, controller ? 0 : nsid, {static_cast<std::uint32_t>(cns), 0, 0, 0, 0, 0});
  CommandResult result = Execute(nullptr, out.data(), nvme::kIdentifySize, command, kStandardRoute);
  if (!result.Ok()) return result;
  // Only a successful Identify Controller refreshes the cached serial, model and firmware; a
  // namespace Identify leaves them as they were.
  if (controller) {
    namespace id = nvme::identify;
    static_assert(id::kSerialSize <= sizeof serialNumber_ && id::kModelSize <= sizeof modelName_ &&
                  id::kFirmwareSize <= sizeof firmwareRevision_);
    std::copy_n(out.begin() + id::kSerial, id::kSerialSize, serialNumber_.begin());
    std::copy_n(out.begin() + id::kModel, id::kModelSize, modelName_.begin());
    std::copy_n(out.begin() + id::kFirmware, id::kFirmwareSize, firmwareRevision_.begin());
  }
  return result;
}

CommandResult DiskDevice::GetLogPage(std::span<std::uint8_t> out, std::uint8_t logId, std::uint8_t lspByte,
                                     std::uint32_t length, std::uint32_t nsid, std::uint32_t offsetLow,
                                     std::uint32_t offsetHigh) {
  if (out.data() == nullptr || out.size() < length) return CommandResult::Failed(CommandOutcome::kBufferMismatch);
  // For example, length 512 gives d = 127, so cdw10 = 0x007F0000 | lspByte << 8 | logId and cdw11
  // = 0; bits of d above 16 go to cdw11 only for logs over 256 KiB.
  const std::uint32_t d = length / 4 - 1;  // dwords, zero-based
  const std::uint32_t cdw10 = ((d & 0xFFFF) << 16) | (std::uint32_t{lspByte} << 8) | logId;
  // The byte offset goes to cdw12 (low half) and cdw13 (high half).
  const auto command =
      MakeEntry(nvme::opcode::kGetLogPage, nsid, {cdw10, (d >> 16) & 0xFFFF, offsetLow, offsetHigh, 0, 0});
  return Execute(nullptr, out.data(), length, command, kStandardRoute);
}

CommandResult DiskDevice::ReadRegister(std::span<std::uint8_t> out, std::uint32_t length, std::uint32_t address) {
  // A zero length needs no buffer.
  if (length != 0 && (out.data() == nullptr || out.size() < length)) {
    return CommandResult::Failed(CommandOutcome::kBufferMismatch);
  }
  if (!handle_) return CommandResult::Failed(CommandOutcome::kTransportFailed);
  // Through a USB bridge no register read reaches the drive: only the location register is
  // answered, from BridgeLocationCode, and any other address returns success with `out` untouched.
  if (handle_->GetKindFlags() & device::KIND_USB_TUNNEL) {
    if (address == kLocationRegister) {
      std::uint8_t value[4];
      bytes::StoreLe32(value, BridgeLocationCode());
      std::copy_n(value, std::min<std::uint32_t>(length, 4), out.begin());
    }
    return {};
  }
  // The maker's driver answers register reads as a control request.
  auto request = device::NvmeRequest::Allocate(length);
  if (!request) return CommandResult::Failed(CommandOutcome::kAllocationFailed);
  // Marked as a driver control request carrying `address` as its control code, not as an NVMe
  // command.
  request->SetSignature(platform::nvme_record::kControlSignature);
  request->SetControlCode(address);
  // The buffer's current bytes go in as the request's input, and the driver's answer replaces
  // them; no completion status is checked.
  if (length) std::copy_n(out.begin(), length, request->Data().begin());
  if (!handle_->SubmitNvmeCommand(*request, length, 0, device::NvmeQueue::kAdmin, device::LockFailure::kKeepOpen)) {
    return CommandResult::Failed(CommandOutcome::kTransportFailed);
  }
  if (length) std::copy_n(request->Data().begin(), length, out.begin());
  return {};
}

std::uint32_t DiskDevice::BridgeLocationCode() {
  const device::PortLocation location = device::UnpackLocation(handle_->GetLocationRecord());
  // Port number in bits 0..7, hub port count in 8..15, hub number in 16..23.
  std::uint32_t code = (static_cast<std::uint32_t>(location.portNumber) & 0xFF) |
                       ((static_cast<std::uint32_t>(location.hubPortCount) & 0xFF) << 8) |
                       ((static_cast<std::uint32_t>(location.hubNumber) & 0xFF) << 16);
  // For example, port 3, 4 hub ports and hub 2 give 0xFF020403 for an unknown hub; for a known hub
  // with board byte 0x05 they give 0x85020403.
  if (!location.knownHub) return code | 0xFF000000u;
  code |= 0x80000000u;
  std::array<std::uint8_t, 512> page{};
  // The low 7 bits of byte 4 of the board's port-ID sector fill bits 24..30; without a readable,
  // signed sector only bit 31 marks the known hub.
  if (handle_->GpioReadSector(device::tunnel_block::kGpioPortId, page) &&
      std::memcmp(page.data(), device::tunnel_block::kGpioSignature, 4) == 0) {
    code |= static_cast<std::uint32_t>(page[4] & 0x7F) << 24;
  }
  return code;
}

std::uint32_t DiskDevice::ReadLocationCode() {
  std::array<std::uint8_t, 4> value{};
  // A failed read returns the last code read and leaves it cached; a successful read implies
  // handle_ is set.
  if (!ReadRegister(value, 4, kLocationRegister).Ok()) return locationCode_;
  if (handle_->GetKindFlags() & device::KIND_USB_TUNNEL) {
    locationCode_ = bytes::LoadLe32(value.data());
  } else {
    // A direct read keeps only bytes 0 and 2 of the register: bytes 05 xx 02 xx give 0x0205.
    locationCode_ = value[0] | (std::uint32_t{value[2]} << 8);
  }
  return locationCode_;
}

void DiskDevice::SetTimeout(std::uint32_t seconds) {
  if (handle_) handle_->SetTimeout(seconds);
}
// With no handle these return -1, 0 or an empty name.
std::int32_t DiskDevice::GetDeviceNumber() const { return handle_ ? handle_->GetDeviceNumber() : -1; }
std::uint64_t DiskDevice::GetCapacity() const { return handle_ ? handle_->GetCapacity() : 0; }
std::string DiskDevice::GetShortName() const { return handle_ ? handle_->GetShortName() : std::string(); }

void DiskDevice::CopySerialNumber(std::span<char> out) const {
  // Copies as many bytes as fit and adds no terminator.
  std::copy_n(serialNumber_.begin(), std::min(out.size(), serialNumber_.size()), out.begin());
}

void DiskDevice::CopyModelName(std::span<char> out) const {
  const std::size_t n = std::min(out.size(), modelName_.size());
  // Always ends with a terminator, so a 10-character `out` gets the first 9 model bytes; an empty
  // `out` is left alone.
  if (n == 0) return;
  std::copy_n(modelName_.begin(), n - 1, out.begin());
  out[n - 1] = '\0';
}

void DiskDevice::CopyFirmwareRevision(std::span<char> out) const {
  // Like the serial number, this is copied without a terminator.
  std::copy_n(firmwareRevision_.begin(), std::min(out.size(), firmwareRevision_.size()), out.begin());
}

}  // namespace vk::controller
