#pragma once
// The slot control driver's device, requests and reply records.
#include <cstddef>
#include <cstdint>

namespace vk::station::slot {

inline constexpr char kDevicePath[] = "\\??\\PciProbeDev";
inline constexpr char kServiceName[] = "PciProbe";
inline constexpr char kDriverFileName[] = "PciProbe.sys";
inline constexpr char kWindowsPathFormat[] = "C:\\Windows\\%s";

// Requests.
inline constexpr std::uint32_t kRescan = 0x221400;
inline constexpr std::uint32_t kQuery = 0x221404;        // out 4: SSD entries in the table
inline constexpr std::uint32_t kQuery8618 = 0x221408;    // out 4: bridge identity
inline constexpr std::uint32_t kGetTable = 0x221412;     // out 1024: SSD table
inline constexpr std::uint32_t kUpdate = 0x221418;
inline constexpr std::uint32_t kDisableBridge = 0x22141C;
inline constexpr std::uint32_t kEnableBridge = 0x221420;
inline constexpr std::uint32_t kReadConfig = 0x22142A;   // in 4: location; out 256
inline constexpr std::uint32_t kQueryPci = 0x221810;     // out 1800: three bridge records

// Bridge identities (device << 16 | vendor).
inline constexpr std::uint32_t kPex8748 = 0x874810B5;
inline constexpr std::uint32_t kPex8618 = 0x861810B5;
inline constexpr std::uint32_t kPex8732 = 0x873210B5;
inline constexpr std::uint32_t kPex8673Word = 0x867320B5;  // known to the row mapping; never reported

// Known SSD PCI IDs.
inline constexpr std::uint32_t kKnownSsds[] = {0xF1A88086, 0x4820F1A7};

// SSD table entry.
namespace ssd_entry {
inline constexpr std::size_t kSize = 32;
inline constexpr std::size_t kLocation = 0;
inline constexpr std::size_t kPciId = 4;
inline constexpr std::size_t kBridgeIndex = 8;
inline constexpr std::size_t kSwitchPort = 12;
inline constexpr std::size_t kBridgeIdentity = 16;
inline constexpr std::size_t kStatus = 20;
inline constexpr std::uint32_t kLinkDownOrMapChanged = 0x80000000u;
inline constexpr std::uint32_t kNoDevice = 0x08000000u;
inline constexpr std::uint32_t kConfigUnreachable = 0x00000001u;
}  // namespace ssd_entry
inline constexpr std::size_t kTableSize = 1024;
inline constexpr int kMaxTableEntries = 32;

// Bridge records, one per switch 0..2.
namespace bridge_record {
inline constexpr std::size_t kSize = 600;
inline constexpr std::size_t kIdentity = 0;
inline constexpr std::size_t kPresent = 4;
inline constexpr std::size_t kPortBitmap = 12;
inline constexpr std::size_t kPortEntries = 24;    // 24 bytes per downstream port 1..12
inline constexpr std::size_t kDeviceEntries = 312; // 24 bytes per port; location word at +4
inline constexpr std::size_t kEntrySize = 24;
inline constexpr std::size_t kDeviceLocation = 4;
inline constexpr int kPorts = 12;
}  // namespace bridge_record
inline constexpr std::size_t kBridgeRecordsSize = 3 * bridge_record::kSize;

inline constexpr std::size_t kConfigSpaceSize = 256;

}  // namespace vk::station::slot
