/*
 * Lays out an NVMe request as one heap byte block, a header of kRecordBase bytes followed by the
 * data area, and reads and writes its fields little-endian at fixed offsets from
 * platform::nvme_record.
 */
#include "device/nvme_request.h"

#include <new>

#include "platform/bytes.h"

namespace vk::device {

namespace rec = platform::nvme_record;

std::optional<NvmeRequest> NvmeRequest::Allocate(std::uint32_t dataBytes) {
  const std::size_t size = rec::kRecordBase + static_cast<std::size_t>(dataBytes);
  // The () zero-fills the block so unset fields read 0; nothrow makes a failed allocation return
  // nullopt.
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]());
  if (!bytes) return std::nullopt;
  return NvmeRequest(std::move(bytes), size);
}

void NvmeRequest::SetNamespaceId(std::uint32_t nsid) { bytes::StoreLe32(&bytes_[rec::kNamespaceId], nsid); }

void NvmeRequest::SetCdw(int index, std::uint32_t value) {
  // Only dwords 10 to 15 are stored, four bytes apart: index 12 lands at kCdw10 + 8. Any other
  // index is ignored, and Cdw reads it back as 0.
  if (index < 10 || index > 15) return;
  bytes::StoreLe32(&bytes_[rec::kCdw10 + 4 * static_cast<std::size_t>(index - 10)], value);
}

std::uint32_t NvmeRequest::Cdw(int index) const {
  if (index < 10 || index > 15) return 0;
  return bytes::LoadLe32(&bytes_[rec::kCdw10 + 4 * static_cast<std::size_t>(index - 10)]);
}

void NvmeRequest::SetSignature(std::string_view eightChars) {
  std::uint8_t* p = &bytes_[rec::kSignature];
  std::fill(p, p + 8, 0);
  bytes::StoreText(p, 8, eightChars);
}

void NvmeRequest::SetControlCode(std::uint32_t code) { bytes::StoreLe32(&bytes_[rec::kControlCode], code); }
std::uint32_t NvmeRequest::ControlCode() const { return bytes::LoadLe32(&bytes_[rec::kControlCode]); }
std::uint32_t NvmeRequest::Field(std::size_t offset) const {
  return offset + 4 <= size_ ? bytes::LoadLe32(&bytes_[offset]) : 0;
}
std::uint16_t NvmeRequest::StatusWord() const { return bytes::LoadLe16(&bytes_[rec::kStatus]); }

}  // namespace vk::device
