// The USB bridge's buffer tunnel. NVMe commands for drives behind the
// station's USB bridge boards, and the tester board's GPIO requests, travel as
// WRITE BUFFER / READ BUFFER exchanges with mode 0xFF: buffer id 0 takes a
// 1024-byte command block, buffer id 1 the data, buffer id 2 the NVMe status.
#include <algorithm>
#include <array>
#include <cstring>

#include "device/device_handle.h"
#include "device/transfer_buffer.h"
#include "device/usb_tunnel_blocks.h"
#include "platform/bytes.h"
#include "platform/nvme_command_set.h"

namespace vk::device {

namespace tb = tunnel_block;

namespace {

// Closes the handle at the end of an operation that had to open it.
class OpenedHere {
 public:
  // Holds the handle by reference, so it must not outlive it.
  OpenedHere(DeviceHandle& handle, bool opened) : handle_(handle), opened_(opened) {}
  ~OpenedHere() {
    if (opened_) handle_.Close();
  }

 private:
  DeviceHandle& handle_;
  bool opened_;
};

// Matches the first four characters of the five-byte literal, leaving out its terminator.
bool Begins(const std::uint8_t* block, const char (&signature)[5]) { return std::memcmp(block, signature, 4) == 0; }

}  // namespace

// A zeroed block of kBlockSize bytes with the handle's timeout and one selector byte: 0 or 1 for
// the NVMe queue, or a GPIO request code.
std::array<std::uint8_t, tb::kBlockSize> DeviceHandle::TunnelCommandBlock(std::uint8_t byte68) const {
  std::array<std::uint8_t, tb::kBlockSize> block{};
  bytes::StoreLe32(&block[tb::kTimeout], timeoutSeconds_);
  block[tb::kQueueOrCode] = byte68;
  return block;
}

// Takes no lock of its own; each transfer locks in ExecuteSrb. The order is command block, then
// the data exchange, then the status block, and any failed transfer returns false with Completion
// unchanged.
bool DeviceHandle::SubmitThroughTunnel(NvmeRequest& request, std::uint32_t dataLength, NvmeQueue queue,
                                       LockFailure onLockFailure) {
  const bool opened = !IsOpen();
  if (opened && !Open(onLockFailure)) return false;
  OpenedHere closer(*this, opened);

  auto block = TunnelCommandBlock(queue == NvmeQueue::kAdmin ? 0 : 1);
  // The submission entry is copied to the start of the block.
  std::copy_n(request.Submission().begin(), tb::kSubmissionSize, block.begin());

  const std::uint8_t opcode = request.Opcode();
  const TransferBuffer buffer(dataLength);
  const bool sends = platform::nvme::SendsData(opcode);
  const bool receives = platform::nvme::ReceivesData(opcode);
  // A failed allocation matters only for opcodes that move data.
  if (!buffer && (sends || receives)) return false;
  const std::span<std::uint8_t> data(buffer.data(), buffer.size());

  if (!WriteBuffer(tb::kMode, tb::kCommandBuffer, tb::kBlockSectors, block)) return false;

  // Whole sectors only: what is left of the last sector does not travel.
  const std::uint32_t sectors = dataLength / 512;
  // E.g. a dataLength of 1000 moves one 512-byte sector, and on a read the last 488 bytes copied
  // back come from ReadBuffer's zero fill; below 512 the transfer length is 0.
  if (sends) {
    std::copy_n(request.Data().begin(), dataLength, data.begin());
    if (!WriteBuffer(tb::kMode, tb::kDataBuffer, sectors, data)) return false;
  } else if (receives) {
    if (!ReadBuffer(tb::kMode, tb::kDataBuffer, sectors, data)) return false;
    std::copy_n(data.begin(), dataLength, request.Data().begin());
  } else {
    // An opcode that moves no data still reads one block of the data buffer.
    std::array<std::uint8_t, tb::kBlockSize> scratch{};
    if (!ReadBuffer(tb::kMode, tb::kDataBuffer, tb::kBlockSectors, scratch)) return false;
  }

  std::array<std::uint8_t, tb::kBlockSize> status{};
  if (!ReadBuffer(tb::kMode, tb::kStatusBuffer, tb::kBlockSectors, status)) return false;
  // The status block must start with kNvmeSignature and have bit 0 of kStatusValid set before its
  // completion entry is taken.
  if (!Begins(status.data(), tb::kNvmeSignature) || !(status[tb::kStatusValid] & 0x01)) return false;
  std::copy_n(status.begin() + tb::kStatusCompletion, tb::kCompletionSize, request.Completion().begin());
  return true;
}

bool DeviceHandle::GpioSet(std::uint8_t code, std::uint16_t value) {
  const Lock lock(requestMutex_);
  const bool opened = !IsOpen();
  if (opened && !Open(LockFailure::kKeepOpen)) return false;
  OpenedHere closer(*this, opened);
  // The request code goes in the command block; the data block carries kGpioSignature and the
  // 16-bit value, little-endian, at kGpioValue.
  if (!WriteBuffer(tb::kMode, tb::kCommandBuffer, tb::kBlockSectors, TunnelCommandBlock(code))) return false;
  std::array<std::uint8_t, tb::kBlockSize> data{};
  std::memcpy(data.data(), tb::kGpioSignature, 4);
  bytes::StoreLe16(&data[tb::kGpioValue], value);
  return WriteBuffer(tb::kMode, tb::kDataBuffer, tb::kBlockSectors, data);
}

bool DeviceHandle::GpioRead(std::uint8_t code, std::span<std::uint8_t, tb::kBlockSize> out) {
  const Lock lock(requestMutex_);
  const bool opened = !IsOpen();
  // Tried a few times; whether it opened is asked of the handle after.
  for (int attempt = 0; opened && attempt < tb::kOpenAttempts && !IsOpen(); ++attempt) {
    // Open's result is ignored; the loop runs only when the handle started closed, and it stops
    // once the handle is open or after kOpenAttempts tries.
    static_cast<void>(Open(LockFailure::kKeepOpen));
  }
  if (!IsOpen()) return false;
  // Made after the check, so a handle that stayed closed is not closed here.
  OpenedHere closer(*this, opened);
  if (!WriteBuffer(tb::kMode, tb::kCommandBuffer, tb::kBlockSectors, TunnelCommandBlock(code))) return false;
  // Aligned so the reads need no bounce copy.
  alignas(kTransferAlignment) std::array<std::uint8_t, tb::kBlockSize> reply{};
  if (!ReadBuffer(tb::kMode, tb::kDataBuffer, tb::kBlockSectors, reply)) return false;
  if (!Begins(reply.data(), tb::kGpioSignature)) return false;
  std::copy(reply.begin(), reply.end(), out.begin());
  return true;
}

bool DeviceHandle::GpioReadByte(std::uint8_t code, std::int32_t& value) {
  std::array<std::uint8_t, tb::kBlockSize> reply{};
  if (!GpioRead(code, reply)) return false;
  // The byte at kGpioByte, widened; value is left alone on failure.
  value = reply[tb::kGpioByte];
  return true;
}

bool DeviceHandle::GpioReadSector(std::uint8_t code, std::span<std::uint8_t, 512> out) {
  const Lock lock(requestMutex_);
  const bool opened = !IsOpen();
  if (opened && !Open(LockFailure::kKeepOpen)) return false;
  OpenedHere closer(*this, opened);
  if (!WriteBuffer(tb::kMode, tb::kCommandBuffer, tb::kBlockSectors, TunnelCommandBlock(code))) return false;
  // Reads one 512-byte sector straight into out.
  return ReadBuffer(tb::kMode, tb::kDataBuffer, 1, out);
}

void DeviceHandle::ReadBoardLocationText(std::span<char, tb::kLocationTextSize> text) {
  std::fill(text.begin(), text.end(), '\0');
  // The text stays all zeros for a handle without KIND_USB_TUNNEL or when the read fails.
  if (!(kindFlags_ & KIND_USB_TUNNEL)) return;
  std::array<std::uint8_t, tb::kBlockSize> reply{};
  if (!GpioRead(tb::kGpioStatus, reply)) return;
  std::copy_n(reply.begin() + tb::kLocationText, tb::kLocationTextSize, text.begin());
}

}  // namespace vk::device
