#pragma once
// The blocks of the USB bridge's buffer tunnel. All blocks are 1024 bytes (two
// 512-byte sectors); values are little-endian.
#include <cstddef>
#include <cstdint>

namespace vk::device::tunnel_block {

inline constexpr std::uint8_t kMode = 0xFF;  // READ/WRITE BUFFER mode of the tunnel
inline constexpr std::uint8_t kCommandBuffer = 0;
inline constexpr std::uint8_t kDataBuffer = 1;
inline constexpr std::uint8_t kStatusBuffer = 2;
inline constexpr std::size_t kBlockSize = 1024;
inline constexpr std::uint32_t kBlockSectors = 2;

// Command block.
inline constexpr std::size_t kSubmissionSize = 64;  // bytes 0..63: the NVMe submission entry
inline constexpr std::size_t kTimeout = 64;         // uint32: the handle's time-out in seconds
inline constexpr std::size_t kQueueOrCode = 68;     // NVMe: 0 admin, 1 I/O; GPIO: the request code

// NVMe status block.
inline constexpr char kNvmeSignature[5] = "NVMe";
inline constexpr std::size_t kStatusValid = 4;       // bit 0: the completion is valid
inline constexpr std::size_t kStatusCompletion = 8;  // 16-byte completion entry
inline constexpr std::size_t kCompletionSize = 16;

// GPIO data and reply blocks.
inline constexpr char kGpioSignature[5] = "GPIO";
inline constexpr std::size_t kGpioValue = 4;  // uint16 of a set request
inline constexpr std::size_t kGpioByte = 4;   // first reply byte
inline constexpr std::size_t kPortSignature = 8;  // "PORT" in the port identity reply
inline constexpr std::size_t kPortValue = 12;     // uint32
inline constexpr std::size_t kLocationText = 13;  // 30-byte board location text of the status reply
inline constexpr std::size_t kLocationTextSize = 30;

// GPIO request codes.
inline constexpr std::uint8_t kGpioSlotPower = 2;     // set: 1 on, 0 off
inline constexpr std::uint8_t kGpioBridgeQuery = 4;   // query: any answer marks a tunnel bridge
inline constexpr std::uint8_t kGpioPowerPrepare = 5;  // set: sent with 0 before power off
inline constexpr std::uint8_t kGpioPortId = 6;        // query: "PORT" + value
inline constexpr std::uint8_t kGpioStatus = 7;        // query: slot status bit 1, location text

inline constexpr int kOpenAttempts = 5;

}  // namespace vk::device::tunnel_block
