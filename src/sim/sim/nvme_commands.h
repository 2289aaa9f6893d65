#pragma once
// The NVMe command set the simulated drives answer: the station's own command
// set (opcodes, vendor sub-codes, status values), the failure statuses the
// simulated firmware chooses for its vendor commands, and reading the command
// dwords of a 64-byte submission entry.
#include <cstdint>
#include <span>

#include "platform/bytes.h"
#include "platform/nvme_command_set.h"

namespace vk::sim {

namespace nvme_op = platform::nvme::opcode;
namespace vendor_sub = platform::nvme::vendor_sub;

namespace nvme_status {
// Status field values: SCT << 8 | SC.
using namespace platform::nvme::status;
// Vendor specific (status code type 7), the simulated firmware's own choice.
// The vendor success value (0x07C0) is never used for a failure: the station
// takes it for success on the vendor path.
inline constexpr std::uint16_t kNotIspMode = 0x07C1;      // LS info change outside ISP run mode
inline constexpr std::uint16_t kDigestMismatch = 0x07C2;  // LS info record's digest is wrong
inline constexpr std::uint16_t kLocked = 0x07C3;          // Clear SMART on a locked drive
inline constexpr std::uint16_t kUnlockRefused = 0x07C4;   // signed data the verifier refused
inline constexpr std::uint16_t kNoChallenge = 0x07C5;     // signed data without a challenge
static_assert(kNotIspMode != kVendorSuccess && kNoChallenge != kVendorSuccess);
}  // namespace nvme_status

inline constexpr std::uint32_t kAllNamespaces = platform::nvme::kAllNamespaces;

using Submission = std::span<const std::uint8_t, platform::nvme::sqe::kSize>;

inline std::uint8_t OpcodeOf(Submission s) { return s[platform::nvme::sqe::kOpcode]; }
inline std::uint32_t NamespaceOf(Submission s) { return bytes::LoadLe32(&s[platform::nvme::sqe::kNamespaceId]); }
// Command dword 10..15.
inline std::uint32_t Cdw(Submission s, int index) { return bytes::LoadLe32(&s[platform::nvme::sqe::Cdw(index)]); }

}  // namespace vk::sim
