#pragma once
// The blocks of the USB bridge's buffer tunnel, as the station and the
// bridge firmware exchange them: READ/WRITE BUFFER mode 0xFF, buffer 0 the
// command block, buffer 1 the data (or a GPIO block), buffer 2 the NVMe status
// block. Blocks are 1024 bytes (two sectors), little-endian.
#include <cstddef>
#include <cstdint>

namespace vk::platform::tunnel_block {


inline constexpr std::uint8_t kMode = 0xFF;
inline constexpr std::uint8_t kCommandBuffer = 0;
inline constexpr std::uint8_t kDataBuffer = 1;
inline constexpr std::uint8_t kStatusBuffer = 2;
inline constexpr std::size_t kSector = 512;
inline constexpr std::size_t kBlockSize = 1024;
inline constexpr std::uint32_t kBlockSectors = 2;

// Command block.
inline constexpr std::size_t kSubmission = 0;  // 64-byte NVMe submission entry
inline constexpr std::size_t kSubmissionSize = 64;
inline constexpr std::size_t kTimeout = 64;      // uint32, seconds
inline constexpr std::size_t kQueueOrCode = 68;  // 0 admin, 1 I/O; 2 and up a GPIO request code

// NVMe status block.
inline constexpr char kNvmeSignature[] = "NVMe";
inline constexpr std::size_t kStatusValid = 4;  // bit 0
inline constexpr std::uint8_t kValidBit = 0x01;
inline constexpr std::size_t kStatusCompletion = 8;  // 16-byte completion entry
inline constexpr std::size_t kCompletionSize = 16;

// GPIO blocks.
inline constexpr char kGpioSignature[] = "GPIO";
inline constexpr std::size_t kGpioValue = 4;  // uint16 of a set request
inline constexpr std::size_t kGpioByte = 4;   // first reply byte
inline constexpr char kPortSignature[] = "PORT";
inline constexpr std::size_t kPortSignatureAt = 8;
inline constexpr std::size_t kPortValue = 12;  // uint32
inline constexpr std::size_t kLocationText = 13;
inline constexpr std::size_t kLocationTextSize = 30;
// Status reply byte 4.
inline constexpr std::uint8_t kStatusSlotPower = 0x01;
inline constexpr std::uint8_t kStatusSlotOccupied = 0x02;

// GPIO request codes.
inline constexpr std::uint8_t kGpioSlotPower = 2;     // set: 1 on, 0 off
inline constexpr std::uint8_t kGpioBridgeQuery = 4;   // query: byte 4
inline constexpr std::uint8_t kGpioPowerPrepare = 5;  // set: accepted, no effect
inline constexpr std::uint8_t kGpioPortId = 6;        // query: "PORT" + value
inline constexpr std::uint8_t kGpioStatus = 7;        // query: status byte, location text

// A GPIO query opens a closed handle up to this many times.
inline constexpr int kOpenAttempts = 5;

}  // namespace vk::platform::tunnel_block
