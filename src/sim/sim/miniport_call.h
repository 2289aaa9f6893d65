#pragma once
// A request through an NVMe miniport driver, once the driver accepted the
// record: either a plain NVMe command or one of the driver's own control
// requests. The data span is the record's data area, bounded by what the
// record holds.
#include <cstdint>
#include <span>

namespace vk::sim {

struct MiniportCall {
  bool control = false;          // "KvnCtrl " record: a driver control request
  std::uint32_t controlCode = 0;
  std::uint32_t queueId = 0;     // 0 admin, 1 I/O
  std::span<const std::uint8_t, 64> submission;
  std::span<std::uint8_t> data;
};

struct NvmeCompletion {
  std::uint16_t status = 0;  // status field: SCT << 8 | SC (without the phase bit)
  std::uint32_t dw0 = 0;
};

struct MiniportReply {
  std::uint32_t error = 0;       // nonzero: the request itself fails with this last error
  std::uint32_t returnCode = 0;  // the driver's return code in the record
  NvmeCompletion completion;
};

}  // namespace vk::sim
