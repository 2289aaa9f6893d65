#pragma once
// Fixed-layout records of the storage, SCSI-address and volume requests.
#include <cstddef>
#include <cstdint>

namespace vk::platform {

// Storage property query: PropertyId, QueryType, one byte of parameters.
namespace property_query {
inline constexpr std::size_t kSize = 12;
inline constexpr std::size_t kPropertyId = 0;  // uint32
inline constexpr std::size_t kQueryType = 4;   // uint32
inline constexpr std::uint32_t kStorageDeviceProperty = 0;
inline constexpr std::uint32_t kStandardQuery = 0;
}  // namespace property_query

// Storage device descriptor returned by the property query.
namespace device_descriptor {
inline constexpr std::size_t kVersion = 0;              // uint32
inline constexpr std::size_t kSizeField = 4;            // uint32
inline constexpr std::size_t kDeviceType = 8;           // uint8
inline constexpr std::size_t kRemovableMedia = 10;      // uint8
inline constexpr std::size_t kVendorIdOffset = 12;      // uint32
inline constexpr std::size_t kProductIdOffset = 16;     // uint32
inline constexpr std::size_t kRevisionOffset = 20;      // uint32
inline constexpr std::size_t kSerialNumberOffset = 24;  // uint32
inline constexpr std::size_t kBusType = 28;             // uint32
inline constexpr std::size_t kRawPropertiesLength = 32; // uint32
inline constexpr std::size_t kHeaderSize = 36;
}  // namespace device_descriptor

// Storage bus types.
namespace bus {
inline constexpr std::uint32_t kUnknown = 0;
inline constexpr std::uint32_t kScsi = 1;
inline constexpr std::uint32_t kAta = 3;
inline constexpr std::uint32_t kUsb = 7;
inline constexpr std::uint32_t kRaid = 8;
inline constexpr std::uint32_t kSata = 11;
inline constexpr std::uint32_t kNvme = 17;
}  // namespace bus

// SCSI address: Length, PortNumber, PathId, TargetId, Lun.
namespace scsi_address {
inline constexpr std::size_t kSize = 8;
inline constexpr std::size_t kLength = 0;  // uint32
inline constexpr std::size_t kPortNumber = 4;
inline constexpr std::size_t kPathId = 5;
inline constexpr std::size_t kTargetId = 6;
inline constexpr std::size_t kLun = 7;
}  // namespace scsi_address

// Volume disk extents with room for one extent.
namespace disk_extents {
inline constexpr std::size_t kSize = 32;
inline constexpr std::size_t kCount = 0;           // uint32
inline constexpr std::size_t kFirstDiskNumber = 8; // uint32
inline constexpr std::size_t kFirstStart = 16;     // int64, bytes
inline constexpr std::size_t kFirstLength = 24;    // int64, bytes
inline constexpr std::size_t kExtentSize = 24;
}  // namespace disk_extents

// Storage device number: DeviceType, DeviceNumber, PartitionNumber.
namespace device_number {
inline constexpr std::size_t kSize = 12;
inline constexpr std::size_t kDeviceType = 0;
inline constexpr std::size_t kDeviceNumber = 4;
inline constexpr std::size_t kPartitionNumber = 8;
}  // namespace device_number

}  // namespace vk::platform
