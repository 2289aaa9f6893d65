#pragma once
// The LS info record (vendor write 0xC1, sub-code 0x97): 1024 bytes naming the
// identity fields to change, sealed with a SHA-256 digest over the whole
// record taken with the digest bytes zero. The layout is written out here
// apart from the station's builder on purpose: the simulated drive reads the
// record the station sends instead of repeating the station's reading of it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/nvme_identity.h"

namespace vk::sim::ls_info {

inline constexpr std::size_t kSize = 1024;
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kFirmware = 16;  // 8 bytes
inline constexpr std::size_t kSerial = 24;    // 20 bytes
inline constexpr std::size_t kModel = 44;     // 40 bytes
inline constexpr std::size_t kVendorId = 84;  // uint16 each
inline constexpr std::size_t kDeviceId = 86;
inline constexpr std::size_t kSubsystemVendorId = 88;
inline constexpr std::size_t kSubsystemId = 90;
inline constexpr std::size_t kDigest = 992;
inline constexpr std::size_t kDigestSize = 32;

// Change flags at byte 0.
inline constexpr std::uint8_t kChangeFirmware = 0x01;
inline constexpr std::uint8_t kChangeSerial = 0x02;
inline constexpr std::uint8_t kChangeModel = 0x04;
inline constexpr std::uint8_t kChangeVendorId = 0x08;
inline constexpr std::uint8_t kChangeDeviceId = 0x10;
inline constexpr std::uint8_t kChangeSubsystemVendorId = 0x20;
inline constexpr std::uint8_t kChangeSubsystemId = 0x40;

using Record = std::array<std::uint8_t, kSize>;

// The digest computed by the system's crypto library (not the station's own code).
std::array<std::uint8_t, kDigestSize> Digest(std::span<const std::uint8_t, kSize> record);
bool DigestMatches(std::span<const std::uint8_t, kSize> record);
// Applies every flagged field; texts are taken as their raw field bytes.
void Apply(std::span<const std::uint8_t, kSize> record, NvmeIdentity& identity);

}  // namespace vk::sim::ls_info
