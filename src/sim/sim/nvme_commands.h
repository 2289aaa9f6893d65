#pragma once
// The NVMe command set the simulated drives answer: opcodes, the vendor
// sub-codes, the status values they complete with, and reading the command
// dwords of a 64-byte submission entry.
#include <cstdint>
#include <span>

#include "platform/bytes.h"

namespace vk::sim {

namespace nvme_status {
// Status field values: SCT << 8 | SC.
// Generic command status (status code type 0).
inline constexpr std::uint16_t kSuccess = 0x0000;
inline constexpr std::uint16_t kInvalidOpcode = 0x0001;
inline constexpr std::uint16_t kInvalidField = 0x0002;
inline constexpr std::uint16_t kInternalError = 0x0006;
inline constexpr std::uint16_t kInvalidNamespace = 0x000B;
// Command specific (status code type 1).
inline constexpr std::uint16_t kInvalidLogPage = 0x0109;
// Vendor specific (status code type 7). 0x07C0 is never used: the station
// takes it for success on the vendor path.
inline constexpr std::uint16_t kNotIspMode = 0x07C1;      // LS info change outside ISP run mode
inline constexpr std::uint16_t kDigestMismatch = 0x07C2;  // LS info record's digest is wrong
inline constexpr std::uint16_t kLocked = 0x07C3;          // Clear SMART on a locked drive
inline constexpr std::uint16_t kUnlockRefused = 0x07C4;   // signed data the verifier refused
inline constexpr std::uint16_t kNoChallenge = 0x07C5;     // signed data without a challenge
}  // namespace nvme_status

namespace nvme_op {
inline constexpr std::uint8_t kGetLogPage = 0x02;
inline constexpr std::uint8_t kIdentify = 0x06;
inline constexpr std::uint8_t kFormatNvm = 0x80;
// The vendor's admin opcodes: no data, host to device, device to host.
inline constexpr std::uint8_t kVendorNoData = 0xC0;
inline constexpr std::uint8_t kVendorWrite = 0xC1;
inline constexpr std::uint8_t kVendorRead = 0xC2;
}  // namespace nvme_op

// Vendor sub-codes in command dword 12.
namespace vendor_sub {
inline constexpr std::uint32_t kFlashId = 0x40;       // 0xC2: flash ID page, CDW13 = variant
inline constexpr std::uint32_t kLsInfoChange = 0x97;  // 0xC1: 1024-byte LS info record
inline constexpr std::uint32_t kClearSmart = 0x0E;    // 0xC0
inline constexpr std::uint32_t kChallenge = 0xF0;     // 0xC2: 512-byte challenge page
inline constexpr std::uint32_t kSignedData = 0xF1;    // 0xC1: 1536 bytes of signed data
}  // namespace vendor_sub

inline constexpr std::uint32_t kAllNamespaces = 0xFFFFFFFF;

using Submission = std::span<const std::uint8_t, 64>;

inline std::uint8_t OpcodeOf(Submission s) { return s[0]; }
inline std::uint32_t NamespaceOf(Submission s) { return bytes::LoadLe32(&s[4]); }
// Command dword 10..15.
inline std::uint32_t Cdw(Submission s, int index) { return bytes::LoadLe32(&s[static_cast<std::size_t>(4 * index)]); }

}  // namespace vk::sim
