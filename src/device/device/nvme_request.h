#pragma once
// The NVMe request record: the request that the controller commands fill and
// the exact buffer handed to the NVMe miniport. Allocated per request with
// 153 + data bytes, zeroed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/nvme_miniport_record.h"

namespace vk::device {

class NvmeRequest {
 public:
  // A zeroed record with room for `dataBytes` of data and metadata; nullopt
  // when it cannot be allocated.
  static std::optional<NvmeRequest> Allocate(std::uint32_t dataBytes);

  std::uint8_t* Bytes() { return bytes_.get(); }
  const std::uint8_t* Bytes() const { return bytes_.get(); }
  std::size_t Size() const { return size_; }
  // Bytes available for data and metadata from offset 152.
  std::size_t DataCapacity() const { return size_ - platform::nvme_record::kRecordBase; }
  std::span<std::uint8_t> Data() { return {bytes_.get() + platform::nvme_record::kData, DataCapacity()}; }
  std::span<std::uint8_t, 64> Submission() {
    return std::span<std::uint8_t, 64>(bytes_.get() + platform::nvme_record::kSubmission, 64);
  }
  std::span<std::uint8_t, 16> Completion() {
    return std::span<std::uint8_t, 16>(bytes_.get() + platform::nvme_record::kCompletion, 16);
  }

  void SetOpcode(std::uint8_t opcode) { bytes_[platform::nvme_record::kOpcode] = opcode; }
  std::uint8_t Opcode() const { return bytes_[platform::nvme_record::kOpcode]; }
  void SetNamespaceId(std::uint32_t nsid);
  // Command dwords 10..15.
  void SetCdw(int index, std::uint32_t value);
  std::uint32_t Cdw(int index) const;
  void SetSignature(std::string_view eightChars);
  void SetControlCode(std::uint32_t code);
  std::uint32_t ControlCode() const;
  std::uint32_t Field(std::size_t offset) const;  // any 32-bit field of the record
  // The 16-bit status word of the completion entry (phase bit 0).
  std::uint16_t StatusWord() const;

 private:
  NvmeRequest(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

}  // namespace vk::device
