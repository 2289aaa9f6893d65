/*
 * Supplies the command, status, direction-flag and sense constants for ScsiRequest, a plain record
 * that carries one request's addressing, data pointer and length, a CDB of up to 16 bytes and a
 * sense area.
 */
#pragma once
// The SCSI request block that DeviceHandle::ExecuteSrb carries out: an
// in-memory request after the classic host-adapter execute-command block.
#include <array>
#include <cstdint>

namespace vk::device {

namespace srb {
inline constexpr std::uint8_t kCommandInquiryAdapter = 0;
inline constexpr std::uint8_t kCommandExecute = 2;
inline constexpr std::uint8_t kCommandResetDevice = 3;

inline constexpr std::uint8_t kStatusComplete = 0x01;
inline constexpr std::uint8_t kStatusError = 0x04;
inline constexpr std::uint8_t kStatusNoDevice = 0x82;
inline constexpr std::uint8_t kStatusBufferTooBig = 0xE6;

// Direction bits for the flags field: data read from the target or written to it.
inline constexpr std::uint8_t kFlagDataIn = 0x08;
inline constexpr std::uint8_t kFlagDataOut = 0x10;

// Fits within the 36-byte sense array below, leaving four spare bytes.
inline constexpr std::uint8_t kSenseLength = 32;
inline constexpr std::uint8_t kSenseKeyIllegalRequest = 5;
inline constexpr std::uint8_t kSenseKeyHardwareError = 4;
}  // namespace srb

struct ScsiRequest {
  std::uint8_t command = 0;
  std::uint8_t status = 0;
  std::uint8_t adapter = 0;
  std::uint8_t flags = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  std::uint32_t dataLength = 0;
  // A plain pointer the record never frees; whoever fills the record keeps the buffer alive for
  // the request and sizes it with dataLength.
  std::uint8_t* data = nullptr;
  std::uint8_t senseLength = 0;
  std::uint8_t cdbLength = 0;
  std::uint8_t adapterStatus = 0;
  std::uint8_t targetStatus = 0;
  std::array<std::uint8_t, 16> cdb{};
  std::array<std::uint8_t, 36> sense{};
};

}  // namespace vk::device
