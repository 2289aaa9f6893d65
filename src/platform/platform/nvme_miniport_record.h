#pragma once
// The record that NVMe miniport drivers take with the miniport request: a
// 28-byte control header, the NVMe submission and completion entries, the
// transfer fields, then data and metadata. Little-endian throughout.
#include <cstddef>
#include <cstdint>

namespace vk::platform::nvme_record {

inline constexpr std::size_t kHeaderLength = 0;  // uint32, 28
inline constexpr std::size_t kSignature = 4;     // 8 bytes
inline constexpr std::size_t kTimeout = 12;      // uint32, seconds
inline constexpr std::size_t kControlCode = 16;  // uint32
inline constexpr std::size_t kReturnCode = 20;   // uint32, written by the driver
inline constexpr std::size_t kLength = 24;       // uint32: data + metadata + 125
inline constexpr std::size_t kVendor = 28;       // 24 bytes
inline constexpr std::size_t kSubmission = 52;   // 64-byte submission queue entry
inline constexpr std::size_t kOpcode = 52;
inline constexpr std::size_t kNamespaceId = 56;
inline constexpr std::size_t kCdw10 = 92;
inline constexpr std::size_t kCdw11 = 96;
inline constexpr std::size_t kCdw12 = 100;
inline constexpr std::size_t kCdw13 = 104;
inline constexpr std::size_t kCdw14 = 108;
inline constexpr std::size_t kCdw15 = 112;
inline constexpr std::size_t kCompletion = 116;  // 16-byte completion queue entry
inline constexpr std::size_t kStatus = 130;      // uint16: phase bit 0, status field above
inline constexpr std::size_t kDirection = 132;   // uint32
inline constexpr std::size_t kQueueId = 136;     // uint32: 0 admin, 1 I/O
inline constexpr std::size_t kDataBufferLen = 140;
inline constexpr std::size_t kMetaDataLen = 144;
inline constexpr std::size_t kReturnBufferLen = 148;
inline constexpr std::size_t kData = 152;

inline constexpr std::size_t kSubmissionSize = 64;
inline constexpr std::size_t kCompletionSize = 16;
inline constexpr std::uint32_t kHeaderLengthValue = 28;
inline constexpr std::uint32_t kLengthBias = 125;
inline constexpr std::size_t kRecordBase = 153;  // a request is allocated 153 + data bytes

inline constexpr std::uint32_t kPlainCommandCode = 0xE0002000;
inline constexpr char kPlainSignature[] = "NvmeMini";
inline constexpr char kControlSignature[] = "KvnCtrl ";

inline constexpr std::uint32_t kDirectionNone = 0;
inline constexpr std::uint32_t kDirectionToDevice = 1;
inline constexpr std::uint32_t kDirectionFromDevice = 2;
inline constexpr std::uint32_t kDirectionBoth = 3;

}  // namespace vk::platform::nvme_record
