#pragma once
// The simulated station's devices with their replies spoiled by the fuzzer:
// every request goes to the simulated device first, then the next input
// bytes say whether and how its reply is changed (bytes overwritten in the
// record or in the data the pass-through delivered, a short byte count, a
// failure, a miniport completion entry the driver never wrote). An exhausted
// input leaves every reply as the device gave it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_input.h"
#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/device_io.h"
#include "platform/nvme_miniport_record.h"
#include "platform/scsi_pass_through.h"

namespace vk::fuzz {

class FuzzedDeviceIo final : public platform::DeviceIo {
 public:
  FuzzedDeviceIo(platform::DeviceIo& inner, FuzzInput& input) : inner_(inner), input_(input) {}

  platform::OpenResult Open(std::string_view path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition) override {
    return inner_.Open(path, access, share, disposition);
  }
  bool Close(platform::OsHandle handle) override { return inner_.Close(handle); }
  std::uint32_t PendingStatus(platform::OsHandle handle) override { return inner_.PendingStatus(handle); }

  // The last request was a miniport command the driver said it carried out
  // but whose completion entry it never wrote (the phase tag is unset).
  bool LastCompletionUnwritten() const { return lastCompletionUnwritten_; }

  platform::IoResult Control(platform::OsHandle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                             void* out, std::uint32_t outLength) override {
    namespace sptd = platform::sptd;
    // Where a pass-through delivers its data, read before the device answers.
    std::uint8_t* data = nullptr;
    std::uint32_t dataLength = 0;
    if (code == platform::ioctl::kScsiPassThroughDirect && in && inLength >= sptd::kNative.total) {
      const auto* block = static_cast<const std::uint8_t*>(in);
      if (block[sptd::kDataIn] == sptd::kDirectionIn) {
        data = static_cast<std::uint8_t*>(bytes::LoadPointer(block + sptd::kNative.dataBuffer));
        dataLength = data ? bytes::LoadLe32(block + sptd::kDataTransferLength) : 0;
      }
    }
    platform::IoResult reply = inner_.Control(handle, code, in, inLength, out, outLength);
    namespace rec = platform::nvme_record;
    auto* record = static_cast<std::uint8_t*>(out);
    const std::uint32_t recordLength = record ? outLength : 0;
    const bool miniport = code == platform::ioctl::kScsiMiniport && recordLength >= rec::kCompletion + rec::kCompletionSize;
    switch (input_.Byte() % 8) {
      case 1: Patch(record, recordLength); break;
      case 2: Patch(data, dataLength); break;
      case 3: Fill(record, recordLength); break;
      case 4: Fill(data, dataLength); break;
      case 5: reply.bytesReturned = input_.Le16() % (recordLength + 1); break;
      case 6:
        reply.ok = false;
        reply.error = input_.Byte();
        break;
      case 7:
        if (miniport) std::fill_n(record + rec::kCompletion, rec::kCompletionSize, std::uint8_t{0});
        break;
      default: break;  // as the device answered
    }
    lastCompletionUnwritten_ = miniport && reply.ok && (bytes::LoadLe16(record + rec::kStatus) & 1) == 0;
    return reply;
  }

 private:
  // A few bytes at a chosen place take the input's values.
  void Patch(std::uint8_t* buffer, std::uint32_t length) {
    if (!buffer || length == 0) return;
    const std::uint32_t at = input_.Le16() % length;
    const auto bytes = input_.Take(std::min<std::uint32_t>(input_.Byte(), length - at));
    std::copy(bytes.begin(), bytes.end(), buffer + at);
  }
  // Everything from a chosen place on takes one value (0x00 and 0xFF are the
  // usual garbage).
  void Fill(std::uint8_t* buffer, std::uint32_t length) {
    if (!buffer || length == 0) return;
    const std::uint32_t at = input_.Le16() % length;
    std::memset(buffer + at, input_.Byte(), length - at);
  }

  platform::DeviceIo& inner_;
  FuzzInput& input_;
  bool lastCompletionUnwritten_ = false;
};

}  // namespace vk::fuzz
