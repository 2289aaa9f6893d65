#pragma once
// One SCSI command as a disk model sees it after the pass-through stack took
// the request apart, and the disk's answer.
#include <cstdint>
#include <span>
#include <vector>

namespace vk::sim {

namespace scsi_op {
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kReadCapacity10 = 0x25;
inline constexpr std::uint8_t kRead10 = 0x28;
inline constexpr std::uint8_t kWriteBuffer = 0x3B;
inline constexpr std::uint8_t kReadBuffer = 0x3C;
inline constexpr std::uint8_t kServiceActionIn16 = 0x9E;
inline constexpr std::uint8_t kReadCapacity16Action = 0x10;
}  // namespace scsi_op

namespace sense_key {
inline constexpr std::uint8_t kNotReady = 0x02;
inline constexpr std::uint8_t kMediumError = 0x03;
inline constexpr std::uint8_t kIllegalRequest = 0x05;
}  // namespace sense_key

struct ScsiCommand {
  std::span<const std::uint8_t> cdb;         // 6, 10, 12 or 16 bytes
  std::span<std::uint8_t> dataIn;            // device to host: the caller's buffer
  std::span<const std::uint8_t> dataOut;     // host to device
};

struct ScsiReply {
  std::uint8_t status = 0;          // SCSI status byte
  std::vector<std::uint8_t> sense;  // fixed-format sense, empty when none
  std::uint32_t transferred = 0;    // data bytes moved
};

// Fixed-format sense data: response code 0x70, key at 2, ASC 12, ASCQ 13.
std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
ScsiReply CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
// ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE.
ScsiReply InvalidOpcode();

// The bytes a READ returns for a block: the LBA little-endian in the first 8
// bytes, then (lba + offset) & 0xFF, so a misplaced block or offset shows.
void FillReadPattern(std::uint64_t lba, std::span<std::uint8_t> block);

}  // namespace vk::sim
