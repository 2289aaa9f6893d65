#pragma once
// The SCSI pass-through-direct block followed by its sense buffer, as the
// platform lays it out. 32-bit builds: a 44-byte block, a filler word, the
// sense at 48, 80 bytes in all. 64-bit builds: the data pointer is aligned to
// 8, the block is 56 bytes, the sense follows at 56, 88 bytes in all.
#include <cstddef>
#include <cstdint>

namespace vk::platform::sptd {

struct Layout {
  std::uint16_t length;  // value of the Length field: size of the block alone
  std::size_t dataBuffer;
  std::size_t pointerSize;
  std::size_t senseInfoOffsetField;
  std::size_t cdb;
  std::uint32_t senseOffset;  // value of SenseInfoOffset: where the sense buffer starts
  std::size_t total;          // block, filler and sense buffer
};

inline constexpr Layout kLayout32{44, 20, 4, 24, 28, 48, 80};
inline constexpr Layout kLayout64{56, 24, 8, 32, 36, 56, 88};
inline constexpr const Layout& kNative = sizeof(void*) == 8 ? kLayout64 : kLayout32;

// Offsets shared by both layouts.
inline constexpr std::size_t kLengthField = 0;  // uint16
inline constexpr std::size_t kScsiStatus = 2;   // out: the SCSI status byte
inline constexpr std::size_t kPathId = 3;
inline constexpr std::size_t kTargetId = 4;
inline constexpr std::size_t kLun = 5;
inline constexpr std::size_t kCdbLength = 6;
inline constexpr std::size_t kSenseInfoLength = 7;
inline constexpr std::size_t kDataIn = 8;
inline constexpr std::size_t kDataTransferLength = 12;  // uint32
inline constexpr std::size_t kTimeOutValue = 16;        // uint32, seconds

inline constexpr std::size_t kCdbSize = 16;
inline constexpr std::size_t kSenseSize = 32;
inline constexpr std::uint8_t kDirectionOut = 0;
inline constexpr std::uint8_t kDirectionIn = 1;

// SCSI status bytes.
inline constexpr std::uint8_t kStatusGood = 0x00;
inline constexpr std::uint8_t kStatusCheckCondition = 0x02;
inline constexpr std::uint8_t kStatusBusy = 0x08;

}  // namespace vk::platform::sptd
