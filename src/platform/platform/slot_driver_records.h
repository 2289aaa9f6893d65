#pragma once
// The slot control driver: what the station and the driver agree on. Its
// device, service and image, its request codes and the layout of its reply
// records (little-endian).
#include <cstddef>
#include <cstdint>

namespace vk::platform::slot_driver {


inline constexpr char kDevicePath[] = "\\??\\PciProbeDev";
inline constexpr char kDeviceName[] = "PciProbeDev";  // in the request log
inline constexpr char kServiceName[] = "PciProbe";
// How every image of the driver begins: "MZ", then its name.
inline constexpr char kImageHeader[] = "MZ PciProbe slot control driver";

// Requests.
inline constexpr std::uint32_t kRescan = 0x221400;
inline constexpr std::uint32_t kQuery = 0x221404;      // out 4: entries in the SSD table
inline constexpr std::uint32_t kQuery8618 = 0x221408;  // out 4: the switch's identity
inline constexpr std::uint32_t kGetTable = 0x221412;   // out 1024: the SSD table
inline constexpr std::uint32_t kUpdate = 0x221418;
inline constexpr std::uint32_t kDisableBridge = 0x22141C;
inline constexpr std::uint32_t kEnableBridge = 0x221420;
inline constexpr std::uint32_t kReadConfig = 0x22142A;  // in 4: location; out 256
inline constexpr std::uint32_t kQueryPci = 0x221810;    // out 1800: three bridge records

// Switch identities (device << 16 | vendor).
inline constexpr std::uint32_t kPex8748 = 0x874810B5;
inline constexpr std::uint32_t kPex8618 = 0x861810B5;
inline constexpr std::uint32_t kPex8732 = 0x873210B5;

// Known SSD PCI IDs (device << 16 | vendor).
inline constexpr std::uint32_t kSsdF1A8 = 0xF1A88086;
inline constexpr std::uint32_t kSsd4820 = 0x4820F1A7;

// One 32-byte SSD table entry.
namespace ssd_entry {
inline constexpr std::size_t kSize = 32;
inline constexpr std::size_t kLocation = 0;
inline constexpr std::size_t kPciId = 4;
inline constexpr std::size_t kBridgeIndex = 8;  // 1-based switch; 0 not behind a switch
inline constexpr std::size_t kSwitchPort = 12;
inline constexpr std::size_t kBridgeIdentity = 16;
inline constexpr std::size_t kStatus = 20;
inline constexpr std::uint32_t kLinkDownOrMapChanged = 0x80000000u;
inline constexpr std::uint32_t kNoDevice = 0x08000000u;
inline constexpr std::uint32_t kConfigUnreachable = 0x00000001u;
}  // namespace ssd_entry
inline constexpr std::size_t kTableSize = 1024;
inline constexpr int kMaxTableEntries = 32;

// One 600-byte bridge record per switch 0..2.
namespace bridge_record {
inline constexpr std::size_t kSize = 600;
inline constexpr std::size_t kIdentity = 0;
inline constexpr std::size_t kPresent = 4;
inline constexpr std::size_t kPortCount = 8;
inline constexpr std::size_t kPortBitmap = 12;
inline constexpr std::size_t kPortEntries = 24;    // per downstream port 1..12
inline constexpr std::size_t kDeviceEntries = 312; // per downstream port 1..12
inline constexpr std::size_t kEntrySize = 24;
// A port entry.
inline constexpr std::size_t kPortNumber = 0;
inline constexpr std::size_t kPortLinkUp = 4;
inline constexpr std::size_t kPortLinkStatus = 8;
inline constexpr std::size_t kPortPower = 12;
inline constexpr std::size_t kPortHasDevice = 16;
// A device entry.
inline constexpr std::size_t kDevicePciId = 0;
inline constexpr std::size_t kDeviceLocation = 4;
inline constexpr std::size_t kDeviceStatus = 8;
}  // namespace bridge_record
inline constexpr int kSwitchRecords = 3;
inline constexpr int kSwitchPorts = 12;
inline constexpr std::size_t kBridgeRecordsSize = kSwitchRecords * bridge_record::kSize;

inline constexpr std::size_t kConfigSpaceSize = 256;

// Where the station writes the driver file.
inline constexpr char kDriverFileName[] = "PciProbe.sys";
inline constexpr char kWindowsPathFormat[] = "C:\\Windows\\%s";
// An identity word the station's row mapping knows; no driver reports it.
inline constexpr std::uint32_t kPex8673Word = 0x867320B5;
// The SSDs the station lists.
inline constexpr std::uint32_t kKnownSsds[] = {kSsdF1A8, kSsd4820};

}  // namespace vk::platform::slot_driver
