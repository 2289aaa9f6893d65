/*
 * Small helpers shared by the disk models: building fixed-format sense data, a CHECK CONDITION
 * reply around it, the invalid-opcode reply, and the fixed byte pattern returned by reads.
 */
#include "sim/scsi_command.h"

#include "platform/bytes.h"
#include "platform/scsi_pass_through.h"

namespace vk::sim {

// Builds an 18-byte fixed-format sense with response code 0x70, a current error. The key goes in
// byte 2, and the additional sense code and qualifier go in bytes 12 and 13.
std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = key;
  sense[7] = 10;  // additional length: bytes after byte 7
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

ScsiReply CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  return {platform::sptd::kStatusCheckCondition, FixedSense(key, asc, ascq), 0};
}

ScsiReply InvalidOpcode() { return CheckCondition(sense_key::kIllegalRequest, 0x20, 0x00); }

// The first 8 bytes hold the LBA in little-endian order. Every later byte i is the low byte of lba
// + i. For example, LBA 0x0102 gives 02 01 00 …, and byte 8 is 0x0A.
void FillReadPattern(std::uint64_t lba, std::span<std::uint8_t> block) {
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = i < 8 ? static_cast<std::uint8_t>(lba >> (8 * i)) : static_cast<std::uint8_t>(lba + i);
  }
}

}  // namespace vk::sim
