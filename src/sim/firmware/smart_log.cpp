/*
 * Builds the SMART log page from a drive's counters and answers Get Log Page commands with it. The
 * command's log ID, namespace and offset are checked first, then the page is rebuilt and the
 * requested slice is copied into the caller's buffer.
 */
#include "sim/smart_log.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace vk::sim {

namespace {

// Each counter fills 16 bytes: the value in the low eight and zeros in the high eight.
void StoreCounter(std::uint8_t* p, std::uint64_t value) {
  bytes::StoreLe64(p, value);
  bytes::StoreLe64(p + 8, 0);
}

}  // namespace

std::array<std::uint8_t, smart_page::kSize> SmartPage(const SmartCounters& c) {
  namespace sp = smart_page;
  std::array<std::uint8_t, sp::kSize> page{};
  bytes::StoreLe16(&page[sp::kTemperature], kDriveTemperatureKelvin);
  page[sp::kAvailableSpare] = kAvailableSparePercent;
  page[sp::kSpareThreshold] = kSpareThresholdPercent;
  StoreCounter(&page[sp::kDataUnitsRead], c.dataUnitsRead);
  StoreCounter(&page[sp::kDataUnitsWritten], c.dataUnitsWritten);
  StoreCounter(&page[sp::kPowerCycles], c.powerCycles);
  StoreCounter(&page[sp::kPowerOnHours], c.powerOnHours);
  StoreCounter(&page[sp::kUnsafeShutdowns], c.unsafeShutdowns);
  return page;
}

NvmeCompletion GetLogPage(Submission s, std::span<std::uint8_t> data, const SmartCounters& counters) {
  const std::uint32_t cdw10 = Cdw(s, 10);
  const std::uint8_t logId = static_cast<std::uint8_t>(cdw10 & 0xFF);
  // The dword count is stored minus one and split in two. The upper 16 bits of CDW10 are its low
  // half and the low 16 bits of CDW11 its high half, so 0x007F up top with CDW11 zero asks for 128
  // dwords, 512 bytes.
  const std::uint64_t dwords = ((cdw10 >> 16) | (std::uint64_t{Cdw(s, 11) & 0xFFFF} << 16)) + 1;
  const std::uint64_t offset = Cdw(s, 12) | (std::uint64_t{Cdw(s, 13)} << 32);
  if (logId != kSmartLogId) return {nvme_status::kInvalidLogPage, 0};
  const std::uint32_t nsid = NamespaceOf(s);
  if (nsid != 0 && nsid != 1 && nsid != kAllNamespaces) return {nvme_status::kInvalidNamespace, 0};
  // The offset must be dword-aligned and inside the page.
  if (offset % 4 != 0 || offset >= smart_page::kSize) return {nvme_status::kInvalidField, 0};

  const auto page = SmartPage(counters);
  // Copies the smallest of the requested bytes, the buffer size and the bytes left after the
  // offset; the rest of the buffer is left untouched.
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::uint64_t>({dwords * 4, data.size(), smart_page::kSize - offset}));
  if (n > 0) std::memcpy(data.data(), page.data() + offset, n);
  return {nvme_status::kSuccess, 0};
}

}  // namespace vk::sim
